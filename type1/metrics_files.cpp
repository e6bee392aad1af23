// Metrics files of Type 1 faces: AFM (through the psaux reader) or PFM kerning
// attached to a face, the kerning pair search and track kerning.
#include <stdlib.h>
#include <string.h>

#include "engine/byte_view.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"
#include "type1/type1_objects.h"

namespace {

// Attaches the kerning of an AFM or PFM file to a face and answers pair and track kerning queries
// from it. T1_Face_Attach_Metrics opens the whole stream as one frame, tries the AFM reader first
// and turns to T1_PFM_Read only when the format is still unknown. A record with kerning pairs goes
// into afm_data, which the face then owns and both query functions read. The pairs there must be
// sorted by PairKey, because the lookup is a binary search.
T1_Face FaceOf(OB_Face face) { return reinterpret_cast<T1_Face>(face); }

// Just enough for the two-byte size read at offset 99.
constexpr OB_UInt32 kPfmMinSize = 101;
constexpr OB_UInt32 kPfmExtentOffset = 99;    // size of the device name area
constexpr OB_UInt32 kPfmExtensionBase = 117;  // the extension table follows at base + that
constexpr OB_UInt32 kPfmExtensionSize = 18;
constexpr OB_UInt16 kPfmMinExtensionSize = 0x12;
constexpr OB_UInt32 kPfmKernPairsOffset = 14;  // in the extension table
constexpr OB_UInt32 kPfmKernPairSize = 4;
// The PFM test reads base[1] and four bytes from base + 2, which end at offset 6.
constexpr OB_UInt32 kPfmHeaderCheck = 6;
constexpr OB_Byte kPfmMaxVersionHigh = 4;
constexpr OB_UInt16 kPlatformAdobe = 7;

// Left glyph in the high half, right glyph in the low half: 3 and 5 give 0x00030005. The key is
// unique only while right stays below 65536. Sorting and lookup must build it the same way.
OB_UInt32 PairKey(OB_UInt32 left, OB_UInt32 right) { return (left << 16) | right; }

int ComparePairs(const void* a, const void* b) {
  auto* pa = static_cast<const PS_KernPairEntry*>(a);
  auto* pb = static_cast<const PS_KernPairEntry*>(b);
  OB_UInt32 ka = PairKey(pa->index1, pa->index2);
  OB_UInt32 kb = PairKey(pb->index1, pb->index2);
  // Compared rather than subtracted, since the difference of two 32-bit keys may not fit an int.
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// The first glyph with this name; 0 when none.
OB_Int32 NameToGlyph(const char* name, OB_UInt32 length, void* user_data) {
  auto* font = static_cast<const T1_FontProgram*>(user_data);
  if (length > 0xFFFF || !font->glyph_names) return 0;
  for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
    const char* glyph_name = font->glyph_names[g];
    // The name comes with a length and need not be terminated, so lengths are compared first;
    // otherwise "A" would match the start of "AE".
    if (glyph_name && strlen(glyph_name) == length && memcmp(glyph_name, name, length) == 0)
      return g;
  }
  return 0;
}

}  // namespace

// Takes null and half-filled records alike, so error paths can call it at any stage.
void T1_Metrics_Free(OB_Memory memory, PS_MetricsFile* metrics) {
  if (!metrics) return;
  ob::Free(memory, metrics->KernPairs);
  ob::Free(memory, metrics->TrackKerns);
  metrics->NumKernPair = 0;
  metrics->NumTrackKern = 0;
  OB_Memory_Free(memory, metrics);
}

// Returns success without pairs when the file has no extension table or no kerning, and an error
// when an offset or count points past the end. The caller frees metrics in either case if it does
// not keep them.
OB_Error T1_PFM_Read(T1_Face face, const OB_Byte* data, OB_UInt32 size, PS_MetricsFile* metrics) {
  OB_Memory memory = face->root.memory;
  ob::ByteView file = {data, size};
  if (size < kPfmMinSize) return OB_Err_Unknown_File_Format;
  // A name area of 40 bytes puts the table at 157, and its 18 bytes must end by 175.
  OB_UInt32 extension = kPfmExtensionBase + ob::PeekU16LE(data + kPfmExtentOffset);
  if (!file.Has(extension, kPfmExtensionSize)) return OB_Err_Ok;
  if (ob::PeekU16LE(data + extension) < kPfmMinExtensionSize) return OB_Err_Ok;
  OB_UInt32 kern_offset = ob::PeekU32LE(data + extension + kPfmKernPairsOffset);
  if (kern_offset == 0) return OB_Err_Ok;
  if (!file.Has(kern_offset, 2)) return OB_Err_Unknown_File_Format;
  OB_UInt32 count = ob::PeekU16LE(data + kern_offset);
  // Computed in 64 bits so that an offset near the top of the 32-bit range cannot wrap round and
  // pass the check.
  if (!file.Has(static_cast<OB_UInt64>(kern_offset) + 2,
                static_cast<OB_UInt64>(count) * kPfmKernPairSize))
    return OB_Err_Unknown_File_Format;
  if (count == 0) return OB_Err_Ok;

  OB_Error error = OB_Err_Ok;
  metrics->KernPairs = ob::NewArray<PS_KernPairEntry>(memory, static_cast<OB_Int32>(count), &error);
  if (error) return error;
  metrics->NumKernPair = count;

  OB_Face root = &face->root;
  // PFM pairs hold character codes, so the lookups below need the Adobe charmap if the face has
  // one. The face's own choice is put back after the loop; an early return in between would leave
  // the wrong charmap selected.
  OB_CharMap saved = root->charmap;
  for (OB_Int32 i = 0; i < root->num_charmaps; i++) {
    if (root->charmaps[i]->platform_id == kPlatformAdobe) {
      root->charmap = root->charmaps[i];
      break;
    }
  }
  const OB_Byte* pair = data + kern_offset + 2;
  for (OB_UInt32 i = 0; i < count; i++, pair += kPfmKernPairSize) {
    PS_KernPairEntry* entry = &metrics->KernPairs[i];
    entry->index1 = KZ_OB_Get_Char_Index(root, pair[0]);
    entry->index2 = KZ_OB_Get_Char_Index(root, pair[1]);
    // The amount is signed: 0xFFCE means -50.
    entry->x = static_cast<OB_Int16>(ob::PeekU16LE(pair + 2));
    entry->y = 0;
  }
  root->charmap = saved;
  qsort(metrics->KernPairs, count, sizeof(PS_KernPairEntry), ComparePairs);
  return OB_Err_Ok;
}

// The new record belongs to this function until it is stored in afm_data; the kept flag decides
// whether it is freed at the end.
OB_Error T1_Face_Attach_Metrics(OB_Face face, OB_Stream stream) {
  T1_Face t1 = FaceOf(face);
  OB_Memory memory = face->memory;
  OB_Error error = OB_Err_Ok;
  auto* metrics = ob::New<PS_MetricsFile>(memory, &error);
  if (error) return error;

  OB_UInt32 size = stream->size;
  error = OB_Stream_SetPos(stream, 0);
  if (!error) error = OB_Stream_OpenFrame(stream, size);
  if (error) {
    T1_Metrics_Free(memory, metrics);
    return error;
  }
  const OB_Byte* base = stream->cursor;

  const OB_BBox& bbox = t1->type1.font_bbox;
  // Starting from the font's own box means that a PFM file, which supplies none, writes the same
  // box back below.
  metrics->FontBBox = bbox;
  metrics->Ascender = bbox.yMax;
  metrics->Descender = bbox.yMin;

  // Set beforehand so that the PFM test still runs when there is no AFM reader.
  error = OB_Err_Unknown_File_Format;
  const PS_AFM_Ops* afm = t1->psaux ? t1->psaux->afm_ops : nullptr;
  if (afm) {
    PS_AFM_Parser parser = {};
    error = afm->begin(&parser, memory, base, base + size);
    if (!error) {
      parser.metrics = metrics;
      parser.get_index = NameToGlyph;
      parser.user_data = &t1->type1;
      error = afm->read_metrics(&parser);
      afm->finish(&parser);
    }
  }
  // Any other AFM error is final. The size test comes first because the next two tests read the
  // header bytes.
  if (error == OB_Err_Unknown_File_Format && size > kPfmHeaderCheck &&
      base[1] < kPfmMaxVersionHigh && ob::PeekU32LE(base + 2) == size)
    error = T1_PFM_Read(t1, base, size, metrics);

  bool kept = false;
  if (!error) {
    t1->type1.font_bbox = metrics->FontBBox;
    // Minimums round down and maximums round up so that the whole-unit box encloses the exact one:
    // -10.5 becomes -11 and 700.25 becomes 701. The sums use 64 bits to avoid overflow near the
    // top of the range.
    face->bbox.xMin = metrics->FontBBox.xMin >> 16;
    face->bbox.yMin = metrics->FontBBox.yMin >> 16;
    face->bbox.xMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(metrics->FontBBox.xMax) + 0xFFFF) >> 16);
    face->bbox.yMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(metrics->FontBBox.yMax) + 0xFFFF) >> 16);
    face->ascender =
        static_cast<OB_Int16>((static_cast<OB_Int64>(metrics->Ascender) + 0x8000) >> 16);
    face->descender =
        static_cast<OB_Int16>((static_cast<OB_Int64>(metrics->Descender) + 0x8000) >> 16);
    // Without pairs the record is dropped and earlier kerning stays, though the box and ascender
    // above have been updated.
    if (metrics->NumKernPair) {
      face->face_flags |= OB_FACE_FLAG_KERNING;
      if (t1->afm_data) T1_Metrics_Free(memory, static_cast<PS_MetricsFile*>(t1->afm_data));
      t1->afm_data = metrics;
      kept = true;
    }
  }
  // The parsers read straight from the frame, so it can be closed only now.
  OB_Stream_CloseFrame(stream);
  if (!kept) T1_Metrics_Free(memory, metrics);
  return error;
}

// An unknown pair, or a face without metrics, gives a zero vector and success.
OB_Error T1_Face_Get_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right, OB_Vector* kerning) {
  kerning->x = 0;
  kerning->y = 0;
  auto* metrics = static_cast<const PS_MetricsFile*>(FaceOf(face)->afm_data);
  if (!metrics) return OB_Err_Ok;
  OB_UInt32 key = PairKey(left, right);
  // The range is half-open, so hi is itself never probed. With three pairs, the last is found by
  // probing 1 and then 2.
  OB_UInt32 lo = 0, hi = metrics->NumKernPair;
  while (lo < hi) {
    OB_UInt32 mid = lo + (hi - lo) / 2;
    const PS_KernPairEntry& pair = metrics->KernPairs[mid];
    OB_UInt32 k = PairKey(pair.index1, pair.index2);
    if (k == key) {
      kerning->x = pair.x;
      kerning->y = pair.y;
      return OB_Err_Ok;
    }
    if (k < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return OB_Err_Ok;
}

// Sizes outside the track's range take the kerning of the nearer end and sizes inside are
// interpolated. A track from -1 at 10 points to -3 at 20 gives -1 + 5 * -2 / 10 = -2 at 15. When
// no track has the degree, *kerning is left untouched, so the caller should initialise it.
OB_Error T1_Service_Track_Kerning(OB_Face face, OB_Fixed point_size, OB_Int32 degree,
                                  OB_Fixed* kerning) {
  auto* metrics = static_cast<const PS_MetricsFile*>(FaceOf(face)->afm_data);
  if (!metrics) return OB_Err_Invalid_Argument;
  for (OB_UInt32 i = 0; i < metrics->NumTrackKern; i++) {
    const PS_TrackKernEntry& track = metrics->TrackKerns[i];
    if (track.degree != degree) continue;
    if (point_size < track.min_ptsize) {
      *kerning = track.min_kern;
    } else if (point_size > track.max_ptsize) {
      *kerning = track.max_kern;
    } else if (track.max_ptsize == track.min_ptsize) {
      // A single point size: no range to interpolate over.
      *kerning = track.min_kern;
    } else {
      *kerning = track.min_kern + KZ_OB_MulDiv(point_size - track.min_ptsize,
                                               track.max_kern - track.min_kern,
                                               track.max_ptsize - track.min_ptsize);
    }
  }
  return OB_Err_Ok;
}
