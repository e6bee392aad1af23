// Mono scan converter: the outline is cut into y-monotonic profiles that hold the
// x of every scanline they cross (scanlines pass through pixel centres); a sweep
// fills each row between ascending and descending profiles, with drop-out control
// for features thinner than a pixel and an optional horizontal pass. Profiles and
// the sorted list of y breaks share the render pool; a band that does not fit is
// halved.
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/memory.h"
#include "engine/outline_internal.h"
#include "engine/wide_integer.h"
#include "raster/raster_internal.h"

using ob::raster::Vec;

namespace {

using Long = OB_Int64;

constexpr Long kProfileCells = 13;  // header of a profile in the pool
constexpr int kMaxBandDepth = 8;
constexpr int kMaxStackedBands = 7;  // a band is split only while fewer are stacked
constexpr int kArcDepth = 64;        // curve splits kept on the arc stack

// Header fields of a profile, as cell offsets from its start.
enum : int {
  kX = 0,       // current x during the sweep
  kLink = 1,    // next profile in a list (-1: none)
  kOffset = 2,  // cell of the next x value to read
  kFlags = 3,   // drop-out mode (ob::kDropoutModeMask), kFlowUp, overshoots
  kHeight = 4,  // scanlines left
  kStart = 5,   // first scanline (row)
  kCount = 6,   // rows to wait before activation; 1 marks a pending drop-out
  kNext = 7,    // next profile of the same contour
};
enum : OB_Int32 { kFlowUp = 0x8, kOvershootTop = 0x10, kOvershootBottom = 0x20 };
enum State { kUnknown = 0, kAscending = 1, kDescending = 2 };

// x values are stored in 32-bit cells: crossings far outside any bitmap are
// clamped, which keeps their order.
constexpr Long kXLimit = Long{1} << 30;

#ifndef __SIZEOF_INT128__
inline OB_UInt64 Magnitude(Long v) {
  return v < 0 ? 0 - static_cast<OB_UInt64>(v) : static_cast<OB_UInt64>(v);
}
#endif

inline OB_Int32 ClampX(Long x) {
  if (x > kXLimit) x = kXLimit;
  if (x < -kXLimit) x = -kXLimit;
  return static_cast<OB_Int32>(x);
}

inline Long MulDivRound(Long a, Long b, Long c) {  // a * b / c rounded, c > 0
  constexpr Long kSmall = Long{1} << 31;
  if (a > -kSmall && a < kSmall && b > -kSmall && b < kSmall) {
    Long p = a * b;  // fits: both factors below 2^31
    const bool neg = p < 0;
    if (neg) p = -p;
    const Long q = (p + c / 2) / c;
    return neg ? -q : q;
  }
#ifdef __SIZEOF_INT128__
  __int128 p = static_cast<__int128>(a) * b;
  const bool neg = p < 0;
  if (neg) p = -p;
  const __int128 q = (p + c / 2) / c;
  return static_cast<Long>(neg ? -q : q);
#else
  const bool neg = (a < 0) != (b < 0);
  ob::WideUnsigned p = ob::WideMul(Magnitude(a), Magnitude(b));
  p = ob::WideAdd(p, static_cast<OB_UInt64>(c / 2));
  const OB_UInt64 q = ob::WideDiv(p, static_cast<OB_UInt64>(c), nullptr);
  return neg ? -static_cast<Long>(q) : static_cast<Long>(q);
#endif
}

struct Mono {
  // precision
  int bits;
  Long precision, half, step, jitter;
  int shift;

  // pool
  OB_Int32* pool;
  Long pool_cells;
  Long top;        // first free cell of the profile area
  Long max_buff;   // limit of the profile area; y breaks live above it
  Long num_turns;  // y breaks, ascending, at pool[pool_cells - 1 - i]

  // band in precision units
  Long min_y, max_y;

  // profiles
  Long first_profile;  // -1 until a profile is opened
  Long cur_profile;
  Long contour_first;  // first profile of the current contour, -1 if none
  Long last_closed;    // last profile of the current contour that holds x values
  int num_profiles;
  State state;
  bool fresh, joint;
  Long last_x, last_y;

  Vec arcs[kArcDepth * 3 + 4];
  int arc;                                   // index of the arc being worked on
  OB_Int32 narrow[(kArcDepth * 3 + 4) * 2];  // the arc stack in 32 bits (narrow conics)

  OB_Int32 dropout_mode;  // ob::DropoutMode
  OB_Int32 initial_mode;
  bool flipped;  // horizontal pass: x and y exchanged

  OB_Outline outline;
  OB_Bitmap target;
  OB_Byte* row;  // target row of the current scanline (vertical pass)

  OB_Int32& P(Long profile, int field) { return pool[profile + field]; }

  Long Floor(Long v) const { return v & -precision; }
  Long Ceiling(Long v) const { return (v + precision - 1) & -precision; }
  Long Trunc(Long v) const { return v >> bits; }
  Long Frac(Long v) const { return v & (precision - 1); }
  bool TopOvershoot(Long y) const { return y - Floor(y) >= half; }
  bool BottomOvershoot(Long y) const { return Ceiling(y) - y >= half; }

  void Push(Long x) { pool[top++] = ClampX(x); }
};

// ---- profiles ------------------------------------------------------------------

OB_Error NewProfile(Mono& m, State state, bool overshoot) {
  if (m.first_profile < 0) {
    m.cur_profile = m.top;
    m.first_profile = m.cur_profile;
    m.top += kProfileCells;
  }
  if (m.top >= m.max_buff) return OB_Err_Raster_Overflow;
  Long p = m.cur_profile;
  OB_Int32 flags = m.dropout_mode;
  if (state == kAscending) {
    flags |= kFlowUp;
    if (overshoot) flags |= kOvershootBottom;
  } else if (overshoot) {
    flags |= kOvershootTop;
  }
  m.P(p, kFlags) = flags;
  m.P(p, kStart) = 0;
  m.P(p, kHeight) = 0;
  m.P(p, kOffset) = static_cast<OB_Int32>(m.top);
  m.P(p, kLink) = -1;
  m.P(p, kNext) = -1;
  if (m.contour_first < 0) m.contour_first = p;
  m.state = state;
  m.fresh = true;
  m.joint = false;
  return 0;
}

// Closes the current profile; an empty one is kept for reuse.
OB_Error EndProfile(Mono& m, bool overshoot) {
  Long p = m.cur_profile;
  Long h = m.top - m.P(p, kOffset);
  if (h < 0) return OB_Err_Raster_Negative_Height;
  if (h > 0) {
    m.P(p, kHeight) = static_cast<OB_Int32>(h);
    if (overshoot) m.P(p, kFlags) |= (m.P(p, kFlags) & kFlowUp) ? kOvershootTop : kOvershootBottom;
    Long fresh = m.top;
    m.top += kProfileCells;
    if (m.top >= m.max_buff) return OB_Err_Raster_Overflow;
    m.P(fresh, kHeight) = 0;
    m.P(fresh, kOffset) = static_cast<OB_Int32>(m.top);
    m.P(p, kNext) = static_cast<OB_Int32>(fresh);
    m.last_closed = p;
    m.cur_profile = fresh;
    m.num_profiles++;
  }
  if (m.top >= m.max_buff) return OB_Err_Raster_Overflow;
  m.joint = false;
  return 0;
}

// Adds a y break to the sorted list at the pool's end.
OB_Error InsertTurn(Mono& m, Long y) {
  OB_Int32* turns = m.pool + m.pool_cells - 1;  // turns[-i] is break i
  Long n = m.num_turns;
  Long i = 0;
  while (i < n && turns[-i] < y) i++;
  if (i < n && turns[-i] == y) return 0;
  if (--m.max_buff <= m.top) return OB_Err_Raster_Overflow;
  for (Long k = n; k > i; k--) turns[-k] = turns[-(k - 1)];
  turns[-i] = static_cast<OB_Int32>(y);
  m.num_turns++;
  return 0;
}

// Breaks gathered before they are sorted into the pool at once; a band with more
// inserts them one by one.
constexpr int kBatchedTurns = 256;
constexpr Long kTurnRows = 1024;

// Sorts the gathered breaks, drops repeats and stores them as InsertTurn would
// have, one by one: the pool's limit moves down by one per distinct break, and
// the band overflows when that limit reaches the profiles.
OB_Error StoreTurns(Mono& m, OB_Int32* y, int count) {
  // Breaks lie on the band's rows and the one above; a band of up to
  // kTurnRows rows sorts them as bits over its rows.
  const Long lo = m.Trunc(m.min_y);
  const Long span = m.Trunc(m.max_y) - lo + 2;
  bool in_rows = span > 0 && span <= kTurnRows;
  for (int i = 0; i < count && in_rows; i++) in_rows = y[i] >= lo && y[i] - lo < span;
  if (in_rows) {
    OB_UInt64 rows[kTurnRows / 64];
    const int words = static_cast<int>((span + 63) / 64);
    for (int w = 0; w < words; w++) rows[w] = 0;
    for (int i = 0; i < count; i++) {
      const Long r = y[i] - lo;
      rows[r >> 6] |= OB_UInt64{1} << (r & 63);
    }
    int distinct = 0;
    for (int w = 0; w < words; w++) distinct += __builtin_popcountll(rows[w]);
    if (m.max_buff - distinct <= m.top) return OB_Err_Raster_Overflow;
    m.max_buff -= distinct;
    OB_Int32* turns = m.pool + m.pool_cells - 1;
    int i = 0;
    for (int w = 0; w < words; w++)
      for (OB_UInt64 bits = rows[w]; bits; bits &= bits - 1)
        turns[-(i++)] = static_cast<OB_Int32>(lo + w * 64 + __builtin_ctzll(bits));
    m.num_turns = distinct;
    return 0;
  }
  for (int i = 1; i < count; i++) {
    const OB_Int32 v = y[i];
    int k = i;
    for (; k > 0 && y[k - 1] > v; k--) y[k] = y[k - 1];
    y[k] = v;
  }
  int distinct = 0;
  for (int i = 0; i < count; i++)
    if (distinct == 0 || y[distinct - 1] != y[i]) y[distinct++] = y[i];
  if (m.max_buff - distinct <= m.top) return OB_Err_Raster_Overflow;
  m.max_buff -= distinct;
  OB_Int32* turns = m.pool + m.pool_cells - 1;
  for (int i = 0; i < distinct; i++) turns[-i] = y[i];
  m.num_turns = distinct;
  return 0;
}

// Links the profiles into one list and records their first row and the row after
// their last as y breaks. A descending profile gets its lowest row as start and is
// read backwards from its last x value.
OB_Error LinkProfiles(Mono& m) {
  int n = m.num_profiles;
  Long p = m.first_profile;
  if (n < 2 || p < 0) {
    m.first_profile = -1;
    return 0;
  }
  if (n <= kBatchedTurns / 2) {
    OB_Int32 y[kBatchedTurns];
    int count = 0;
    for (int left = n; left > 0; left--) {
      const Long height = m.P(p, kHeight);
      const Long next = m.P(p, kOffset) + height;
      m.P(p, kLink) = left > 1 ? static_cast<OB_Int32>(next) : -1;
      Long bottom;
      if (m.P(p, kFlags) & kFlowUp) {
        bottom = m.P(p, kStart);
      } else {
        bottom = m.P(p, kStart) - height + 1;
        m.P(p, kStart) = static_cast<OB_Int32>(bottom);
        m.P(p, kOffset) += static_cast<OB_Int32>(height - 1);
      }
      y[count++] = static_cast<OB_Int32>(bottom);
      y[count++] = static_cast<OB_Int32>(bottom + height);
      p = next;
    }
    return StoreTurns(m, y, count);
  }
  while (n > 0) {
    Long height = m.P(p, kHeight);
    Long next = m.P(p, kOffset) + height;
    m.P(p, kLink) = n > 1 ? static_cast<OB_Int32>(next) : -1;
    Long bottom, top;
    if (m.P(p, kFlags) & kFlowUp) {
      bottom = m.P(p, kStart);
      top = bottom + height - 1;
    } else {
      top = m.P(p, kStart);
      bottom = top - height + 1;
      m.P(p, kStart) = static_cast<OB_Int32>(bottom);
      m.P(p, kOffset) += static_cast<OB_Int32>(height - 1);
    }
    OB_Error error = InsertTurn(m, bottom);
    if (!error) error = InsertTurn(m, top + 1);
    if (error) return error;
    p = next;
    n--;
  }
  return 0;
}

// ---- edges ---------------------------------------------------------------------

// Crossings of a rising edge with the scanlines of [miny, maxy]. The crossings
// step from the edge's first scanline with the remainder carried; an edge that
// starts below the band skips ahead in closed form, so that every band sees the
// same x values.
OB_Error EdgeRising(Mono& m, Long x1, Long y1, Long x2, Long y2, Long miny, Long maxy) {
  Long dx = x2 - x1, dy = y2 - y1;
  if (dy <= 0 || y2 < miny || y1 > maxy) return 0;
  Long e1 = m.Trunc(y1), f1 = m.Frac(y1);
  Long e2, f2;
  if (y2 > maxy) {
    e2 = m.Trunc(maxy);
    f2 = 0;
  } else {
    e2 = m.Trunc(y2);
    f2 = m.Frac(y2);
  }
  if (f1 > 0) {
    if (e1 == e2) return 0;
    x1 += MulDivRound(dx, m.precision - f1, dy);
    e1++;
  } else if (m.joint && y1 >= miny) {
    m.top--;  // the shared point is written by this edge
  }
  Long ix, rx, carry;
  // Scaled points stay below 2^38 in magnitude, so precision * dx fits in 64 bits.
  const Long pdx = m.precision * dx;
  if (dx > 0) {
    ix = pdx / dy;
    rx = pdx % dy;
    carry = 1;
  } else {
    ix = -(-pdx / dy);
    rx = -pdx % dy;
    carry = -1;
  }
  Long ax = -dy;
  const Long band_first = m.Trunc(miny);
  if (e1 < band_first) {
    const Long k = band_first - e1;
#ifdef __SIZEOF_INT128__
    __int128 r = static_cast<__int128>(k) * rx;
    x1 += static_cast<Long>(static_cast<__int128>(k) * ix + carry * (r / dy));
    ax += static_cast<Long>(r % dy);
#else
    // k and rx are not negative and rx < dy: the quotient fits, and k * ix is
    // the x travel over k rows, which stays inside the 64-bit coordinates.
    OB_UInt64 rem = 0;
    const OB_UInt64 q =
        ob::WideDiv(ob::WideMul(static_cast<OB_UInt64>(k), static_cast<OB_UInt64>(rx)),
                    static_cast<OB_UInt64>(dy), &rem);
    x1 += static_cast<Long>(static_cast<OB_UInt64>(k) * static_cast<OB_UInt64>(ix) +
                            static_cast<OB_UInt64>(carry) * q);
    ax += static_cast<Long>(rem);
#endif
    e1 = band_first;
  }
  m.joint = f2 == 0;
  if (m.fresh) {
    m.P(m.cur_profile, kStart) = static_cast<OB_Int32>(e1);
    m.fresh = false;
  }
  Long size = e2 - e1 + 1;
  if (size <= 0) return 0;
  if (m.top + size >= m.max_buff) return OB_Err_Raster_Overflow;
  while (size-- > 0) {
    m.Push(x1);
    x1 += ix;
    ax += rx;
    if (ax >= 0) {
      ax -= dy;
      x1 += carry;
    }
  }
  return 0;
}

// A falling edge is a rising edge of the y-negated plane.
OB_Error EdgeFalling(Mono& m, Long x1, Long y1, Long x2, Long y2, Long miny, Long maxy) {
  bool fresh = m.fresh;
  OB_Error error = EdgeRising(m, x1, -y1, x2, -y2, -maxy, -miny);
  if (fresh && !m.fresh) m.P(m.cur_profile, kStart) = -m.P(m.cur_profile, kStart);
  return error;
}

// Switches profiles when the direction changes at the pen.
OB_Error Direction(Mono& m, State to, bool open_overshoot, bool close_overshoot) {
  if (m.state == to) return 0;
  OB_Error error = 0;
  if (m.state != kUnknown) error = EndProfile(m, close_overshoot);
  if (!error) error = NewProfile(m, to, open_overshoot);
  return error;
}

OB_Error PathLine(Mono& m, Long x, Long y) {
  OB_Error error = 0;
  if (y > m.last_y) {
    bool o = m.state == kAscending ? false : m.BottomOvershoot(m.last_y);
    error = Direction(m, kAscending, o, o);
  } else if (y < m.last_y) {
    bool o = m.state == kDescending ? false : m.TopOvershoot(m.last_y);
    error = Direction(m, kDescending, o, o);
  }
  if (error) return error;
  if (m.state == kAscending)
    error = EdgeRising(m, m.last_x, m.last_y, x, y, m.min_y, m.max_y);
  else if (m.state == kDescending)
    error = EdgeFalling(m, m.last_x, m.last_y, x, y, m.min_y, m.max_y);
  if (error) return error;
  m.last_x = x;
  m.last_y = y;
  return 0;
}

// ---- curves --------------------------------------------------------------------

// Splits the arc at m.arc (degree 2: end, control, start) in two at t = 1/2;
// the first half lands on top.
#if defined(__SSE2__)
// (a + b) / 2 of both coordinates, rounded toward zero as the scalar division.
inline __m128i HalfSum(__m128i a, __m128i b) {
  const __m128i sign = _mm_set1_epi64x(static_cast<long long>(OB_UInt64{1} << 63));
  __m128i t = _mm_add_epi64(a, b);
  t = _mm_add_epi64(t, _mm_srli_epi64(t, 63));
  return _mm_or_si128(_mm_srli_epi64(t, 1), _mm_and_si128(t, sign));
}
#endif

void SplitConic(Vec* base) {
#if defined(__SSE2__)
  __m128i* v = reinterpret_cast<__m128i*>(base);
  const __m128i end = _mm_loadu_si128(v), control = _mm_loadu_si128(v + 1);
  const __m128i start = _mm_loadu_si128(v + 2);
  _mm_storeu_si128(v + 4, start);
  const __m128i a = HalfSum(start, control), c = HalfSum(end, control);
  _mm_storeu_si128(v + 3, a);
  _mm_storeu_si128(v + 1, c);
  _mm_storeu_si128(v + 2, HalfSum(a, c));
#else
  base[4] = base[2];
  for (int k = 0; k < 2; k++) {
    Long* b = k == 0 ? &base[0].x : &base[0].y;  // coordinate of point i at b[2 i]
    Long c = b[2];
    Long a = b[6] = (b[4] + c) / 2;
    c = b[2] = (b[0] + c) / 2;
    b[4] = (a + c) / 2;
  }
#endif
}

inline Long Half(Long a, Long b) { return (a + b + 1) >> 1; }

void SplitCubic(Vec* base) {
  base[6] = base[3];
  for (int k = 0; k < 2; k++) {
    Long* b = k == 0 ? &base[0].x : &base[0].y;
    Long c1 = b[2], c2 = b[4];
    Long a = b[10] = Half(b[6], c2);
    b[2] = Half(b[0], c1);
    Long mid = Half(c1, c2);
    b[8] = a = Half(a, mid);
    b[4] = Half(b[2], mid);
    b[6] = Half(a, b[4]);
  }
}

// Splits the rising arc on top of the stack until each piece that holds a
// scanline is shorter than a step, and writes the crossings of the scanlines
// e, e + precision, ... up to e2 (room for them is checked by the caller).
// A lower half that ends below e holds no scanline: it is dropped as soon as it
// is made instead of being pushed and popped (the same pieces are visited).
template <int degree>
void SubdivideRising(Mono& m, Long e, Long e2) {
  const Long precision = m.precision, step = m.step;
  const int base = m.arc;
  int cur = m.arc;
  constexpr int limit = static_cast<int>(sizeof(m.arcs) / sizeof(m.arcs[0])) - 2 * degree - 1;
  Long top = m.top;
  bool joint;
  do {
    joint = false;
    Vec* a = m.arcs + cur;
    const Long y2 = a[0].y;
    if (y2 > e) {
      const Long y1 = a[degree].y;
      if (y2 - y1 >= step && cur + degree <= limit) {
        if (degree == 2)
          SplitConic(a);
        else
          SplitCubic(a);
        if (a[degree].y >= e) cur += degree;
      } else {
        m.pool[top++] = ClampX(a[degree].x + MulDivRound(a[0].x - a[degree].x, e - y1, y2 - y1));
        cur -= degree;
        e += precision;
      }
    } else {
      if (y2 == e) {
        joint = true;
        m.pool[top++] = ClampX(a[0].x);
        e += precision;
      }
      cur -= degree;
    }
  } while (cur >= base && e <= e2);
  m.top = top;
  m.joint = joint;
}

// Coordinates below this magnitude halve and sum in 32 bits.
constexpr Long kNarrowLimit = Long{1} << 30;

// (a + b) / 2 rounded toward zero, as the 64-bit halving, in 32-bit lanes.
#if defined(__SSE2__)
inline __m128i HalfSum32(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi32(a, b);
  t = _mm_add_epi32(t, _mm_srli_epi32(t, 31));
  return _mm_srai_epi32(t, 1);
}
#endif

// SubdivideRising<2> on 32-bit points (x, y at p[2 i], p[2 i + 1] for point i
// of the stack), for arcs whose coordinates are all below kNarrowLimit: every
// split point lies between its arc's points, so the halvings give the 64-bit
// values and the pieces, decisions and crossings are the same.
void SubdivideConicNarrow(Mono& m, Long e, Long e2) {
  const Long precision = m.precision, step = m.step;
  const int base = m.arc;
  int cur = m.arc;
  constexpr int limit = static_cast<int>(sizeof(m.arcs) / sizeof(m.arcs[0])) - 5;
  OB_Int32* stack = m.narrow;
  for (int i = 0; i < 3; i++) {
    stack[2 * (base + i)] = static_cast<OB_Int32>(m.arcs[base + i].x);
    stack[2 * (base + i) + 1] = static_cast<OB_Int32>(m.arcs[base + i].y);
  }
  Long top = m.top;
  bool joint;
  do {
    joint = false;
    OB_Int32* a = stack + 2 * cur;  // end, control, start
    const Long y2 = a[1];
    if (y2 > e) {
      const Long y1 = a[5];
      if (y2 - y1 >= step && cur + 2 <= limit) {
#if defined(__SSE2__)
        const __m128i end_control = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i start = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4));
        const __m128i control = _mm_shuffle_epi32(end_control, _MM_SHUFFLE(3, 2, 3, 2));
        // [c, a]: the halves' controls, then the middle point twice.
        const __m128i halves = HalfSum32(_mm_unpacklo_epi64(end_control, start), control);
        const __m128i middle =
            HalfSum32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a + 2), halves);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a + 4), middle);
        const Long middle_y = a[5];
        if (middle_y >= e) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(a + 6), _mm_unpackhi_epi64(halves, halves));
          _mm_storel_epi64(reinterpret_cast<__m128i*>(a + 8), start);
          cur += 2;
        }
#else
        const OB_Int32 sx = a[4], sy = a[5];
        const OB_Int32 ax = (sx + a[2]) / 2, ay = (sy + a[3]) / 2;
        const OB_Int32 cx = (a[0] + a[2]) / 2, cy = (a[1] + a[3]) / 2;
        a[2] = cx;
        a[3] = cy;
        a[4] = (ax + cx) / 2;
        a[5] = (ay + cy) / 2;
        if (a[5] >= e) {
          a[6] = ax;
          a[7] = ay;
          a[8] = sx;
          a[9] = sy;
          cur += 2;
        }
#endif
      } else {
        const Long x1 = a[4];
        m.pool[top++] = ClampX(x1 + MulDivRound(a[0] - x1, e - y1, y2 - y1));
        cur -= 2;
        e += precision;
      }
    } else {
      if (y2 == e) {
        joint = true;
        m.pool[top++] = a[0];
        e += precision;
      }
      cur -= 2;
    }
  } while (cur >= base && e <= e2);
  m.top = top;
  m.joint = joint;
}

inline bool Narrow(const Vec* arc, int n) {
  for (int i = 0; i < n; i++)
    if (arc[i].x <= -kNarrowLimit || arc[i].x >= kNarrowLimit || arc[i].y <= -kNarrowLimit ||
        arc[i].y >= kNarrowLimit)
      return false;
  return true;
}

// Writes the crossings of the monotonic rising arc on top of the stack.
OB_Error CurveRising(Mono& m, int degree, Long miny, Long maxy) {
  Vec* arc = m.arcs + m.arc;
  Long y1 = arc[degree].y, y2 = arc[0].y;
  if (y2 < miny || y1 > maxy) return 0;
  Long e2 = m.Floor(y2);
  if (e2 > maxy) e2 = maxy;
  Long e0 = miny, e;
  if (y1 < miny) {
    e = miny;
  } else {
    e = m.Ceiling(y1);
    e0 = e;
    if (m.Frac(y1) == 0) {
      if (m.joint) {
        m.top--;
        m.joint = false;
      }
      if (m.top + 1 >= m.max_buff) return OB_Err_Raster_Overflow;
      m.Push(arc[degree].x);
      e += m.precision;
    }
  }
  if (m.fresh) {
    m.P(m.cur_profile, kStart) = static_cast<OB_Int32>(m.Trunc(e0));
    m.fresh = false;
  }
  if (e2 < e) return 0;
  if (m.top + m.Trunc(e2 - e) + 1 >= m.max_buff) return OB_Err_Raster_Overflow;
  if (degree == 2 && Narrow(arc, 3))
    SubdivideConicNarrow(m, e, e2);
  else if (degree == 2)
    SubdivideRising<2>(m, e, e2);
  else
    SubdivideRising<3>(m, e, e2);
  return 0;
}

OB_Error CurveFalling(Mono& m, int degree, Long miny, Long maxy) {
  Vec* arc = m.arcs + m.arc;
  for (int i = 0; i <= degree; i++) arc[i].y = -arc[i].y;
  bool fresh = m.fresh;
  OB_Error error = CurveRising(m, degree, -maxy, -miny);
  if (fresh && !m.fresh) m.P(m.cur_profile, kStart) = -m.P(m.cur_profile, kStart);
  arc[0].y = -arc[0].y;
  return error;
}

// Cuts the arc into y-monotonic pieces and writes each as its direction asks.
OB_Error PathCurve(Mono& m, int degree) {
  const Vec end = m.arcs[0];
  m.arc = 0;
  const int limit = static_cast<int>(sizeof(m.arcs) / sizeof(m.arcs[0])) - 2 * degree - 1;
  do {
    Vec* a = m.arcs + m.arc;
    Long y1 = a[degree].y, y3 = a[0].y;
    Long ymin = y1 <= y3 ? y1 : y3, ymax = y1 <= y3 ? y3 : y1;
    bool outside = false;
    for (int i = 1; i < degree; i++) outside |= a[i].y < ymin || a[i].y > ymax;
    if (outside && m.arc + degree <= limit) {
      if (degree == 2)
        SplitConic(a);
      else
        SplitCubic(a);
      m.arc += degree;
    } else if (y1 == y3) {
      m.arc -= degree;  // flat
    } else {
      State s = y1 < y3 ? kAscending : kDescending;
      if (m.state != s) {
        bool o = s == kAscending ? m.BottomOvershoot(y1) : m.TopOvershoot(y1);
        OB_Error error = Direction(m, s, o, o);
        if (error) return error;
      }
      OB_Error error = s == kAscending ? CurveRising(m, degree, m.min_y, m.max_y)
                                       : CurveFalling(m, degree, m.min_y, m.max_y);
      if (error) return error;
      m.arc -= degree;
    }
  } while (m.arc >= 0);
  m.last_x = end.x;
  m.last_y = end.y;
  return 0;
}

// ---- outline walk -------------------------------------------------------------

struct Sink {
  Mono& m;
  Vec Map(Vec p) const { return m.flipped ? Vec{p.y, p.x} : p; }
  int BeginContour(OB_Byte first_tag) {
    if (first_tag & ob::kTagHasDropoutMode) m.dropout_mode = first_tag >> ob::kTagDropoutModeShift;
    return 0;
  }
  int MoveTo(Vec p) {
    p = Map(p);
    m.last_x = p.x;
    m.last_y = p.y;
    return 0;
  }
  int LineTo(Vec p) {
    p = Map(p);
    return PathLine(m, p.x, p.y);
  }
  int ConicTo(Vec c, Vec p) {
    m.arcs[0] = Map(p);
    m.arcs[1] = Map(c);
    m.arcs[2] = Vec{m.last_x, m.last_y};
    return PathCurve(m, 2);
  }
  int CubicTo(Vec c1, Vec c2, Vec p) {
    m.arcs[0] = Map(p);
    m.arcs[1] = Map(c2);
    m.arcs[2] = Map(c1);
    m.arcs[3] = Vec{m.last_x, m.last_y};
    return PathCurve(m, 3);
  }
};

// Converts the outline into profiles for the band [min_y, max_y] (precision
// units); the walk's own errors come back as they are.
OB_Error OutlineToProfiles(Mono& m) {
  m.first_profile = -1;
  m.num_profiles = 0;
  m.joint = false;
  m.fresh = false;
  m.top = 0;
  m.max_buff = m.pool_cells - kProfileCells;
  m.num_turns = 0;
  m.cur_profile = m.top;
  m.P(m.cur_profile, kOffset) = static_cast<OB_Int32>(m.top);
  m.dropout_mode = m.initial_mode;

  // One contour at a time, so that its end can be joined to its first profile.
  const OB_Outline whole = m.outline;
  OB_Int32 first = 0;
  for (OB_Int32 n = 0; n < whole.n_contours; n++) {
    OB_Int32 last = whole.contours[n];
    OB_Outline one = whole;
    one.n_contours = 1;
    one.n_points = static_cast<OB_Int16>(last - first + 1);
    one.points = whole.points + first;
    one.tags = whole.tags + first;
    OB_Int16 end = static_cast<OB_Int16>(last - first);
    one.contours = &end;
    m.state = kUnknown;
    m.contour_first = -1;
    m.last_closed = -1;
    Sink sink{m};
    int error = ob::raster::WalkOutline(one, m.shift, m.half, sink);
    if (error) return error;
    first = last + 1;

    // The contour's last and first profiles meet on a scanline: the first has it.
    const Long cur = m.cur_profile;
    if (m.state != kUnknown && m.Frac(m.last_y) == 0 && m.last_y >= m.min_y &&
        m.last_y <= m.max_y && m.contour_first >= 0 && m.contour_first != cur &&
        m.top > m.P(cur, kOffset) &&
        (m.P(m.contour_first, kFlags) & kFlowUp) == (m.P(cur, kFlags) & kFlowUp))
      m.top--;
    if (m.state != kUnknown) {
      bool o = m.state == kAscending ? m.TopOvershoot(m.last_y) : m.BottomOvershoot(m.last_y);
      OB_Error e = EndProfile(m, o);
      if (e) return e;
    }
    if (m.contour_first >= 0 && m.last_closed >= 0)
      m.P(m.last_closed, kNext) = static_cast<OB_Int32>(m.contour_first);
  }
  OB_Error error = LinkProfiles(m);
  if (error) return error;
  // A profile area that ends at its limit is treated as any other overflow.
  return m.top < m.max_buff ? 0 : OB_Err_Raster_Overflow;
}

// ---- sweep callbacks -------------------------------------------------------------

void RowsBegin(Mono& m, Long min) { m.row = ob::raster::BitmapRow(m.target, min); }
void RowNext(Mono& m) { m.row -= m.target.pitch; }

void RowFill(Mono& m, Long, Long x1, Long x2) {
  Long e1 = m.Trunc(m.Ceiling(x1));
  Long e2 = x2 - x1 - m.precision <= m.jitter ? e1 : m.Trunc(m.Floor(x2));
  const Long width = m.target.width;
  if (e2 < 0 || e1 >= width) return;
  if (e1 < 0) e1 = 0;
  if (e2 >= width) e2 = width - 1;
  if (e1 > e2) return;
  OB_Byte* row = m.row;
  Long c1 = e1 >> 3, c2 = e2 >> 3;
  OB_Byte f1 = static_cast<OB_Byte>(0xFF >> (e1 & 7));
  OB_Byte f2 = static_cast<OB_Byte>(0xFF << (7 - (e2 & 7)));
  if (c1 == c2) {
    row[c1] |= f1 & f2;
    return;
  }
  row[c1] |= f1;
  for (Long c = c1 + 1; c < c2; c++) row[c] = 0xFF;
  row[c2] |= f2;
}

// The pixel (in precision units) that drop-out control sets for the pair
// x1 <= x2 on scanline y, and the other pixel of the two whose being set already
// cancels it; false when nothing is drawn.
bool DropoutPixel(Mono& m, Long y, Long x1, Long x2, Long left, Long right, Long* pixel,
                  Long* other, bool* has_other) {
  Long e1 = m.Ceiling(x1), e2 = m.Floor(x2);
  *pixel = e1;
  *has_other = false;
  if (e1 <= e2) return true;
  if (e1 != e2 + m.precision) return false;
  const OB_Int32 flags = m.P(left, kFlags);
  const Long centre = m.Floor((x1 + x2 - 1) / 2 + m.half);
  const OB_Int32 mode = flags & ob::kDropoutModeMask;
  switch (mode) {
    case ob::kDropoutSimple:
      *pixel = e2;
      break;
    case ob::kDropoutSmart:
      *pixel = centre;
      break;
    case ob::kDropoutSimpleNoStubs:
    case ob::kDropoutSmartNoStubs: {
      const bool wide = x2 - x1 >= m.half;
      // Stubs: the pair is the top or the bottom end of a feature.
      if (m.P(left, kNext) == right && m.P(left, kHeight) <= 0 &&
          !((flags & kOvershootTop) && wide))
        return false;
      if (m.P(right, kNext) == left && m.P(left, kStart) == y &&
          !((flags & kOvershootBottom) && wide))
        return false;
      *pixel = mode == ob::kDropoutSimpleNoStubs ? e2 : centre;
      break;
    }
    default:
      return false;
  }
  *other = *pixel == e1 ? e2 : e1;
  *has_other = true;
  return true;
}

void RowDropout(Mono& m, Long y, Long x1, Long x2, Long left, Long right) {
  Long pixel, other;
  bool has_other;
  if (!DropoutPixel(m, y, x1, x2, left, right, &pixel, &other, &has_other)) return;
  const Long width = m.target.width;
  if (has_other) {
    Long c = m.Trunc(other);
    if (c >= 0 && c < width && (m.row[c >> 3] & (0x80 >> (c & 7)))) return;
  }
  Long c = m.Trunc(pixel);
  if (c >= 0 && c < width) m.row[c >> 3] |= static_cast<OB_Byte>(0x80 >> (c & 7));
}

// Horizontal pass: the scanline y is column y of the bitmap, x runs along rows
// counted from the bottom.
inline OB_Byte* ColumnPixel(Mono& m, Long column, Long row) {
  return ob::raster::BitmapRow(m.target, row) + (column >> 3);
}

void ColumnFill(Mono& m, Long y, Long x1, Long x2) {
  if (x2 - x1 >= m.precision) return;
  Long e1 = m.Ceiling(x1), e2 = m.Floor(x2);
  if (e1 != e2) return;
  Long r = m.Trunc(e1);
  if (r < 0 || r >= m.target.rows || y < 0 || y >= m.target.width) return;
  *ColumnPixel(m, y, r) |= static_cast<OB_Byte>(0x80 >> (y & 7));
}

void ColumnDropout(Mono& m, Long y, Long x1, Long x2, Long left, Long right) {
  Long pixel, other;
  bool has_other;
  if (!DropoutPixel(m, y, x1, x2, left, right, &pixel, &other, &has_other)) return;
  if (y < 0 || y >= m.target.width) return;
  const OB_Byte bit = static_cast<OB_Byte>(0x80 >> (y & 7));
  if (has_other) {
    Long r = m.Trunc(other);
    if (r >= 0 && r < m.target.rows && (*ColumnPixel(m, y, r) & bit)) return;
  }
  Long r = m.Trunc(pixel);
  if (r >= 0 && r < m.target.rows) *ColumnPixel(m, y, r) |= bit;
}

// ---- sweep ---------------------------------------------------------------------

// Inserts a profile into a list kept sorted by current x.
void InsertSorted(Mono& m, OB_Int32* head, Long p) {
  OB_Int32* link = head;
  while (*link >= 0 && m.P(*link, kX) < m.P(p, kX)) link = &m.P(*link, kLink);
  m.P(p, kLink) = *link;
  *link = static_cast<OB_Int32>(p);
}

// Unlinks every profile without rows left, in one walk of the list.
void RemoveExhausted(Mono& m, OB_Int32* head) {
  OB_Int32* link = head;
  while (*link >= 0) {
    OB_Int32& p_link = m.P(*link, kLink);
    if (m.P(*link, kHeight) == 0)
      *link = p_link;
    else
      link = &p_link;
  }
}

// Reads every profile's x for the next scanline and re-sorts the list by x.
void Advance(Mono& m, OB_Int32* head) {
  // A list that comes out in strictly ascending x is what the sort below leaves it.
  bool ascending = true;
  Long previous = -(Long{1} << 40);  // below every x
  for (OB_Int32 p = *head; p >= 0; p = m.P(p, kLink)) {
    OB_Int32 offset = m.P(p, kOffset);
    const OB_Int32 x = m.pool[offset];
    m.P(p, kX) = x;
    m.P(p, kOffset) = offset + ((m.P(p, kFlags) & kFlowUp) ? 1 : -1);
    m.P(p, kHeight)--;
    ascending &= previous < x;
    previous = x;
  }
  if (ascending) return;
  // Insertion sort of the linked list (lists are short and nearly sorted).
  OB_Int32 sorted = -1;
  OB_Int32 p = *head;
  while (p >= 0) {
    OB_Int32 next = m.P(p, kLink);
    InsertSorted(m, &sorted, p);
    p = next;
  }
  *head = sorted;
}

// Puts every profile of the band on the waiting list, each waiting until its
// first row; returns the band's first row.
Long QueueProfiles(Mono& m, OB_Int32* waiting) {
  Long min_row = 0;
  bool any = false;
  for (Long p = m.first_profile; p >= 0;) {
    const Long next = m.P(p, kLink);
    const Long bottom = m.P(p, kStart);
    if (!any || bottom < min_row) min_row = bottom;
    any = true;
    m.P(p, kX) = 0;
    m.P(p, kLink) = *waiting;
    *waiting = static_cast<OB_Int32>(p);
    p = next;
  }
  for (OB_Int32 p = *waiting; p >= 0; p = m.P(p, kLink))
    m.P(p, kCount) = static_cast<OB_Int32>(m.P(p, kStart) - min_row);
  return min_row;
}

// Moves the profiles whose wait ends after `rows` more rows from the waiting list
// to the left (ascending) or right (descending) list.
void ActivateProfiles(Mono& m, Long rows, OB_Int32* waiting, OB_Int32* left, OB_Int32* right) {
  OB_Int32* link = waiting;  // the link that points to p
  for (OB_Int32 p = *waiting; p >= 0;) {
    const OB_Int32 next = m.P(p, kLink);
    m.P(p, kCount) -= static_cast<OB_Int32>(rows);
    if (m.P(p, kCount) == 0) {
      *link = next;
      InsertSorted(m, (m.P(p, kFlags) & kFlowUp) ? left : right, p);
    } else {
      link = &m.P(p, kLink);
    }
    p = next;
  }
}

// One scanline: the k-th left and the k-th right profile form a pair; pairs
// thinner than a pixel that cover no pixel centre are marked for drop-out control
// (unless their mode has none), every other pair is filled. Marked pairs are
// drawn after all fills of the scanline. Returns the number marked.
__attribute__((always_inline)) inline int FillPairs(Mono& m, bool horizontal, Long y, OB_Int32 left,
                                                    OB_Int32 right) {
  int dropouts = 0;
  for (OB_Int32 l = left, r = right; l >= 0 && r >= 0; l = m.P(l, kLink), r = m.P(r, kLink)) {
    Long x1 = m.P(l, kX), x2 = m.P(r, kX);
    if (x1 > x2) {
      Long t = x1;
      x1 = x2;
      x2 = t;
    }
    Long e1 = m.Floor(x1), e2 = m.Ceiling(x2);
    if (x2 - x1 <= m.precision && e1 != x1 && e2 != x2 && (e1 > e2 || e2 == e1 + m.precision)) {
      if ((m.P(l, kFlags) & ob::kDropoutModeMask) != ob::kDropoutNone) {
        m.P(l, kX) = static_cast<OB_Int32>(x1);
        m.P(r, kX) = static_cast<OB_Int32>(x2);
        m.P(l, kCount) = 1;
        dropouts++;
      }
      continue;
    }
    if (horizontal)
      ColumnFill(m, y, x1, x2);
    else
      RowFill(m, y, x1, x2);
  }
  return dropouts;
}

// Drop-out control for the pairs FillPairs marked.
void DrawDropouts(Mono& m, bool horizontal, Long y, OB_Int32 left, OB_Int32 right) {
  for (OB_Int32 l = left, r = right; l >= 0 && r >= 0; l = m.P(l, kLink), r = m.P(r, kLink)) {
    if (!m.P(l, kCount)) continue;
    m.P(l, kCount) = 0;
    if (horizontal)
      ColumnDropout(m, y, m.P(l, kX), m.P(r, kX), l, r);
    else
      RowDropout(m, y, m.P(l, kX), m.P(r, kX), l, r);
  }
}

// Sweeps the band's profiles from its first row to its last y break; between two
// breaks the lists keep their profiles and only advance.
OB_Error ScanProfiles(Mono& m, bool horizontal) {
  OB_Int32 waiting = -1, left = -1, right = -1;
  const Long min_row = QueueProfiles(m, &waiting);
  if (m.num_turns == 0) return OB_Err_Invalid_Outline;
  if (!horizontal) RowsBegin(m, min_row);

  const OB_Int32* turns = m.pool + m.pool_cells - 1;
  Long turn = 0;
  Long y = min_row, y_height = 0;
  if (turns[-turn] == min_row) turn++;
  while (turn < m.num_turns) {
    ActivateProfiles(m, y_height, &waiting, &left, &right);
    Advance(m, &left);
    Advance(m, &right);
    const Long y_change = turns[-turn++];
    y_height = y_change - y;
    while (y < y_change) {
      if (FillPairs(m, horizontal, y, left, right) > 0) DrawDropouts(m, horizontal, y, left, right);
      if (!horizontal) RowNext(m);
      y++;
      if (y < y_change) {
        Advance(m, &left);
        Advance(m, &right);
      }
    }
    RemoveExhausted(m, &left);
    RemoveExhausted(m, &right);
  }
  // The remaining rows up to the band's top need no work: rows are addressed anew
  // by each band.
  return OB_Err_Ok;
}

// Renders the band stack [0, last] (rows, or columns in the horizontal pass).
OB_Error PassBands(Mono& m, Long last) {
  Long bands[kMaxBandDepth][2];
  int top = 0;
  bands[0][0] = 0;
  bands[0][1] = last;
  while (top >= 0) {
    Long lo = bands[top][0], hi = bands[top][1];
    m.min_y = lo << m.bits;
    m.max_y = hi << m.bits;
    OB_Error error = OutlineToProfiles(m);
    if (error == OB_Err_Raster_Overflow) {
      // The middle is rounded up so that a band of two rows or more always
      // splits into two non-empty halves; a single row cannot be split.
      Long k = (lo + hi + 1) / 2;
      if (top + 1 >= kMaxStackedBands || k <= lo) return OB_Err_Invalid_Outline;
      bands[top + 1][0] = k;
      bands[top + 1][1] = hi;
      bands[top][1] = k - 1;
      top++;
      continue;
    }
    if (error) return OB_Err_Cannot_Render_Band;
    if (m.first_profile >= 0) {
      error = ScanProfiles(m, m.flipped);
      if (error) return error;
    }
    top--;
  }
  return 0;
}

OB_Error RenderPasses(Mono& m) {
  const OB_Int32 flags = m.outline.flags;
  if (flags & OB_OUTLINE_HIGH_PRECISION) {
    m.bits = 12;
    m.step = 256;
    m.jitter = 50;
  } else {
    m.bits = 6;
    m.step = 32;
    m.jitter = 2;
  }
  m.precision = Long{1} << m.bits;
  m.half = m.precision / 2;
  m.shift = m.bits - 6;

  if (flags & OB_OUTLINE_IGNORE_DROPOUTS) {
    m.initial_mode = ob::kDropoutNone;
  } else {
    m.initial_mode = (flags & OB_OUTLINE_SMART_DROPOUTS) ? ob::kDropoutSmart : ob::kDropoutSimple;
    if (!(flags & OB_OUTLINE_INCLUDE_STUBS)) m.initial_mode += ob::kDropoutNoStubs;
  }
  bool second_pass = !(flags & OB_OUTLINE_SINGLE_PASS);

  m.flipped = false;
  OB_Error error = PassBands(m, m.target.rows - 1);
  if (error) return error;
  if (second_pass && m.dropout_mode != ob::kDropoutNone) {
    m.flipped = true;
    error = PassBands(m, m.target.width - 1);
  }
  return error;
}

// ---- class entries --------------------------------------------------------------

OB_Error OB_Mono_Raster_Create(OB_Memory memory, OB_Raster* araster) {
  return ob::raster::NewRaster(memory, araster);
}

void OB_Mono_Raster_Attach_Pool(OB_Raster raster, OB_Byte* base, OB_Int32 size) {
  if (!raster) return;
  ob::raster::DetachPool(*raster);
  if (base && size >= ob::raster::kMonoWorkerSize + ob::raster::kMinPoolExtra) {
    raster->worker = base;
    raster->buffer = base + ob::raster::kMonoWorkerSize;
    raster->buffer_size = (size - ob::raster::kMonoWorkerSize) / 4;
  }
}

OB_Error OB_Mono_Raster_Set_Mode(OB_Raster, OB_UInt32, void*) { return 0; }

OB_Error OB_Mono_Reject_AA(OB_Raster, const OB_Raster_Params*) {
  return OB_Err_Cannot_Render_Glyph;
}

OB_Error OB_Mono_Raster_Draw(OB_Raster raster, const OB_Raster_Params* params) {
  if (!raster || !raster->buffer || raster->buffer_size <= 0) return OB_Err_Raster_Uninitialized;
  if (!params) return OB_Err_Invalid_Argument;
  const OB_Outline* outline = static_cast<const OB_Outline*>(params->source);
  bool draw;
  OB_Error error = ob::raster::CheckOutline(outline, &draw);
  if (error || !draw) return error;
  if (params->flags & OB_RASTER_FLAG_DIRECT) return OB_Err_Cannot_Render_Glyph;
  // This converter reports a missing or unusable target as an invalid outline.
  const OB_Bitmap* target = params->target;
  error = ob::raster::CheckTarget(target, OB_Err_Invalid_Outline, &draw);
  if (error || !draw) return error;
  if (params->flags & OB_RASTER_FLAG_AA) return OB_Mono_Reject_AA(raster, params);

  Mono m;
  m.outline = *outline;
  m.target = *target;
  // The pool holds 32-bit cells: start it on a 4-byte boundary.
  OB_Byte* cells = raster->buffer;
  Long count = raster->buffer_size;
  const Long misalign = ob::raster::Misalignment(cells, 4);
  if (misalign) {
    cells += misalign;
    count--;
  }
  m.pool = reinterpret_cast<OB_Int32*>(cells);
  m.pool_cells = count;
  return RenderPasses(m);
}

}  // namespace

const OB_Raster_Funcs OB_Mono_Raster_Funcs = {
    OB_GLYPH_FORMAT_OUTLINE, OB_Mono_Raster_Create, OB_Mono_Raster_Attach_Pool,
    OB_Mono_Raster_Set_Mode, OB_Mono_Raster_Draw,   OB_Raster_Destroy,
};
