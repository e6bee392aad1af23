// Bytecode interpreter: 2.14 vector arithmetic, projections and moves with their
// axis-aligned short paths, the rounding functions, and the instructions that set
// or read the graphics state.
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace tt {

// Multiplies magnitudes, adds half a unit (0x2000) and restores the sign last, so halves round
// away from zero. With b = 0x2000 (0.5), a = 3 gives 32768 >> 14 = 2 and a = -3 gives -2.
OB_Int32 Mul2Dot14(OB_Int32 a, OB_Int32 b) {
  OB_UInt64 m = (static_cast<OB_UInt64>(ob::UAbs(a)) * ob::UAbs(b) + 0x2000) >> 14;
  return ob::WithSign(m, (a < 0) != (b < 0));
}

OB_Int32 Dot2Dot14(OB_Int32 ax, OB_Int32 ay, OB_Int32 bx, OB_Int32 by) {
  OB_Int64 s = ob::Mul64(ax, bx) + ob::Mul64(ay, by);
  // The right shift floors, so a negative sum is lowered by one first to make exact halves round
  // away from zero. A sum of -0x2000 becomes -0x2001, then -1, and shifts to -1; without this step
  // it would give 0.
  if (s < 0) s -= 1;
  s += 0x2000;
  return static_cast<OB_Int32>(s >> 14);
}

namespace {

// ---- projections -----------------------------------------------------------------

OB_F26Dot6 ProjectAlongX(TT_ExecContext, OB_Pos dx, OB_Pos) { return dx; }
OB_F26Dot6 ProjectAlongY(TT_ExecContext, OB_Pos, OB_Pos dy) { return dy; }
OB_F26Dot6 Project(TT_ExecContext exec, OB_Pos dx, OB_Pos dy) {
  return Dot2Dot14(dx, dy, exec->GS.projection_vector.x, exec->GS.projection_vector.y);
}
OB_F26Dot6 DualProject(TT_ExecContext exec, OB_Pos dx, OB_Pos dy) {
  return Dot2Dot14(dx, dy, exec->GS.dual_vector.x, exec->GS.dual_vector.y);
}

// Compares with +1.0 only, so a vector along a negative axis still takes the general function,
// which supplies the sign change.
TT_Project_Func ChooseProjection(const TT_UnitVector& v, TT_Project_Func general) {
  if (v.x == kOne14) return ProjectAlongX;
  if (v.y == kOne14) return ProjectAlongY;
  return general;
}

// ---- moves -------------------------------------------------------------------------

// Share of a distance along the projection that lands on one freedom component.
OB_Int32 FreedomShare(TT_ExecContext exec, OB_F26Dot6 distance, OB_F2Dot14 component) {
  // Multiplying the 2.14 component by 0x10000 brings it to the 2.30 scale of F_dot_P, so the
  // scales cancel. With the projection on x and freedom at 45 degrees (0x2D41 in both components),
  // F_dot_P is 0x2D41 * 0x10000 and x and y each move by the full distance. The divisor is never 0
  // once UpdateFunctions has run.
  return KZ_OB_MulDiv(distance, static_cast<OB_Int32>(component) * 0x10000, exec->F_dot_P);
}

// A zero freedom component leaves both that coordinate and its touch flag as they were. The point
// index is not checked here, so it must already be within the zone.
void Move(TT_ExecContext exec, TT_Point_Zone* zone, OB_UInt16 point, OB_F26Dot6 distance) {
  const TT_UnitVector& f = exec->GS.freedom_vector;
  if (f.x) {
    zone->cur[point].x = ob::WrapAdd(zone->cur[point].x, FreedomShare(exec, distance, f.x));
    zone->tags[point] |= TT_TAG_TOUCHED_X;
  }
  if (f.y) {
    zone->cur[point].y = ob::WrapAdd(zone->cur[point].y, FreedomShare(exec, distance, f.y));
    zone->tags[point] |= TT_TAG_TOUCHED_Y;
  }
}

// Changes the original outline coordinates instead of the current ones and sets no touch flags.
void MoveOriginal(TT_ExecContext exec, TT_Point_Zone* zone, OB_UInt16 point, OB_F26Dot6 distance) {
  const TT_UnitVector& f = exec->GS.freedom_vector;
  if (f.x) zone->org[point].x = ob::WrapAdd(zone->org[point].x, FreedomShare(exec, distance, f.x));
  if (f.y) zone->org[point].y = ob::WrapAdd(zone->org[point].y, FreedomShare(exec, distance, f.y));
}

// Adds the distance unscaled, which is correct only when freedom and projection both lie exactly
// on +x. UpdateFunctions tests for that before it installs this function.
void MoveX(TT_ExecContext, TT_Point_Zone* zone, OB_UInt16 point, OB_F26Dot6 distance) {
  zone->cur[point].x = ob::WrapAdd(zone->cur[point].x, distance);
  zone->tags[point] |= TT_TAG_TOUCHED_X;
}
void MoveY(TT_ExecContext, TT_Point_Zone* zone, OB_UInt16 point, OB_F26Dot6 distance) {
  zone->cur[point].y = ob::WrapAdd(zone->cur[point].y, distance);
  zone->tags[point] |= TT_TAG_TOUCHED_Y;
}
void MoveOriginalX(TT_ExecContext, TT_Point_Zone* zone, OB_UInt16 point, OB_F26Dot6 distance) {
  zone->org[point].x = ob::WrapAdd(zone->org[point].x, distance);
}
void MoveOriginalY(TT_ExecContext, TT_Point_Zone* zone, OB_UInt16 point, OB_F26Dot6 distance) {
  zone->org[point].y = ob::WrapAdd(zone->org[point].y, distance);
}

// ---- cvt access: plain, or stretched by the current axis ratio ----------------------

OB_F26Dot6 ReadCvt(TT_ExecContext exec, OB_UInt32 index) { return exec->cvt[index]; }
void WriteCvt(TT_ExecContext exec, OB_UInt32 index, OB_F26Dot6 value) { exec->cvt[index] = value; }
void AddCvt(TT_ExecContext exec, OB_UInt32 index, OB_F26Dot6 value) {
  exec->cvt[index] = ob::WrapAdd(exec->cvt[index], value);
}
// The table keeps unstretched values: reading multiplies by the ratio for the current projection,
// while writing and adding divide by it. A value written and then read under the same projection
// therefore comes back unchanged apart from rounding.
OB_F26Dot6 ReadCvtStretched(TT_ExecContext exec, OB_UInt32 index) {
  return KZ_OB_MulFix(exec->cvt[index], CurrentRatio(exec));
}
void WriteCvtStretched(TT_ExecContext exec, OB_UInt32 index, OB_F26Dot6 value) {
  exec->cvt[index] = KZ_OB_DivFix(value, CurrentRatio(exec));
}
void AddCvtStretched(TT_ExecContext exec, OB_UInt32 index, OB_F26Dot6 value) {
  exec->cvt[index] = ob::WrapAdd(exec->cvt[index], KZ_OB_DivFix(value, CurrentRatio(exec)));
}

// ---- rounding (26.6; intermediates in 64 bits, results truncated to 32) ----------------

OB_F26Dot6 Low32(OB_Int64 v) { return static_cast<OB_F26Dot6>(v); }

// The bias decides the rounding direction and the mask clears the bits below the step. Negative
// distances are rounded as magnitudes and negated, so with bias 32 and a step of 64, 40 gives 64
// and -40 gives -64. A result that compensation would push across zero becomes 0: d = 10 with c =
// -50 gives v = -8, hence 0.
OB_F26Dot6 RoundToGridStep(OB_Int64 d, OB_Int64 c, OB_Int64 bias, OB_Int64 mask) {
  if (d >= 0) {
    // Zero stays zero whatever the compensation; without this test a large c could turn it into a
    // whole step.
    if (d == 0) return 0;
    OB_Int64 v = d + c + bias;
    return v <= 0 ? 0 : Low32(v & mask);
  }
  OB_Int64 v = -((c - d + bias) & mask);
  return v > 0 ? 0 : Low32(v);
}

OB_F26Dot6 RoundGrid(TT_ExecContext, OB_F26Dot6 d, OB_F26Dot6 c) {
  return RoundToGridStep(d, c, 32, ~OB_Int64{63});
}
OB_F26Dot6 RoundDown(TT_ExecContext, OB_F26Dot6 d, OB_F26Dot6 c) {
  return RoundToGridStep(d, c, 0, ~OB_Int64{63});
}
// A bias of 63 lifts any fraction to the next pixel, yet keeps whole pixels: 1 gives 64, and 64
// gives 127 & ~63 = 64.
OB_F26Dot6 RoundUp(TT_ExecContext, OB_F26Dot6 d, OB_F26Dot6 c) {
  return RoundToGridStep(d, c, 63, ~OB_Int64{63});
}
// The step is half a pixel (32 units) and the bias half of that, so 20 becomes 36 & ~31 = 32.
OB_F26Dot6 RoundDoubleGrid(TT_ExecContext, OB_F26Dot6 d, OB_F26Dot6 c) {
  return RoundToGridStep(d, c, 16, ~OB_Int64{31});
}

// Floors the magnitude to a whole pixel and adds half a pixel: 70 gives 64 + 32 = 96, and -10
// gives -32. Unlike the grid-step functions it does not keep zero; d = 0 with c = 0 gives 32.
OB_F26Dot6 RoundHalfGrid(TT_ExecContext, OB_F26Dot6 d, OB_F26Dot6 c) {
  if (d >= 0) {
    OB_Int64 v = ((OB_Int64{d} + c) & ~OB_Int64{63}) + 32;
    return d != 0 && v < 0 ? 0 : Low32(v);
  }
  OB_Int64 v = -32 - ((OB_Int64{c} - d) & ~OB_Int64{63});
  return v > 0 ? 0 : Low32(v);
}

// Super rounding: `snap` brings a value down to a multiple of the period.
template <OB_Int64 (*snap)(OB_Int64 value, OB_Int64 period)>
OB_F26Dot6 RoundSuperWith(TT_ExecContext exec, OB_F26Dot6 d, OB_F26Dot6 c) {
  // The phase is taken off before snapping and put back afterwards, so results fall on phase + k *
  // period. With period 64, phase 16 and threshold 32, d = 60 gives 76, snaps to 64 and returns
  // 80. Clamping comes before the phase is restored, so a clamped nonzero distance ends at plus or
  // minus the phase, not at 0.
  OB_Int64 period = exec->period, phase = exec->phase, threshold = exec->threshold;
  if (d >= 0) {
    OB_Int64 v = snap(d - phase + threshold + c, period);
    if (d != 0 && v < 0) v = 0;
    return Low32(v + phase);
  }
  OB_Int64 v = -snap(threshold - phase - d + c, period);
  if (v > 0) v = 0;
  return Low32(v - phase);
}

// Works only for a power of two, which holds for the periods 32, 64 and 128 that SROUND produces.
// S45ROUND yields 22, 45 or 90 and needs the dividing form. For negative values the mask goes
// downwards (-10 with period 64 gives -64), whereas division goes towards zero.
OB_Int64 SnapMask(OB_Int64 value, OB_Int64 period) { return value & -period; }
// A period of 0 (only a host-filled context has one) snaps everything to 0, as
// the mask form does.
OB_Int64 SnapDivide(OB_Int64 value, OB_Int64 period) {
  return period == 0 ? 0 : (value / period) * period;
}

// SetRoundFunction indexes this table with the round state, so the order of the entries must match
// the values of the TT_ROUND constants.
constexpr TT_Round_Func kRoundFunctions[8] = {
    RoundHalfGrid, RoundGrid, RoundDoubleGrid,          RoundDown,
    RoundUp,       RoundOff,  RoundSuperWith<SnapMask>, RoundSuperWith<SnapDivide>,
};

// ---- normalisation of a direction into a unit vector -----------------------------------

OB_Int64 SquaredLength(OB_Int64 x, OB_Int64 y) { return x * x + y * y; }

// Writes the unit vector of (x, y) into target; (0, 0) leaves it unchanged.
void Normalize(OB_Int32 x, OB_Int32 y, TT_UnitVector* target) {
  // Small inputs are scaled up by 256 so that the integer length keeps more precision; 0xFFFF *
  // 256 still fits in 32 bits. For (3, 4) the vector becomes (768, 1024), and a length of 1280
  // gives x = 768 * 0x4000 / 1280, about 9830.
  if (ob::UAbs(x) < 0x10000 && ob::UAbs(y) < 0x10000) {
    OB_Vector v{x * 256, y * 256};
    OB_Int32 length = KZ_OB_Vector_Length(&v);
    if (length == 0) return;
    target->x = static_cast<OB_F2Dot14>(KZ_OB_MulDiv(v.x, kOne14, length));
    target->y = static_cast<OB_F2Dot14>(KZ_OB_MulDiv(v.y, kOne14, length));
    return;
  }
  OB_Vector v{x, y};
  OB_Int32 length = KZ_OB_Vector_Length(&v);
  // The correction below works on magnitudes only; the signs of x and y are put back when the
  // target is written.
  OB_Int64 ux = ob::UAbs(KZ_OB_MulDiv(x, kOne14, length));
  OB_Int64 uy = ob::UAbs(KZ_OB_MulDiv(y, kOne14, length));
  // Bring the squared length into [0x10000000, 0x10004000) one unit at a time,
  // always on the smaller component (y when equal); a component never goes below 0.
  while (SquaredLength(ux, uy) < 0x10000000) {
    if (ux < uy)
      ux++;
    else
      uy++;
  }
  while (SquaredLength(ux, uy) >= 0x10004000) {
    OB_Int64& smaller = ux < uy ? ux : uy;
    // When the smaller component is already 0, the larger one has to shrink or the loop would not
    // end. For (0x4001, 0) the squared length is 0x10008001, so x drops to 0x4000 and the loop
    // stops.
    if (smaller > 0)
      smaller--;
    else
      (ux < uy ? uy : ux)--;
  }
  target->x = static_cast<OB_F2Dot14>(x < 0 ? -ux : ux);
  target->y = static_cast<OB_F2Dot14>(y < 0 ? -uy : uy);
}

// Direction between two points of zp1 (p2 = args[0]) and zp2 (p1 = args[1]),
// turned by 90 degrees when `perpendicular`.
bool LineDirection(TT_ExecContext exec, const OB_Int32* args, bool originals, bool perpendicular,
                   OB_Vector* d) {
  OB_Int32 p1 = args[1], p2 = args[0];
  // Each index is checked against the zone it is used with. On failure d is not written, so
  // callers must stop when this returns false.
  if (!InRange(p1, exec->zp2.n_points) || !InRange(p2, exec->zp1.n_points)) {
    BadReference(exec);
    return false;
  }
  const OB_Vector* a = originals ? exec->zp1.org : exec->zp1.cur;
  const OB_Vector* b = originals ? exec->zp2.org : exec->zp2.cur;
  *d = Diff(a[p2], b[p1]);
  // Maps (x, y) to (-y, x), a counter-clockwise quarter turn with y pointing up: (10, 0) becomes
  // (0, 10).
  if (perpendicular) *d = OB_Vector{ob::WrapNeg(d->y), d->x};
  return true;
}

// Uses current positions, and the low opcode bit asks for the perpendicular. Coinciding points
// still return true but leave the target as it was. The caller must run UpdateFunctions
// afterwards.
bool SetLineVector(TT_ExecContext exec, const OB_Int32* args, TT_UnitVector* target) {
  OB_Vector d;
  if (!LineDirection(exec, args, false, exec->opcode & 1, &d)) return false;
  Normalize(d.x, d.y, target);
  return true;
}

// An odd opcode selects the x axis and an even one the y axis. Setting the projection also resets
// the dual vector, which drops any separate one left by SDPVTL.
void SetAxisVectors(TT_ExecContext exec, bool projection, bool freedom) {
  TT_UnitVector v = (exec->opcode & 1) ? TT_UnitVector{kOne14, 0} : TT_UnitVector{0, kOne14};
  if (projection) exec->GS.projection_vector = exec->GS.dual_vector = v;
  if (freedom) exec->GS.freedom_vector = v;
  UpdateFunctions(exec);
}

// Changes the state and the cached function together; writing round_state alone would leave
// func_round on the old mode.
void SetRoundState(TT_ExecContext exec, OB_Int32 state) {
  exec->GS.round_state = state;
  SetRoundFunction(exec);
}

// SZP0, SZP1, SZP2 and SZPS: 0 the twilight zone, 1 the glyph zone.
void SetZonePointer(TT_ExecContext exec, OB_Int32 which, OB_Int32 value) {
  if (value != 0 && value != 1) {
    BadReference(exec);
    return;
  }
  const TT_Point_Zone& zone = value == 0 ? exec->twilight : exec->pts;
  OB_UInt16 gep = static_cast<OB_UInt16>(value);
  // The comma joins both assignments under one condition, so the zone and its recorded number
  // change together. A value of 3 for which, from SZPS, passes all three tests.
  if (which == 0 || which == 3) exec->zp0 = zone, exec->GS.gep0 = gep;
  if (which == 1 || which == 3) exec->zp1 = zone, exec->GS.gep1 = gep;
  if (which == 2 || which == 3) exec->zp2 = zone, exec->GS.gep2 = gep;
}

// SCANCTRL: the low byte is a ppem threshold (0: never, 0xFF: always); the
// other bits turn drop-out control on or off by size and transform.
enum ScanControlBit : OB_Int32 {
  kScanControlPpemMask = 0xFF,
  kScanControlAlways = 0xFF,
  kOnAtOrBelowPpem = 0x100,
  kOnWhenRotated = 0x200,
  kOnWhenStretched = 0x400,
  kOffAbovePpem = 0x800,
  kOffWhenRotated = 0x1000,
  kOffWhenStretched = 0x2000,
};

// The tests run in order and later ones win, so an off condition overrides an on condition. With
// 0x910 the threshold is 16: ppem 12 turns control on and ppem 20 turns it off. If no condition
// applies, the previous setting stays. Thresholds 0 and 0xFF return early and ignore the other
// bits.
void ScanControl(TT_ExecContext exec, OB_Int32 value) {
  OB_Int32 n = value & kScanControlPpemMask;
  OB_Byte& control = exec->GS.scan_control;
  if (n == kScanControlAlways) {
    control = 1;
    return;
  }
  if (n == 0) {
    control = 0;
    return;
  }
  OB_Int32 ppem = exec->tt_metrics.ppem;
  if ((value & kOnAtOrBelowPpem) && ppem <= n) control = 1;
  if ((value & kOnWhenRotated) && exec->tt_metrics.rotated) control = 1;
  if ((value & kOnWhenStretched) && exec->tt_metrics.stretched) control = 1;
  if ((value & kOffAbovePpem) && ppem > n) control = 0;
  if ((value & kOffWhenRotated) && exec->tt_metrics.rotated) control = 0;
  if ((value & kOffWhenStretched) && exec->tt_metrics.stretched) control = 0;
}

// GETINFO: the selector asks, the result answers in its own bits.
enum GetInfoBit : OB_Int32 {
  kAskVersion = 0x1,
  kAskRotated = 0x2,
  kAskStretched = 0x4,
  kAskGrayscale = 0x20,
  kInterpreterVersion = 35,
  kIsRotated = 0x80,
  kIsStretched = 0x100,
  kIsGrayscale = 0x1000,
};

OB_Int32 GetInfo(TT_ExecContext exec, OB_Int32 selector) {
  OB_Int32 r = 0;
  // The version fills the low bits and the flags start at 0x80, so they combine without overlap:
  // selector 0x3 on a rotated glyph gives 35 | 0x80 = 163.
  if (selector & kAskVersion) r = kInterpreterVersion;
  if ((selector & kAskRotated) && exec->tt_metrics.rotated) r |= kIsRotated;
  if ((selector & kAskStretched) && exec->tt_metrics.stretched) r |= kIsStretched;
  if ((selector & kAskGrayscale) && exec->grayscale) r |= kIsGrayscale;
  return r;
}

}  // namespace

// Applies compensation without any grid, stopping at zero rather than changing sign: d = 5 and d =
// -5 with c = -8 both give 0. A distance of exactly 0 is not clamped and returns c.
OB_F26Dot6 RoundOff(TT_ExecContext, OB_F26Dot6 d, OB_F26Dot6 c) {
  if (d >= 0) {
    OB_Int64 v = OB_Int64{d} + c;
    return d != 0 && v < 0 ? 0 : Low32(v);
  }
  OB_Int64 v = OB_Int64{d} - c;
  return v > 0 ? 0 : Low32(v);
}

// Rebuilds everything derived from the vectors: F_dot_P, the projection and move functions, and
// the cached ratio. It must run after any change to the projection, dual or freedom vector, or
// later moves will use stale values.
void UpdateFunctions(TT_ExecContext exec) {
  const TT_UnitVector& p = exec->GS.projection_vector;
  const TT_UnitVector& f = exec->GS.freedom_vector;
  OB_Int64 dot;
  // With freedom on an axis the dot product is just one projection component, scaled from 2.14 to
  // 2.30. In the general case the product of two 2.14 values has 28 fraction bits, and the factor
  // 4 supplies the remaining two.
  if (f.x == kOne14)
    dot = OB_Int64{p.x} * 0x10000;
  else if (f.y == kOne14)
    dot = OB_Int64{p.y} * 0x10000;
  else
    dot = (OB_Int64{p.x} * f.x + OB_Int64{p.y} * f.y) * 4;
  exec->F_dot_P = static_cast<OB_Int32>(dot);

  exec->func_project = ChooseProjection(p, Project);
  exec->func_dualproj = ChooseProjection(exec->GS.dual_vector, DualProject);

  exec->func_move = Move;
  exec->func_move_orig = MoveOriginal;
  // This test has to precede the replacement of small products below. That step stores 1.0 for
  // nearly perpendicular vectors, which would otherwise pass here and wrongly select the unscaled
  // moves.
  if (exec->F_dot_P == kOne30) {
    if (f.x == kOne14) {
      exec->func_move = MoveX;
      exec->func_move_orig = MoveOriginalX;
    } else if (f.y == kOne14) {
      exec->func_move = MoveY;
      exec->func_move_orig = MoveOriginalY;
    }
  }
  // A freedom vector (nearly) perpendicular to the projection: divide by 1.0.
  if (ob::UAbs(exec->F_dot_P) < 0x4000000) exec->F_dot_P = kOne30;
  // Zero marks the ratio as not computed. It depends on the projection vector, so CurrentRatio
  // must work it out again on next use.
  exec->tt_metrics.ratio = 0;
}

// Masking with 7 keeps the index inside the eight-entry table.
void SetRoundFunction(TT_ExecContext exec) {
  exec->func_round = kRoundFunctions[exec->GS.round_state & 7];
}

// The choice depends only on the two ppem values, so it must be repeated when they change. A new
// projection vector needs no new choice, because the stretched functions ask for the ratio on each
// call.
void SetCvtFunctions(TT_ExecContext exec) {
  bool square = exec->metrics.x_ppem == exec->metrics.y_ppem;
  exec->func_read_cvt = square ? ReadCvt : ReadCvtStretched;
  exec->func_write_cvt = square ? WriteCvt : WriteCvtStretched;
  exec->func_move_cvt = square ? AddCvt : AddCvtStretched;
}

// Computed on first use and kept until UpdateFunctions clears it. On an axis it is that axis's
// ratio; otherwise it is the length of the projection vector after scaling each component. With
// ratios 1.0 and 0.5, a 45-degree projection gives sqrt(0.5 + 0.125), about 0.79.
OB_Fixed CurrentRatio(TT_ExecContext exec) {
  TT_Size_Metrics& m = exec->tt_metrics;
  if (!m.ratio) {
    const TT_UnitVector& p = exec->GS.projection_vector;
    if (p.y == 0) {
      m.ratio = m.x_ratio;
    } else if (p.x == 0) {
      m.ratio = m.y_ratio;
    } else {
      OB_Vector v{KZ_OB_MulDiv(p.x, m.x_ratio, kOne14), KZ_OB_MulDiv(p.y, m.y_ratio, kOne14)};
      m.ratio = KZ_OB_Vector_Length(&v);
    }
  }
  return m.ratio;
}

OB_Int32 CurrentPpem(TT_ExecContext exec) {
  return KZ_OB_MulFix(exec->tt_metrics.ppem, CurrentRatio(exec));
}

// Works at 256 times the 26.6 scale, so a grid_period of 0x4000 stands for 64 units, one pixel.
// Bits 6-7 of the selector choose the period, bits 4-5 the phase and bits 0-3 the threshold.
// Selector 0x48 with that grid gives period 64, phase 0 and threshold 32, which is ordinary
// rounding to the grid.
void SetSuperRound(TT_ExecContext exec, OB_Int32 grid_period, OB_Int32 selector) {
  OB_Int32 period;
  switch (selector & 0xC0) {
    case 0x00:
      period = grid_period / 2;
      break;
    case 0x80:
      period = grid_period * 2;
      break;
    default:
      period = grid_period;
      break;
  }
  OB_Int32 phase;
  switch (selector & 0x30) {
    case 0x00:
      phase = 0;
      break;
    case 0x10:
      phase = period / 4;
      break;
    case 0x20:
      phase = period / 2;
      break;
    default:
      phase = period * 3 / 4;
      break;
  }
  OB_Int32 n = selector & 0x0F;
  // Zero selects the largest threshold below the period, which rounds up. Other values step by
  // eighths from -3/8 to 11/8 of the period, so n = 1 to 3 give negative thresholds.
  OB_Int32 threshold = n == 0 ? period - 1 : (n - 4) * period / 8;
  // Scaling down comes last so that the fraction of the period still counts. For 0x2D41 and n = 15
  // the threshold is 15929 / 256 = 62, while starting from the truncated period 45 would give 61.
  // The rounding functions read the copies in exec, so both sets are written.
  exec->GS.period = exec->period = period / 256;
  exec->GS.phase = exec->phase = phase / 256;
  exec->GS.threshold = exec->threshold = threshold / 256;
}

// Takes dx and dy as finished per-axis amounts, with no scaling by F_dot_P. The freedom vector
// only decides which axes may change, and the point belongs to zp2.
void ShiftPoint(TT_ExecContext exec, OB_UInt16 point, OB_F26Dot6 dx, OB_F26Dot6 dy, bool touch) {
  TT_Point_Zone& zone = exec->zp2;
  if (exec->GS.freedom_vector.x) {
    zone.cur[point].x = ob::WrapAdd(zone.cur[point].x, dx);
    if (touch) zone.tags[point] |= TT_TAG_TOUCHED_X;
  }
  if (exec->GS.freedom_vector.y) {
    zone.cur[point].y = ob::WrapAdd(zone.cur[point].y, dy);
    if (touch) zone.tags[point] |= TT_TAG_TOUCHED_Y;
  }
}

// The args array holds the operands on entry and receives results in place, starting at args[0].
// Instructions that change a vector finish with UpdateFunctions, while a bad reference leaves the
// vectors untouched.
void RunStateInstruction(TT_ExecContext exec, OB_Int32* args) {
  TT_Hint_State& gs = exec->GS;
  OB_Byte op = exec->opcode;
  switch (op) {
    case 0x00:
    case 0x01:  // SVTCA[a]
      SetAxisVectors(exec, true, true);
      break;
    case 0x02:
    case 0x03:  // SPVTCA[a]
      SetAxisVectors(exec, true, false);
      break;
    case 0x04:
    case 0x05:  // SFVTCA[a]
      SetAxisVectors(exec, false, true);
      break;
    case 0x06:
    case 0x07:  // SPVTL[a]
      if (!SetLineVector(exec, args, &gs.projection_vector)) break;
      gs.dual_vector = gs.projection_vector;
      UpdateFunctions(exec);
      break;
    case 0x08:
    case 0x09:  // SFVTL[a]
      if (SetLineVector(exec, args, &gs.freedom_vector)) UpdateFunctions(exec);
      break;
    case 0x0A:  // SPVFS
      // Only the low 16 bits count, read as signed 2.14: a stack value of 0xC000 becomes -0x4000,
      // or -1.0.
      Normalize(static_cast<OB_Int16>(args[0]), static_cast<OB_Int16>(args[1]),
                &gs.projection_vector);
      gs.dual_vector = gs.projection_vector;
      UpdateFunctions(exec);
      break;
    case 0x0B:  // SFVFS
      Normalize(static_cast<OB_Int16>(args[0]), static_cast<OB_Int16>(args[1]), &gs.freedom_vector);
      UpdateFunctions(exec);
      break;
    case 0x0C:  // GPV
      args[0] = gs.projection_vector.x;
      args[1] = gs.projection_vector.y;
      break;
    case 0x0D:  // GFV
      args[0] = gs.freedom_vector.x;
      args[1] = gs.freedom_vector.y;
      break;
    case 0x0E:  // SFVTPV
      gs.freedom_vector = gs.projection_vector;
      UpdateFunctions(exec);
      break;
    case 0x86:
    case 0x87: {  // SDPVTL[a]
      OB_Vector original, current;
      bool perpendicular = op & 1;
      if (!LineDirection(exec, args, true, perpendicular, &original)) break;
      // The result needs no check, because the same indices have just passed the same bounds test
      // for the original outline.
      LineDirection(exec, args, false, perpendicular, &current);
      Normalize(original.x, original.y, &gs.dual_vector);
      Normalize(current.x, current.y, &gs.projection_vector);
      UpdateFunctions(exec);
      break;
    }
    case 0x10:
      gs.rp0 = static_cast<OB_UInt16>(args[0]);
      break;  // SRP0
    case 0x11:
      gs.rp1 = static_cast<OB_UInt16>(args[0]);
      break;  // SRP1
    case 0x12:
      gs.rp2 = static_cast<OB_UInt16>(args[0]);
      break;  // SRP2
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:  // SZP0, SZP1, SZP2, SZPS
      SetZonePointer(exec, op - 0x13, args[0]);
      break;
    case 0x17:  // SLOOP
      // A negative count raises an error and keeps the old loop value; zero is accepted.
      if (args[0] < 0)
        exec->error = OB_Err_Bad_Argument;
      else
        gs.loop = args[0];
      break;
    case 0x18:
      SetRoundState(exec, TT_ROUND_TO_GRID);
      break;  // RTG
    case 0x19:
      SetRoundState(exec, TT_ROUND_TO_HALF_GRID);
      break;  // RTHG
    case 0x3D:
      SetRoundState(exec, TT_ROUND_TO_DOUBLE_GRID);
      break;  // RTDG
    case 0x7D:
      SetRoundState(exec, TT_ROUND_DOWN_TO_GRID);
      break;  // RDTG
    case 0x7C:
      SetRoundState(exec, TT_ROUND_UP_TO_GRID);
      break;  // RUTG
    case 0x7A:
      SetRoundState(exec, TT_ROUND_OFF);
      break;    // ROFF
    case 0x76:  // SROUND
      SetSuperRound(exec, 0x4000, args[0]);
      SetRoundState(exec, TT_ROUND_SUPER);
      break;
    case 0x77:  // S45ROUND
      // 0x2D41 is 0x4000 divided by the square root of 2, a grid period of about 45 units for
      // 45-degree lines.
      SetSuperRound(exec, 0x2D41, args[0]);
      SetRoundState(exec, TT_ROUND_SUPER_45);
      break;
    case 0x1A:
      gs.minimum_distance = args[0];
      break;  // SMD
    case 0x1D:
      gs.control_value_cutin = args[0];
      break;  // SCVTCI
    case 0x1E:
      gs.single_width_cutin = args[0];
      break;  // SSWCI
    case 0x1F:
      gs.single_width_value = args[0] >> 10;
      break;  // SSW
    case 0x4D:
      gs.auto_flip = 1;
      break;  // FLIPON
    case 0x4E:
      gs.auto_flip = 0;
      break;  // FLIPOFF
    case 0x5E:
      gs.delta_base = static_cast<OB_Int16>(args[0]);
      break;  // SDB
    case 0x5F:
      gs.delta_shift = static_cast<OB_Int16>(args[0]);
      break;  // SDS
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:  // ROUND[ab]
      // The low two opcode bits pick the compensation entry.
      args[0] = exec->func_round(exec, args[0], exec->tt_metrics.compensations[op & 3]);
      break;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:  // NROUND[ab]
      args[0] = RoundOff(exec, args[0], exec->tt_metrics.compensations[op & 3]);
      break;
    case 0x56:
    case 0x57: {  // ODD, EVEN
      // Keeps the rounded value modulo two pixels, so 64 means an odd pixel count and 0 an even
      // one. With grid rounding, 70 becomes 64 (odd) and 130 becomes 128 (even). The mask also
      // works for negatives: -64 & 127 is 64. Under half-grid rounding neither test holds.
      OB_Int32 v = exec->func_round(exec, args[0], 0) & 127;
      args[0] = op == 0x56 ? v == 64 : v == 0;
      break;
    }
    case 0x4B:
    case 0x4C:  // MPPEM, MPS
      args[0] = CurrentPpem(exec);
      break;
    case 0x85:  // SCANCTRL
      ScanControl(exec, args[0]);
      break;
    case 0x8D:  // SCANTYPE
      // Negative types are ignored without an error.
      if (args[0] >= 0) gs.scan_type = args[0];
      break;
    case 0x8E: {  // INSTCTRL
      OB_Int32 selector = args[1], value = args[0];
      if (selector != TT_INSTCTRL_SKIP_GLYPH_PROGRAMS && selector != TT_INSTCTRL_DEFAULT_STATE) {
        BadReference(exec);
        break;
      }
      // The selector doubles as the bit mask, so one flag changes and the other is kept. Any
      // nonzero value sets it.
      gs.instruct_control =
          static_cast<OB_Byte>((gs.instruct_control & ~selector) | (value != 0 ? selector : 0));
      break;
    }
    case 0x88:  // GETINFO
      args[0] = GetInfo(exec, args[0]);
      break;
    default:  // SANGW, AA: the argument is dropped
      break;
  }
}

}  // namespace tt

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
