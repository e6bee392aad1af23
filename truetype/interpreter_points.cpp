// Bytecode interpreter: the instructions that measure and move points (direct and
// indirect moves, alignment, interpolation, intersection, shifts, deltas, flips).
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace tt {
namespace {

// The unsigned comparison in InRange also rejects negative numbers: -1 becomes 0xFFFFFFFF, which
// is not below the point count. An empty zone accepts no point.
bool PointIn(const TT_Point_Zone& zone, OB_Int32 point) { return InRange(point, zone.n_points); }

OB_F26Dot6 Projected(TT_ExecContext exec, const OB_Vector& v) {
  return exec->func_project(exec, v.x, v.y);
}
OB_F26Dot6 DualProjected(TT_ExecContext exec, const OB_Vector& v) {
  return exec->func_dualproj(exec, v.x, v.y);
}

// Distance between two unscaled originals, scaled to 26.6 along the dual vector.
OB_F26Dot6 UnscaledDistance(TT_ExecContext exec, const OB_Vector& a, const OB_Vector& b) {
  OB_Vector d = Diff(a, b);
  OB_Fixed x_scale = exec->metrics.x_scale, y_scale = exec->metrics.y_scale;
  // With equal scales the projected distance can be scaled once at the end. With unequal ones each
  // axis needs its own scale before the projection mixes x and y.
  if (x_scale == y_scale) return KZ_OB_MulFix(DualProjected(exec, d), x_scale);
  return exec->func_dualproj(exec, KZ_OB_MulFix(d.x, x_scale), KZ_OB_MulFix(d.y, y_scale));
}

// Distance of point a of za from point b of zb on the original outline, along
// the dual vector: from the unscaled outline, scaled, when zp0 and zp1 are both
// the glyph zone; else from the originals, which the twilight zone holds scaled.
OB_F26Dot6 OriginalDistance(TT_ExecContext exec, const TT_Point_Zone& za, OB_Int32 a,
                            const TT_Point_Zone& zb, OB_Int32 b) {
  if (exec->GS.gep0 && exec->GS.gep1) return UnscaledDistance(exec, za.orus[a], zb.orus[b]);
  return DualProjected(exec, Diff(za.org[a], zb.org[b]));
}

OB_Vector AlongFreedom(TT_ExecContext exec, OB_F26Dot6 distance) {
  // The freedom vector's components are 2.14 fractions, so with the vector (0x4000, 0) a distance
  // of 64 becomes the displacement (64, 0).
  return OB_Vector{Mul2Dot14(distance, exec->GS.freedom_vector.x),
                   Mul2Dot14(distance, exec->GS.freedom_vector.y)};
}

OB_Int64 Abs64(OB_Int64 v) { return v < 0 ? -v : v; }

// A distance close enough to the single width becomes it, keeping its sign.
OB_F26Dot6 ApplySingleWidth(TT_ExecContext exec, OB_F26Dot6 distance) {
  const TT_Hint_State& gs = exec->GS;
  // The difference is taken in 64 bits, so two distant 32-bit values cannot overflow it. The test
  // is strict: with a width of 64 and a cut-in of 10, 70 becomes 64 but 74 stays, and a cut-in of
  // 0 changes nothing.
  if (Abs64(OB_Int64{distance} - gs.single_width_value) < gs.single_width_cutin)
    return distance >= 0 ? gs.single_width_value : ob::WrapNeg(gs.single_width_value);
  return distance;
}

// Keeps a distance at least the minimum distance away from 0, on the side of `sign`.
OB_F26Dot6 ApplyMinimumDistance(TT_ExecContext exec, OB_F26Dot6 sign, OB_F26Dot6 distance) {
  // Callers pass the original distance as `sign`, so a distance that was rounded to 0 still ends
  // on the side where the outline had it. With a minimum of 64, a distance of 0 becomes 64 for
  // sign 20 and -64 for sign -20; sign 0 counts as positive.
  OB_F26Dot6 minimum = exec->GS.minimum_distance;
  if (sign >= 0) return distance < minimum ? minimum : distance;
  OB_F26Dot6 negative = ob::WrapNeg(minimum);
  return distance > negative ? negative : distance;
}

OB_F26Dot6 Compensation(TT_ExecContext exec) {
  // The two low opcode bits of MDRP and MIRP pick the compensation, and the mask keeps the index
  // within 0 to 3.
  return exec->tt_metrics.compensations[exec->opcode & 3];
}

// ---- measuring and direct moves -------------------------------------------------------

void GetCoordinate(TT_ExecContext exec, OB_Int32* args) {  // GC[a]
  OB_Int32 p = args[0];
  if (!PointIn(exec->zp2, p)) {
    BadReference(exec);
    // The result replaces the argument in the same stack slot, so without pedantic hinting a bad
    // reference must leave a defined 0 there rather than the point number.
    args[0] = 0;
    return;
  }
  args[0] = (exec->opcode & 1) ? DualProjected(exec, exec->zp2.org[p])
                               : Projected(exec, exec->zp2.cur[p]);
}

// The result is signed, p1 minus p2: with p1 at 100 and p2 at 40 along the projection vector it is
// 60, and swapping the arguments gives -60.
void MeasureDistance(TT_ExecContext exec, OB_Int32* args) {  // MD[a]
  OB_Int32 p1 = args[0], p2 = args[1];
  if (!PointIn(exec->zp0, p1) || !PointIn(exec->zp1, p2)) {
    BadReference(exec);
    args[0] = 0;
    return;
  }
  if (exec->opcode == kOpMD0)  // on the current, grid-fitted points
    args[0] = Projected(exec, Diff(exec->zp0.cur[p1], exec->zp1.cur[p2]));
  else  // on the original outline
    args[0] = OriginalDistance(exec, exec->zp0, p1, exec->zp1, p2);
}

void SetCoordinateFromStack(TT_ExecContext exec, OB_Int32* args) {  // SCFS
  OB_Int32 p = args[0];
  TT_Point_Zone& zone = exec->zp2;
  if (!PointIn(zone, p)) return BadReference(exec);
  // func_move takes a displacement, not a position, so the wanted coordinate is turned into a
  // difference: a point at 100 that must reach 128 is moved by 28.
  exec->func_move(exec, &zone, static_cast<OB_UInt16>(p),
                  ob::WrapSub(args[1], Projected(exec, zone.cur[p])));
  // A twilight point has no outline behind it. Its original position follows the move so that
  // later measurements on the originals see the new place.
  if (exec->GS.gep2 == 0) zone.org[p] = zone.cur[p];
}

void MoveDirectAbsolute(TT_ExecContext exec, OB_Int32* args) {  // MDAP[a]
  OB_Int32 p = args[0];
  TT_Point_Zone& zone = exec->zp0;
  if (!PointIn(zone, p)) return BadReference(exec);
  // The form without rounding keeps this 0 but still goes through func_move and sets the reference
  // points. When rounding to the grid without compensation, a point at 70 rounds to 64 and the
  // distance is -6.
  OB_F26Dot6 distance = 0;
  if (exec->opcode & 1) {
    OB_F26Dot6 d = Projected(exec, zone.cur[p]);
    distance = ob::WrapSub(exec->func_round(exec, d, exec->tt_metrics.compensations[0]), d);
  }
  exec->func_move(exec, &zone, static_cast<OB_UInt16>(p), distance);
  exec->GS.rp0 = exec->GS.rp1 = static_cast<OB_UInt16>(p);
}

void MoveIndirectAbsolute(TT_ExecContext exec, OB_Int32* args) {  // MIAP[a]
  OB_Int32 p = args[0], c = args[1];
  TT_Point_Zone& zone = exec->zp0;
  if (!PointIn(zone, p) || !InRange(c, exec->cvt_size)) return BadReference(exec);
  OB_F26Dot6 d = exec->func_read_cvt(exec, static_cast<OB_UInt32>(c));
  // In the twilight zone this instruction creates the point: it is placed at the cvt distance
  // along the freedom vector. This must come before `o` is measured, which reads the current
  // position just written.
  if (exec->GS.gep0 == 0) {
    zone.org[p] = AlongFreedom(exec, d);
    zone.cur[p] = zone.org[p];
  }
  OB_F26Dot6 o = Projected(exec, zone.cur[p]);
  if (exec->opcode & 1) {
    // A cvt value further from the point than the cut-in gives way to the point's own position.
    // With a cut-in of 68 and a cvt value of 128, a point at 100 differs by 28 and takes 128; a
    // point at 40 differs by 88, so 40 is rounded instead, to 64 on the plain grid. The even
    // opcode skips both the test and the rounding.
    if (Abs64(OB_Int64{d} - o) > exec->GS.control_value_cutin) d = o;
    d = exec->func_round(exec, d, exec->tt_metrics.compensations[0]);
  }
  exec->func_move(exec, &zone, static_cast<OB_UInt16>(p), ob::WrapSub(d, o));
  exec->GS.rp0 = exec->GS.rp1 = static_cast<OB_UInt16>(p);
}

// ---- relative moves (against rp0 in zp0) ------------------------------------------------

bool RelativeRefsValid(TT_ExecContext exec, OB_Int32 p) {
  // rp0 is only a stored number. MSIRP, MDRP and MIRP can set it to a point of zp1, while it is
  // read here in zp0, so it is checked again at each use.
  if (!PointIn(exec->zp1, p) || !PointIn(exec->zp0, exec->GS.rp0)) {
    BadReference(exec);
    return false;
  }
  return true;
}

OB_F26Dot6 CurrentFromRp0(TT_ExecContext exec, OB_Int32 p) {
  return Projected(exec, Diff(exec->zp1.cur[p], exec->zp0.cur[exec->GS.rp0]));
}

void MoveStackIndirectRelative(TT_ExecContext exec, OB_Int32* args) {  // MSIRP[a]
  OB_Int32 p = args[0];
  if (!RelativeRefsValid(exec, p)) return;
  TT_Point_Zone& zone = exec->zp1;
  OB_UInt16 point = static_cast<OB_UInt16>(p);
  if (exec->GS.gep1 == 0) {
    // A twilight point is built from rp0's original position, moved by the requested distance, and
    // its current position starts out equal to that. The func_move below then corrects for any
    // distance rp0 itself has moved.
    zone.org[p] = exec->zp0.org[exec->GS.rp0];
    exec->func_move_orig(exec, &zone, point, args[1]);
    zone.cur[p] = zone.org[p];
  }
  exec->func_move(exec, &zone, point, ob::WrapSub(args[1], CurrentFromRp0(exec, p)));
  // rp1 must take the old rp0 before the last line may replace rp0 with the moved point.
  exec->GS.rp1 = exec->GS.rp0;
  exec->GS.rp2 = point;
  if (exec->opcode & 1) exec->GS.rp0 = point;
}

void MoveDirectRelative(TT_ExecContext exec, OB_Int32* args) {  // MDRP[abcde]
  OB_Int32 p = args[0];
  if (!RelativeRefsValid(exec, p)) return;
  const TT_Hint_State& gs = exec->GS;
  OB_Byte op = exec->opcode;
  OB_F26Dot6 o = ApplySingleWidth(exec, OriginalDistance(exec, exec->zp1, p, exec->zp0, gs.rp0));
  // Opcode bit 4 chooses between the current rounding mode and RoundOff, which still receives the
  // compensation. Bit 8 asks for the minimum distance and bit 16 makes the point the new rp0.
  OB_F26Dot6 d = (op & 4) ? exec->func_round(exec, o, Compensation(exec))
                          : RoundOff(exec, o, Compensation(exec));
  if (op & 8) d = ApplyMinimumDistance(exec, o, d);
  OB_UInt16 point = static_cast<OB_UInt16>(p);
  // The point moves by the wanted distance less the present one. If an original distance of 70
  // rounds to 64 and the points are now 70 apart, the move is -6.
  exec->func_move(exec, &exec->zp1, point, ob::WrapSub(d, CurrentFromRp0(exec, p)));
  exec->GS.rp1 = exec->GS.rp0;
  exec->GS.rp2 = point;
  if (op & 16) exec->GS.rp0 = point;
}

void MoveIndirectRelative(TT_ExecContext exec, OB_Int32* args) {  // MIRP[abcde]
  OB_Int32 p = args[0], c = args[1];
  // The cvt index -1 is accepted and stands for a distance of 0, read without touching the table.
  // Lower values and indices past the end are bad references.
  if (c < -1 || (c >= 0 && !InRange(c, exec->cvt_size))) return BadReference(exec);
  if (!RelativeRefsValid(exec, p)) return;
  const TT_Hint_State& gs = exec->GS;
  OB_Byte op = exec->opcode;
  TT_Point_Zone& zone = exec->zp1;
  const OB_Vector& ref_org = exec->zp0.org[gs.rp0];

  OB_F26Dot6 v = c == -1 ? 0 : exec->func_read_cvt(exec, static_cast<OB_UInt32>(c));
  v = ApplySingleWidth(exec, v);
  // A twilight point is first placed at rp0's original position plus the cvt distance. Both `o`
  // and `current` read what is stored here, so they have to be measured afterwards.
  if (gs.gep1 == 0) {
    OB_Vector along = AlongFreedom(exec, v);
    zone.org[p] = OB_Vector{ob::WrapAdd(ref_org.x, along.x), ob::WrapAdd(ref_org.y, along.y)};
    zone.cur[p] = zone.org[p];
  }
  OB_F26Dot6 o = DualProjected(exec, Diff(zone.org[p], ref_org));
  OB_F26Dot6 current = CurrentFromRp0(exec, p);
  // The exclusive or is negative exactly when the sign bits differ, so a cvt distance of 64
  // against an original distance of -60 becomes -64. An original distance of 0 counts as positive.
  if (gs.auto_flip && (v ^ o) < 0) v = ob::WrapNeg(v);

  OB_F26Dot6 d;
  if (op & 4) {
    // The cut-in applies only when both points are in the same kind of zone. Unlike in MIAP, a
    // difference equal to the cut-in already selects the outline: with a cut-in of 68, v = 128 and
    // o = 60 give 60.
    if (gs.gep0 == gs.gep1 && Abs64(OB_Int64{v} - o) >= gs.control_value_cutin) v = o;
    d = exec->func_round(exec, v, Compensation(exec));
  } else {
    d = RoundOff(exec, v, Compensation(exec));
  }
  if (op & 8) d = ApplyMinimumDistance(exec, o, d);

  OB_UInt16 point = static_cast<OB_UInt16>(p);
  exec->func_move(exec, &zone, point, ob::WrapSub(d, current));
  exec->GS.rp1 = exec->GS.rp0;
  if (op & 16) exec->GS.rp0 = point;
  exec->GS.rp2 = point;
}

// ---- alignment, interpolation, intersection ------------------------------------------

// Pops the next point of a looped instruction; false when the loop must end
// (a bad point with pedantic hinting) or the point is to be skipped (*skip).
bool NextLoopPoint(TT_ExecContext exec, OB_Int32* sp, const TT_Point_Zone& zone, OB_UInt16* point,
                   bool* skip) {
  // There is no underflow check here: callers must first make sure that the stack holds as many
  // values as the loop count.
  OB_Int32 p = exec->stack[--*sp];
  ChargeWork(exec, 1);
  *skip = !PointIn(zone, p);
  // A bad point without pedantic hinting returns true with *skip set, and the caller goes on to
  // the next one. *point is written only for a valid point, so *skip has to be tested before it is
  // used.
  if (*skip) {
    BadReference(exec);
    return !exec->error;
  }
  *point = static_cast<OB_UInt16>(p);
  return true;
}

// The loop count serves one instruction and then falls back to 1. The number of values popped
// depends on that count, so the new stack top is set from `sp`.
void EndLoop(TT_ExecContext exec, OB_Int32 sp) {
  exec->GS.loop = 1;
  exec->new_top = sp;
}

void AlignToRp0(TT_ExecContext exec) {  // ALIGNRP
  if (exec->top < exec->GS.loop || !PointIn(exec->zp0, exec->GS.rp0)) return BadReference(exec);
  const OB_Vector& ref = exec->zp0.cur[exec->GS.rp0];
  OB_Int32 sp = exec->top;
  for (OB_Int32 n = exec->GS.loop; n > 0; n--) {
    OB_UInt16 p;
    bool skip;
    if (!NextLoopPoint(exec, &sp, exec->zp1, &p, &skip)) return;
    if (skip) continue;
    // Moving by the negated distance brings the projected distance to rp0 to 0: a point at 70 with
    // rp0 at 64 moves by -6.
    exec->func_move(exec, &exec->zp1, p, ob::WrapNeg(Projected(exec, Diff(exec->zp1.cur[p], ref))));
  }
  EndLoop(exec, sp);
}

void AlignPoints(TT_ExecContext exec, OB_Int32* args) {  // ALIGNPTS
  OB_Int32 p1 = args[0], p2 = args[1];
  if (!PointIn(exec->zp1, p1) || !PointIn(exec->zp0, p2)) return BadReference(exec);
  // The points meet halfway: with p1 at 40 and p2 at 100, d is 60 and the moves are 30 and -30, so
  // both reach 70. Both halves are cut towards 0, so an odd d leaves the points one unit apart.
  OB_F26Dot6 d = Projected(exec, Diff(exec->zp0.cur[p2], exec->zp1.cur[p1]));
  exec->func_move(exec, &exec->zp1, static_cast<OB_UInt16>(p1), d / 2);
  exec->func_move(exec, &exec->zp0, static_cast<OB_UInt16>(p2), d / -2);
}

void Intersect(TT_ExecContext exec, OB_Int32* args) {  // ISECT
  OB_Int32 p = args[0], a0 = args[1], a1 = args[2], b0 = args[3], b1 = args[4];
  TT_Point_Zone& z1 = exec->zp1;
  TT_Point_Zone& z0 = exec->zp0;
  if (!PointIn(exec->zp2, p) || !PointIn(z1, a0) || !PointIn(z1, a1) || !PointIn(z0, b0) ||
      !PointIn(z0, b1))
    return BadReference(exec);
  // The result is written straight into `cur` without func_move, so the touch flags are set here,
  // on both axes whatever the freedom vector is.
  exec->zp2.tags[p] |= TT_TAG_TOUCHED_BOTH;

  OB_Vector da = Diff(z1.cur[a1], z1.cur[a0]);
  OB_Vector db = Diff(z0.cur[b1], z0.cur[b0]);
  OB_Vector dd = Diff(z0.cur[b0], z1.cur[a0]);
  // This is the cross product of the two directions divided by 64; it nears 0 as the lines become
  // parallel. For a line from (0,0) to (128,0) and one from (64,-64) to (64,64) it is -256 and `v`
  // below is -128, so x is 0 + -128 * 128 / -256 = 64 and the intersection is (64,0).
  OB_Int32 disc =
      ob::WrapAdd(KZ_OB_MulDiv(da.x, ob::WrapNeg(db.y), 64), KZ_OB_MulDiv(da.y, db.x, 64));
  OB_Vector& out = exec->zp2.cur[p];
  if (ob::UAbs(disc) >= 64) {
    OB_Int32 v =
        ob::WrapAdd(KZ_OB_MulDiv(dd.x, ob::WrapNeg(db.y), 64), KZ_OB_MulDiv(dd.y, db.x, 64));
    const OB_Vector& origin = z1.cur[a0];
    out = OB_Vector{ob::WrapAdd(origin.x, KZ_OB_MulDiv(v, da.x, disc)),
                    ob::WrapAdd(origin.y, KZ_OB_MulDiv(v, da.y, disc))};
  } else {  // parallel lines: the mean of the four points
    // Four 32-bit coordinates can exceed 32 bits when added, hence the 64-bit sums; their quarter
    // fits again.
    OB_Int64 sx = OB_Int64{z1.cur[a0].x} + z1.cur[a1].x + z0.cur[b0].x + z0.cur[b1].x;
    OB_Int64 sy = OB_Int64{z1.cur[a0].y} + z1.cur[a1].y + z0.cur[b0].y + z0.cur[b1].y;
    out = OB_Vector{static_cast<OB_Int32>(sx / 4), static_cast<OB_Int32>(sy / 4)};
  }
}

void InterpolatePoints(TT_ExecContext exec) {  // IP
  const TT_Hint_State& gs = exec->GS;
  if (exec->top < gs.loop) {
    exec->error = OB_Err_Invalid_Reference;
    return;
  }
  if (!PointIn(exec->zp0, gs.rp1)) return BadReference(exec);
  // Twilight points have no unscaled outline, so one twilight zone among the three switches every
  // original to `org`. Mixing the two sources would put font units and pixels into the same ratio.
  bool twilight = gs.gep0 == 0 || gs.gep1 == 0 || gs.gep2 == 0;
  auto original = [twilight](const TT_Point_Zone& z, OB_Int32 i) -> const OB_Vector& {
    return twilight ? z.org[i] : z.orus[i];
  };
  const TT_Point_Zone& z0 = exec->zp0;
  OB_Int32 rp1 = gs.rp1, rp2 = gs.rp2;
  OB_F26Dot6 range_old = 0, range_cur = 0;
  // If rp2 is outside zp1 both ranges stay 0, and the points below keep their distance from rp1
  // unless their original distance was 0.
  if (PointIn(exec->zp1, rp2)) {
    range_old = DualProjected(exec, Diff(original(exec->zp1, rp2), original(z0, rp1)));
    range_cur = Projected(exec, Diff(exec->zp1.cur[rp2], z0.cur[rp1]));
  }
  OB_Int32 sp = exec->top;
  for (OB_Int32 n = gs.loop; n > 0; n--) {
    OB_UInt16 p;
    bool skip;
    if (!NextLoopPoint(exec, &sp, exec->zp2, &p, &skip)) return;
    if (skip) continue;
    OB_F26Dot6 o = DualProjected(exec, Diff(original(exec->zp2, p), original(z0, rp1)));
    OB_F26Dot6 c = Projected(exec, Diff(exec->zp2.cur[p], z0.cur[rp1]));
    // The point keeps its share of the original range: o = 250 of 1000 with a current range of 640
    // gives a target of 160. The units of `o` and `range_old` cancel out, so font units work here.
    // A point level with rp1 in the original is put level with it again, and a range of 0 is never
    // divided by.
    OB_F26Dot6 target = o == 0 ? 0 : range_old != 0 ? KZ_OB_MulDiv(o, range_cur, range_old) : c;
    exec->func_move(exec, &exec->zp2, p, ob::WrapSub(target, c));
  }
  EndLoop(exec, sp);
}

void UntouchPoint(TT_ExecContext exec, OB_Int32* args) {  // UTP
  OB_Int32 p = args[0];
  if (!PointIn(exec->zp0, p)) return BadReference(exec);
  // Only the axes on which the freedom vector has a component lose their flag. IUP then treats the
  // point as untouched on those axes.
  if (exec->GS.freedom_vector.x) exec->zp0.tags[p] &= ~TT_TAG_TOUCHED_X;
  if (exec->GS.freedom_vector.y) exec->zp0.tags[p] &= ~TT_TAG_TOUCHED_Y;
}

// ---- IUP --------------------------------------------------------------------------------

// Interpolates points i1..i2 of the glyph zone on one axis between r1 and r2.
template <OB_Pos OB_Vector::*axis>
void InterpolateRun(TT_Point_Zone& z, OB_Int32 i1, OB_Int32 i2, OB_Int32 r1, OB_Int32 r2) {
  // Adjacent touched points give an empty run with i1 > i2, which ends here.
  if (i1 > i2 || !PointIn(z, r1) || !PointIn(z, r2)) return;
  // The reference with the lower unscaled coordinate must be r1, because the comparisons below
  // take org1 as the lower and org2 as the upper bound.
  if (z.orus[r1].*axis > z.orus[r2].*axis) {
    OB_Int32 t = r1;
    r1 = r2;
    r2 = t;
  }
  OB_Pos org1 = z.org[r1].*axis, org2 = z.org[r2].*axis;
  OB_Pos cur1 = z.cur[r1].*axis;
  OB_Pos orus1 = z.orus[r1].*axis, orus2 = z.orus[r2].*axis;
  OB_Pos delta1 = ob::WrapSub(cur1, org1);
  OB_Pos delta2 = ob::WrapSub(z.cur[r2].*axis, org2);
  // With no distance between the references there is no slope and the division below would be by
  // 0, so points are only shifted, by the movement of one reference or the other.
  if (orus1 == orus2) {
    for (OB_Int32 i = i1; i <= i2; i++) {
      OB_Pos o = z.org[i].*axis;
      z.cur[i].*axis = ob::WrapAdd(o, o <= org1 ? delta1 : delta2);
    }
    return;
  }
  // A 16.16 factor from font units to fitted pixels. References at 0 and 1000 units now at 0 and
  // 640 give about 41943, which puts a point at 500 units near 320.
  OB_Fixed scale =
      KZ_OB_MulDiv(ob::WrapSub(z.cur[r2].*axis, cur1), 0x10000, ob::WrapSub(orus2, orus1));
  for (OB_Int32 i = i1; i <= i2; i++) {
    OB_Pos o = z.org[i].*axis;
    // Points outside the two references are not extrapolated; they move rigidly with the nearer
    // one.
    if (o <= org1)
      z.cur[i].*axis = ob::WrapAdd(o, delta1);
    else if (o >= org2)
      z.cur[i].*axis = ob::WrapAdd(o, delta2);
    else
      z.cur[i].*axis = ob::WrapAdd(cur1, KZ_OB_MulFix(ob::WrapSub(z.orus[i].*axis, orus1), scale));
  }
}

template <OB_Pos OB_Vector::*axis>
void InterpolateUntouched(TT_Point_Zone& z, OB_Byte touched) {
  if (z.n_contours <= 0 || z.n_points == 0) return;
  OB_Int32 last_point = z.n_points - 1;
  OB_Int32 next_start = 0;
  for (OB_Int32 c = 0; c < z.n_contours; c++) {
    OB_Int32 start = next_start;
    // Contour ends are numbered from first_point, while the arrays here start at 0: with
    // first_point 10, an end of 15 is index 5 and the next contour starts at 6. The clamps around
    // this keep the indices inside the arrays.
    OB_Int32 end = static_cast<OB_Int32>(z.contours[c]) - z.first_point;
    if (end > last_point) end = last_point;
    next_start = end + 1 < 0 ? 0 : end + 1;

    OB_Int32 first = start;
    while (first <= end && !(z.tags[first] & touched)) first++;
    if (first > end) continue;  // no touched point: the contour is left alone

    OB_Int32 prev = first;
    for (OB_Int32 i = first + 1; i <= end; i++) {
      if (!(z.tags[i] & touched)) continue;
      InterpolateRun<axis>(z, prev + 1, i - 1, prev, i);
      prev = i;
    }
    // `prev` still equals `first` only when no second touched point was found, so there is no pair
    // to interpolate between.
    if (prev == first) {  // one touched point: the whole contour follows it
      OB_Pos delta = ob::WrapSub(z.cur[first].*axis, z.org[first].*axis);
      for (OB_Int32 i = start; i <= end; i++)
        if (i != first) z.cur[i].*axis = ob::WrapAdd(z.cur[i].*axis, delta);
      continue;
    }
    // The contour is closed, so the points after the last touched one and those before the first
    // lie between the same two references. For points 0 to 9 with 2, 5 and 8 touched, the loop
    // handles 3-4 and 6-7, and these two calls handle 9 and 0-1.
    InterpolateRun<axis>(z, prev + 1, end, prev, first);
    if (first > start) InterpolateRun<axis>(z, start, first - 1, prev, first);
  }
}

// ---- shifts ---------------------------------------------------------------------------

struct ShiftReference {
  const TT_Point_Zone* zone;
  OB_Int32 point;
  OB_F26Dot6 dx, dy;
};

// Reference point (rp1 in zp0 for the [1] forms, rp2 in zp1 otherwise) and how far
// it has moved, split along the freedom vector. False when it is outside its zone.
bool GetShiftReference(TT_ExecContext exec, ShiftReference* ref) {
  bool use_rp1 = exec->opcode & 1;
  ref->zone = use_rp1 ? &exec->zp0 : &exec->zp1;
  ref->point = use_rp1 ? exec->GS.rp1 : exec->GS.rp2;
  if (!PointIn(*ref->zone, ref->point)) {
    BadReference(exec);
    return false;
  }
  const TT_Point_Zone& z = *ref->zone;
  OB_F26Dot6 d = Projected(exec, Diff(z.cur[ref->point], z.org[ref->point]));
  // The movement was measured along the projection vector but is applied along the freedom vector,
  // so it is divided by F_dot_P, the product of the two. The factor 0x10000 lifts a 2.14 component
  // to 2.30: 0x4000 becomes 0x40000000, still within 32 bits. With both vectors on x, dx equals d.
  ref->dx = KZ_OB_MulDiv(d, OB_Int32{exec->GS.freedom_vector.x} * 0x10000, exec->F_dot_P);
  ref->dy = KZ_OB_MulDiv(d, OB_Int32{exec->GS.freedom_vector.y} * 0x10000, exec->F_dot_P);
  return true;
}

// The reference point itself is not shifted when it lies in zp2.
bool IsReference(TT_ExecContext exec, const ShiftReference& ref, OB_Int32 point) {
  // The zone pointers are separate structs that may describe the same points, so their `cur`
  // arrays are compared rather than the struct addresses.
  return point == ref.point && ref.zone->cur == exec->zp2.cur;
}

// Shifts points first..last of zp2 (limited to the points it has).
void ShiftRange(TT_ExecContext exec, const ShiftReference& ref, OB_Int32 first, OB_Int32 last,
                bool touch) {
  if (first < 0) first = 0;
  if (last > exec->zp2.n_points - 1) last = exec->zp2.n_points - 1;
  // An empty range gives 0 or fewer units, which ChargeWork ignores, and the loop below does not
  // run.
  ChargeWork(exec, OB_Int64{last} - first + 1);
  for (OB_Int32 i = first; i <= last; i++)
    if (!IsReference(exec, ref, i))
      ShiftPoint(exec, static_cast<OB_UInt16>(i), ref.dx, ref.dy, touch);
}

void ShiftPoints(TT_ExecContext exec) {  // SHP[a]
  if (exec->top < exec->GS.loop) {
    exec->error = OB_Err_Invalid_Reference;
    return;
  }
  ShiftReference ref;
  if (!GetShiftReference(exec, &ref)) return;
  OB_Int32 sp = exec->top;
  for (OB_Int32 n = exec->GS.loop; n > 0; n--) {
    OB_UInt16 p;
    bool skip;
    if (!NextLoopPoint(exec, &sp, exec->zp2, &p, &skip)) return;
    if (!skip) ShiftPoint(exec, p, ref.dx, ref.dy, true);
  }
  EndLoop(exec, sp);
}

void ShiftContour(TT_ExecContext exec, OB_Int32* args) {  // SHC[a]
  OB_Int32 c = args[0];
  const TT_Point_Zone& glyph = exec->pts;
  // A negative contour count is taken as 0, which rejects every index instead of turning into a
  // huge unsigned limit.
  if (!InRange(c, static_cast<OB_UInt32>(glyph.n_contours > 0 ? glyph.n_contours : 0)))
    return BadReference(exec);
  ShiftReference ref;
  if (!GetShiftReference(exec, &ref)) return;
  // A contour starts one past the end of the previous one: with ends 3 and 7 and first_point 0,
  // contour 1 covers points 4 to 7.
  OB_Int32 first =
      c == 0 ? 0 : static_cast<OB_Int32>(glyph.contours[c - 1]) + 1 - glyph.first_point;
  OB_Int32 last = static_cast<OB_Int32>(glyph.contours[c]) - glyph.first_point;
  ShiftRange(exec, ref, first, last, true);
}

void ShiftZone(TT_ExecContext exec, OB_Int32* args) {  // SHZ[a]
  // The argument is only checked for range; the points that move are those of zp2.
  if (args[0] != 0 && args[0] != 1) return BadReference(exec);
  ShiftReference ref;
  if (!GetShiftReference(exec, &ref)) return;
  const TT_Point_Zone& z = exec->zp2;
  OB_Int32 last;
  if (exec->GS.gep2 == 0)
    last = z.n_points - 1;
  else if (z.n_contours > 0)  // up to the last contour: never the phantom points
    last = static_cast<OB_Int32>(z.contours[z.n_contours - 1]) - z.first_point;
  else
    last = 0;
  // The points are shifted without being marked as touched, so a later IUP can still move them.
  ShiftRange(exec, ref, 0, last, false);
}

void ShiftByPixels(TT_ExecContext exec, OB_Int32* args) {  // SHPIX
  // The stack must hold the pixel amount as well as the looped points. The sum is made in 64 bits
  // so that the largest loop count cannot wrap.
  if (exec->top < OB_Int64{exec->GS.loop} + 1) {
    exec->error = OB_Err_Invalid_Reference;
    return;
  }
  OB_Vector d = AlongFreedom(exec, args[0]);
  // The amount lies above the points, so popping starts at `args`, just below it, and not at
  // `top`.
  OB_Int32 sp = exec->args;
  for (OB_Int32 n = exec->GS.loop; n > 0; n--) {
    OB_UInt16 p;
    bool skip;
    if (!NextLoopPoint(exec, &sp, exec->zp2, &p, &skip)) return;
    if (!skip) ShiftPoint(exec, p, d.x, d.y, true);
  }
  EndLoop(exec, sp);
}

// ---- deltas -----------------------------------------------------------------------------

// DELTAP1-3 and DELTAC1-3: (argument, point or cvt index) pairs acting at one ppem.
void Delta(TT_ExecContext exec, OB_Int32* args, OB_Int32 ppem_base, bool cvt) {
  OB_Int32 count = args[0];
  OB_Int32 sp = exec->args;
  OB_Int32 ppem = CurrentPpem(exec);
  OB_Int32 base = exec->GS.delta_base + ppem_base;
  // The step is defined for shifts 0 to 6 (1/64 pixel at least).
  OB_Int32 shift = exec->GS.delta_shift < 0   ? 0
                   : exec->GS.delta_shift > 6 ? 6
                                              : exec->GS.delta_shift;
  for (OB_Int32 k = 0; k < count; k++) {
    // The count comes from the font and may exceed what the stack holds, so each pair is checked
    // before it is popped. A count of 0 or less runs no step and just removes the count itself.
    if (sp < 2) {
      exec->error = OB_Err_Too_Few_Arguments;
      return;
    }
    OB_Int32 target = exec->stack[--sp];
    OB_Int32 g = exec->stack[--sp];
    ChargeWork(exec, 1);
    bool valid = cvt ? InRange(target, exec->cvt_size) : PointIn(exec->zp0, target);
    if (!valid) {
      BadReference(exec);
      if (exec->error) return;
      continue;
    }
    // The high four bits select the ppem and the low four the step. With delta_base 9, ppem_base
    // 16 and g = 0x3A, the pair acts at 9 + 16 + 3 = 28 ppem. Its step is 10 - 8 = 2, raised to 3
    // because 0 is left out, so the values run from -8 to -1 and 1 to 8. With a shift of 3 the
    // amount is 3 * 64 / 8 = 24, or 24/64 pixel.
    if (((g >> 4) & 15) + base != ppem) continue;
    OB_Int32 step = (g & 15) - 8;
    if (step >= 0) step++;
    OB_F26Dot6 amount = step * 64 / (1 << shift);
    if (cvt)
      exec->func_move_cvt(exec, static_cast<OB_UInt32>(target), amount);
    else
      exec->func_move(exec, &exec->zp0, static_cast<OB_UInt16>(target), amount);
  }
  exec->new_top = sp;
}

// ---- flips ------------------------------------------------------------------------------

void FlipPoints(TT_ExecContext exec) {  // FLIPPT
  if (exec->top < exec->GS.loop) {
    exec->error = OB_Err_Too_Few_Arguments;
    return;
  }
  OB_Int32 sp = exec->top;
  for (OB_Int32 n = exec->GS.loop; n > 0; n--) {
    OB_UInt16 p;
    bool skip;
    if (!NextLoopPoint(exec, &sp, exec->pts, &p, &skip)) return;
    // The flag is toggled, so a point listed twice ends as it began. The outline's own points are
    // used whatever the zone pointers select.
    if (!skip) exec->pts.tags[p] ^= TT_TAG_ON_CURVE;
  }
  EndLoop(exec, sp);
}

void FlipRange(TT_ExecContext exec, OB_Int32* args, bool on) {  // FLIPRGON, FLIPRGOFF
  OB_Int32 low = args[0], high = args[1];
  // Checking both ends covers all points between them. If low is above high, nothing is charged or
  // changed.
  if (!PointIn(exec->pts, low) || !PointIn(exec->pts, high)) return BadReference(exec);
  ChargeWork(exec, OB_Int64{high} - low + 1);
  for (OB_Int32 i = low; i <= high; i++) {
    if (on)
      exec->pts.tags[i] |= TT_TAG_ON_CURVE;
    else
      exec->pts.tags[i] &= ~TT_TAG_ON_CURVE;
  }
}

}  // namespace

void RunPointInstruction(TT_ExecContext exec, OB_Int32* args) {
  OB_Byte op = exec->opcode;
  // The higher range must be tested first, because opcodes from 0xE0 also satisfy the test for
  // 0xC0.
  if (op >= 0xE0) return MoveIndirectRelative(exec, args);
  if (op >= 0xC0) return MoveDirectRelative(exec, args);
  switch (op) {
    case 0x46:
    case 0x47:
      GetCoordinate(exec, args);
      break;
    case 0x49:
    case 0x4A:
      MeasureDistance(exec, args);
      break;
    case 0x48:
      SetCoordinateFromStack(exec, args);
      break;
    case 0x2E:
    case 0x2F:
      MoveDirectAbsolute(exec, args);
      break;
    case 0x3E:
    case 0x3F:
      MoveIndirectAbsolute(exec, args);
      break;
    case 0x3A:
    case 0x3B:
      MoveStackIndirectRelative(exec, args);
      break;
    case 0x3C:
      AlignToRp0(exec);
      break;
    case 0x27:
      AlignPoints(exec, args);
      break;
    case 0x0F:
      Intersect(exec, args);
      break;
    case 0x39:
      InterpolatePoints(exec);
      break;
    case 0x29:
      UntouchPoint(exec, args);
      break;
    case 0x30:
      // InterpolateUntouched receives only the zone and cannot charge work itself, so its cost is
      // counted here.
      ChargeWork(exec, exec->pts.n_points);  // the contour walk
      InterpolateUntouched<&OB_Vector::y>(exec->pts, TT_TAG_TOUCHED_Y);
      break;
    case 0x31:
      ChargeWork(exec, exec->pts.n_points);
      InterpolateUntouched<&OB_Vector::x>(exec->pts, TT_TAG_TOUCHED_X);
      break;
    case 0x32:
    case 0x33:
      ShiftPoints(exec);
      break;
    case 0x34:
    case 0x35:
      ShiftContour(exec, args);
      break;
    case 0x36:
    case 0x37:
      ShiftZone(exec, args);
      break;
    case 0x38:
      ShiftByPixels(exec, args);
      break;
    case 0x5D:
      // The offsets 0, 16 and 32 give the three forms adjoining spans of 16 sizes: with delta_base
      // 9 they cover 9-24, 25-40 and 41-56 ppem.
      Delta(exec, args, 0, false);
      break;
    case 0x71:
      Delta(exec, args, 16, false);
      break;
    case 0x72:
      Delta(exec, args, 32, false);
      break;
    case 0x73:
      Delta(exec, args, 0, true);
      break;
    case 0x74:
      Delta(exec, args, 16, true);
      break;
    case 0x75:
      Delta(exec, args, 32, true);
      break;
    case 0x80:
      FlipPoints(exec);
      break;
    case 0x81:
      FlipRange(exec, args, true);
      break;
    // Opcodes not listed above also land here, so kGroup must send this function no others than
    // the ones it handles.
    default:
      FlipRange(exec, args, false);
      break;  // 0x82
  }
}

}  // namespace tt

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
