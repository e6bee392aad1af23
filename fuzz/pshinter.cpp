// Arbitrary bytes read as a PostScript hinting job: a private dictionary (counts
// as they come, beyond the arrays too), scales and deltas, a sequence of Type 1 or
// Type 2 hint recorder operations, and an outline in font units, which is then
// fitted. The same recording fitted twice must give the same outline, and the
// globals must keep their scales.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "pshinter/pshinter.h"

namespace {

// Drives the hinter's recorder and fitter from one byte stream, read in a fixed order: flags,
// scales and deltas, the private dictionary, hint operations, then the outline. Globals are made
// from the dictionary and rescaled before anything is fitted. Record fills the recorder reached
// through the Type 1 table, end_glyph closes it with the point count, and two copies of the
// outline are fitted, one through each table. A difference in error, scale, points or tags aborts
// the run.
constexpr int kMaxContours = 12;
constexpr int kMaxContourPoints = 16;
constexpr int kMaxPoints = kMaxContours * kMaxContourPoints;
constexpr int kMaskBytes = 256;
constexpr int kMaxStemsPerOp = 24;

// Reads the input front to back; past its end every value is zero.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  OB_Fixed Fixed() { return static_cast<OB_Fixed>(U32()); }
};

// N comes from the array itself, so the whole array is filled whatever count was read before it,
// and the input layout stays the same for any counts.
template <int N>
void ReadValues(Reader& in, OB_Int16 (&values)[N]) {
  for (OB_Int16& v : values) v = in.I16();
}

void ReadPrivate(Reader& in, PS_PrivateRec* priv) {
  *priv = PS_PrivateRec{};
  priv->num_blue_values = in.Byte();
  priv->num_other_blues = in.Byte();
  priv->num_family_blues = in.Byte();
  priv->num_family_other_blues = in.Byte();
  ReadValues(in, priv->blue_values);
  ReadValues(in, priv->other_blues);
  ReadValues(in, priv->family_blues);
  ReadValues(in, priv->family_other_blues);
  priv->blue_scale = in.Fixed();
  priv->blue_shift = static_cast<OB_Int32>(in.U32());
  priv->blue_fuzz = static_cast<OB_Int32>(in.U32());
  priv->std_hw = in.U16();
  priv->std_vw = in.U16();
  priv->num_stem_snap_h = in.Byte();
  priv->num_stem_snap_v = in.Byte();
  ReadValues(in, priv->stem_snap_h);
  ReadValues(in, priv->stem_snap_v);
}

OB_UInt32 TotalStems(const PSH_HintRecorder* r) {
  return r->dimension[0].hints.count + r->dimension[1].hints.count;
}

// Only the opening call depends on type2; the operations after it mix both tables on the one
// recorder, so Type 1 stems can meet Type 2 masks. Once the input runs out, the remaining
// operations decode as op 0 with dimension 0 and zero values.
void Record(Reader& in, bool type2, const PSH_Type1_Hint_Ops* t1, const PSH_Type2_Hint_Ops* t2) {
  PSH_HintRecorder* r = t1->recorder;
  if (type2)
    t2->begin_glyph(r);
  else
    t1->begin_glyph(r);
  const int ops = in.Byte();
  for (int i = 0; i < ops; i++) {
    OB_Fixed values[2 * kMaxStemsPerOp];
    OB_Byte mask[kMaskBytes] = {};
    const int op = in.Byte() % 6;
    switch (op) {
      case 0: {
        const OB_UInt32 dim = in.Byte();
        values[0] = in.Fixed();
        values[1] = in.Fixed();
        t1->add_stem(r, dim, values);
        break;
      }
      case 1: {
        const OB_UInt32 dim = in.Byte();
        for (int k = 0; k < 6; k++) values[k] = in.Fixed();
        t1->add_stem3(r, dim, values);
        break;
      }
      case 2:
        t1->new_mask(r, in.U16());
        break;
      case 3: {
        const OB_UInt32 dim = in.Byte();
        // At most 24 stems of two values each, which fills the 48 entries of values exactly.
        const OB_UInt32 count = in.Byte() % (kMaxStemsPerOp + 1);
        for (OB_UInt32 k = 0; k < 2 * count; k++) values[k] = in.Fixed();
        t2->add_stems(r, dim, count, values);
        break;
      }
      case 4:
      case 5: {
        const bool counters = op == 5;
        const OB_UInt32 end_point = counters ? 0 : in.U16();
        const uint16_t sel = in.U16();
        // Mostly the bit count the recorder expects, now and then another.
        OB_UInt32 bits = (sel & 0x8000) ? TotalStems(r) : sel % (8 * kMaskBytes);
        // The modulo keeps a count taken from sel below 2048, but the recorder's total has no such
        // bound here and the mask holds 256 bytes. Bits are then rounded up to whole bytes: 13
        // bits read (13 + 7) / 8 = 2 bytes.
        if (bits > 8 * kMaskBytes) bits = 8 * kMaskBytes;
        for (OB_UInt32 k = 0; k < (bits + 7) / 8; k++) mask[k] = in.Byte();
        if (counters)
          t2->set_counters(r, bits, mask);
        else
          t2->set_mask(r, end_point, bits, mask);
        break;
      }
    }
  }
}

struct Glyph {
  OB_Vector points[kMaxPoints];
  OB_Byte tags[kMaxPoints];
  OB_Int16 contours[kMaxContours];
  OB_Outline outline;
};

// Each contour gets 1 to 16 points, so none is empty and 12 contours reach at most 192 points, the
// size of the arrays. Contour ends rise strictly: lengths 3 and 4 give ends 2 and 6.
void ReadOutline(Reader& in, Glyph* g) {
  const int n_contours = in.Byte() % kMaxContours + 1;
  int n = 0;
  for (int c = 0; c < n_contours; c++) {
    const int length = in.Byte() % kMaxContourPoints + 1;
    for (int k = 0; k < length; k++, n++) {
      const uint8_t tag = in.Byte();
      // The low two bits become the point's tag, while the top bit picks 32-bit coordinates over
      // 16-bit ones: 0x81 gives tag 1 and wide values.
      g->tags[n] = tag & 3;
      if (tag & 0x80) {
        g->points[n].x = static_cast<OB_Pos>(in.U32());
        g->points[n].y = static_cast<OB_Pos>(in.U32());
      } else {
        g->points[n].x = in.I16();
        g->points[n].y = in.I16();
      }
    }
    g->contours[c] = static_cast<OB_Int16>(n - 1);
  }
  g->outline = OB_Outline{static_cast<OB_Int16>(n_contours),
                          static_cast<OB_Int16>(n),
                          g->points,
                          g->tags,
                          g->contours,
                          0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Created on the first call and shared by every later input, so it is not released at the end of
  // a run; the globals are made and disposed of per input.
  static OB_Library library = [] {
    OB_Library lib = nullptr;
    if (KZ_OB_Init_Ombrel(&lib)) abort();
    return lib;
  }();
  OB_Module module = KZ_OB_Get_Module(library, "pshinter");
  auto* iface =
      static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(library, "pshinter"));
  if (!module || !iface) abort();
  PSH_Globals_Ops* gops = iface->get_globals_ops(module);
  const PSH_Type1_Hint_Ops* t1 = iface->get_t1_hint_ops(module);
  const PSH_Type2_Hint_Ops* t2 = iface->get_t2_hint_ops(module);

  Reader in{data, size};
  const uint8_t flags = in.Byte();
  const bool type2 = flags & 1;
  const OB_UInt32 mode = (flags >> 1) % 5;
  const OB_Fixed x_scale = in.Fixed(), y_scale = in.Fixed();
  const OB_Pos x_delta = in.I16(), y_delta = in.I16();
  PS_PrivateRec priv;
  ReadPrivate(in, &priv);

  PSH_Globals globals = nullptr;
  if (gops->make(module->memory, &priv, &globals)) return 0;
  gops->rescale(globals, x_scale, y_scale, x_delta, y_delta);

  Record(in, type2, t1, t2);
  static Glyph a, b;
  ReadOutline(in, &a);
  // The copy takes in a's pointers too, so they must be redirected to b's own arrays, or both fits
  // would work on the same points. Copying the whole struct also makes the unused tail equal,
  // which the full-array comparison below needs because the static glyphs keep data from earlier
  // inputs.
  memcpy(&b, &a, sizeof a);
  b.outline.points = b.points;
  b.outline.tags = b.tags;
  b.outline.contours = b.contours;

  if (t1->end_glyph(t1->recorder, static_cast<OB_UInt32>(a.outline.n_points)) == OB_Err_Ok) {
    const OB_Error ea = t1->fit_outline(t1->recorder, &a.outline, globals, mode);
    const OB_Fixed xs = globals->dimension[0].scale, ys = globals->dimension[1].scale;
    const OB_Error eb = t2->fit_outline(t2->recorder, &b.outline, globals, mode);
    if (ea != eb) abort();
    if (globals->dimension[0].scale != xs || globals->dimension[1].scale != ys) abort();
    // This also runs when both fits return the same error, so a failed fit has to leave equal
    // results as well.
    if (memcmp(a.points, b.points, sizeof a.points) || memcmp(a.tags, b.tags, sizeof a.tags))
      abort();  // the same recording must fit the same way
  }
  gops->dispose(globals);
  return 0;
}
