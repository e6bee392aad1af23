// Pair kerning: the kerning blocks of the physical font's extra items, the pair
// search and the driver's kerning entry.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/fixed_point.h"
#include "pfr/driver.h"

namespace {

// Finds the horizontal adjustment for a glyph pair in two stages. At load time a kerning item is
// checked and linked into the physical font's list as a small record with its stream offset and
// its first and last pair key, while the pairs themselves stay in the stream. A lookup turns both
// glyphs into a key, picks the first block whose range holds it and reads that block's records for
// a binary search. The driver entry then converts the result from metrics to outline units.
constexpr OB_UInt32 kKernHeaderSize = 4;  // pair count, base adjustment, flags

OB_UInt32 PairKey(OB_UInt32 left, OB_UInt32 right) { return (left << 16) | (right & 0xFFFF); }

// The largest power of two not above n (n > 0).
OB_UInt32 PFR_Pow2_Floor(OB_UInt32 n) {
  // Doubling stops once p exceeds n / 2, so p cannot overflow: n = 12 goes 1, 2, 4, 8 and stops
  // because 8 > 6.
  OB_UInt32 p = 1;
  while (p <= n / 2) p <<= 1;
  return p;
}

}  // namespace

OB_Error PFR_Extra_Kern_Items(ob::ByteView data, void* target) {
  PFR_PhyFontRec* phy = static_cast<PFR_PhyFontRec*>(target);
  if (data.size < kKernHeaderSize) return OB_Err_Invalid_Table;
  PFR_Reader r{data};
  PFR_Kern_Block block = {};
  block.pair_count = r.U8();
  block.base_adj = static_cast<OB_Int16>(r.S16());
  block.flags = r.U8();
  // Two one-byte codes and a one-byte adjustment; with both flags set a record takes 3 + 2 + 1 = 6
  // bytes.
  block.pair_size = 3;
  if (block.flags & PFR_KERN_2BYTE_CHAR) block.pair_size += 2;
  if (block.flags & PFR_KERN_2BYTE_ADJ) block.pair_size += 1;
  const OB_UInt64 pairs_size = static_cast<OB_UInt64>(block.pair_count) * block.pair_size;
  if (!r.Need(pairs_size)) return OB_Err_Invalid_Table;
  // An empty block is accepted but not linked, since finding the last record below needs at least
  // one pair.
  if (!block.pair_count) return OB_Err_Ok;

  // Turns the position inside the loaded frame into a stream offset, from which a lookup reads the
  // pairs again later.
  block.offset = phy->offset + static_cast<OB_UInt32>(data.data + r.pos - phy->frame_start);
  const int code_size = block.flags & PFR_KERN_2BYTE_CHAR ? 2 : 1;
  const OB_Byte* first = data.data + r.pos;
  const OB_Byte* last = first + (block.pair_count - 1) * block.pair_size;
  block.pair1 = PairKey(ob::PeekBE(first, code_size), ob::PeekBE(first + code_size, code_size));
  block.pair2 = PairKey(ob::PeekBE(last, code_size), ob::PeekBE(last + code_size, code_size));

  OB_Error error = OB_Err_Ok;
  PFR_Kern_Block* item = ob::New<PFR_Kern_Block>(phy->memory, &error);
  if (error) return error;
  *item = block;
  *phy->kern_items_tail = item;
  phy->kern_items_tail = &item->next;
  phy->num_kern_pairs += block.pair_count;
  return OB_Err_Ok;
}

OB_Error PFR_Face_Pair_Kerning(OB_Face root, OB_UInt32 left, OB_UInt32 right, OB_Vector* kerning) {
  PFR_Face face = reinterpret_cast<PFR_Face>(root);
  const PFR_PhyFontRec& phy = face->phy_font;
  kerning->x = kerning->y = 0;
  if (left > 0) left--;
  if (right > 0) right--;
  if (left >= phy.num_chars || right >= phy.num_chars) return OB_Err_Ok;
  const OB_UInt32 key = PairKey(phy.chars[left].char_code, phy.chars[right].char_code);

  for (const PFR_Kern_Block* block = phy.kern_items; block; block = block->next) {
    if (key < block->pair1 || key > block->pair2) continue;
    ob::ByteView v;
    OB_Stream stream = root->stream;
    OB_Error error = PFR_Frame_At(stream, block->offset, block->pair_count * block->pair_size, &v);
    if (error) return error;
    const int code_size = block->flags & PFR_KERN_2BYTE_CHAR ? 2 : 1;
    const int adj_size = block->flags & PFR_KERN_2BYTE_ADJ ? 2 : 1;
    // Binary search; the first probe leaves a power of two of candidates.
    OB_UInt32 lo = 0, count = block->pair_count;
    const OB_UInt32 pow2 = PFR_Pow2_Floor(count);
    if (count != pow2) {
      // With 11 pairs, pow2 is 8 and probe is 3: if record 2 is below the key the search covers
      // records 3 to 10, otherwise 0 to 7.
      const OB_UInt32 probe = count - pow2;  // records below probe are skipped when smaller
      const OB_Byte* p = v.data + (probe - 1) * block->pair_size;
      if (PairKey(ob::PeekBE(p, code_size), ob::PeekBE(p + code_size, code_size)) < key) lo = probe;
      count = pow2;
    }
    bool found = false;
    const OB_Byte* pair = nullptr;
    while (count) {
      const OB_UInt32 half = count / 2;
      const OB_UInt32 mid = lo + half;
      const OB_Byte* p = v.data + mid * block->pair_size;
      const OB_UInt32 k = PairKey(ob::PeekBE(p, code_size), ob::PeekBE(p + code_size, code_size));
      if (k == key) {
        found = true;
        pair = p;
        break;
      }
      if (k < key) {
        lo = mid + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    if (found) {
      const OB_Byte* a = pair + 2 * code_size;
      // The one-byte form is signed: 0xF6 is -10, so a base adjustment of 20 gives 10.
      const OB_Int32 adj = adj_size == 2 ? ob::PeekS16(a) : static_cast<OB_Int8>(*a);
      kerning->x = block->base_adj + adj;
    }
    // Reached whether or not the pair was found, as the frame opened above must be released; the
    // break then leaves later blocks unsearched.
    OB_Stream_CloseFrame(stream);
    break;
  }
  return OB_Err_Ok;
}

// A failed lookup counts as no kerning: the vector is zeroed before anything can fail, so the
// status is dropped.
OB_Error PFR_Driver_Kerning(OB_Face root, OB_UInt32 left, OB_UInt32 right, OB_Vector* kerning) {
  PFR_Face face = reinterpret_cast<PFR_Face>(root);
  const PFR_PhyFontRec& phy = face->phy_font;
  (void)PFR_Face_Pair_Kerning(root, left, right, kerning);
  // An adjustment of 50 at metrics resolution 2000 and outline resolution 1000 becomes 25.
  if (kerning->x && phy.metrics_resolution != phy.outline_resolution)
    kerning->x = KZ_OB_MulDiv(static_cast<OB_Int32>(kerning->x), phy.outline_resolution,
                              phy.metrics_resolution);
  return OB_Err_Ok;
}
#endif
