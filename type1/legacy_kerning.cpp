// The legacy level's metrics attach: kerning pairs read from any file by scanning
// it for "KP" and "KPX" lines, kept sorted by the face.
#include <stdlib.h>
#include <string.h>

#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "type1/type1_objects.h"

namespace {

constexpr size_t kMaxAfmNameLength = 63;
constexpr OB_UInt32 kScanTail = 3;  // a "KP" starts at most at the fourth-last byte

OB_UInt32 PairKey(const PS_KernPairEntry& pair) { return (pair.index1 << 16) | pair.index2; }

int ComparePairs(const void* a, const void* b) {
  OB_UInt32 ka = PairKey(*static_cast<const PS_KernPairEntry*>(a));
  OB_UInt32 kb = PairKey(*static_cast<const PS_KernPairEntry*>(b));
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

bool IsKP(const OB_Byte* p) { return p[0] == 'K' && p[1] == 'P'; }

}  // namespace

OB_Int32 T1_AFM_ReadInteger(const OB_Byte** cursor, const OB_Byte* end) {
  const OB_Byte* p = *cursor;
  while (p < end && !(*p >= '0' && *p <= '9')) p++;
  if (p >= end) {
    *cursor = p;
    return 0;
  }
  bool negative = p > *cursor && p[-1] == '-';
  OB_UInt32 value = 0;  // wraps on absurdly long digit runs instead of overflowing
  for (; p < end && *p >= '0' && *p <= '9'; p++)
    value = value * 10 + static_cast<OB_UInt32>(*p - '0');
  *cursor = p;
  return static_cast<OB_Int32>(negative ? 0u - value : value);
}

OB_Int32 T1_AFM_GlyphByName(const OB_Byte** cursor, const OB_Byte* end,
                            const T1_FontProgram* font) {
  const OB_Byte* p = *cursor;
  while (p < end && (*p == '\t' || *p == ' ' || *p == ':' || *p == ';')) p++;
  const OB_Byte* name = p;
  while (p < end && T1_Is_NameChar(*p)) p++;
  *cursor = p;
  size_t length = static_cast<size_t>(p - name);
  if (length == 0 || length > kMaxAfmNameLength || !font->glyph_names) return 0;
  for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
    const char* glyph_name = font->glyph_names[g];
    if (glyph_name && strlen(glyph_name) == length && memcmp(glyph_name, name, length) == 0)
      return g;
  }
  return 0;
}

OB_Error T1_AFM_ReadKerning(OB_Face face, OB_Stream stream) {
  T1_Face t1 = reinterpret_cast<T1_Face>(face);
  OB_Memory memory = face->memory;
  OB_UInt32 size = stream->size;
  // A file under four bytes holds no "KP" to count (and gives no scan bound).
  if (size <= kScanTail) return OB_Err_Ok;
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (!error) error = OB_Stream_OpenFrame(stream, size);
  if (error) return error;
  const OB_Byte* base = stream->cursor;
  const OB_Byte* limit = base + size;
  // Both scans stop at the same bound.
  const OB_Byte* scan_end = limit - kScanTail;

  OB_UInt32 count = 0;
  for (const OB_Byte* p = base; p < scan_end; p++)
    if (IsKP(p)) count++;
  if (count == 0) {
    OB_Stream_CloseFrame(stream);
    return OB_Err_Ok;
  }

  auto* metrics = ob::New<PS_MetricsFile>(memory, &error);
  if (!error)
    metrics->KernPairs =
        ob::NewArray<PS_KernPairEntry>(memory, static_cast<OB_Int32>(count), &error);
  if (error) {
    T1_Metrics_Free(memory, metrics);
    OB_Stream_CloseFrame(stream);
    return error;
  }

  // A pair's names and values may run over a later "KP": fewer pairs than counted.
  OB_UInt32 found = 0;
  for (const OB_Byte* p = base; p < scan_end && found < count;) {
    if (!IsKP(p)) {
      p++;
      continue;
    }
    p += 2;
    bool kpx = *p == 'X';
    if (kpx) p++;
    PS_KernPairEntry* pair = &metrics->KernPairs[found++];
    pair->index1 = static_cast<OB_UInt32>(T1_AFM_GlyphByName(&p, limit, &t1->type1));
    pair->index2 = static_cast<OB_UInt32>(T1_AFM_GlyphByName(&p, limit, &t1->type1));
    pair->x = T1_AFM_ReadInteger(&p, limit);
    pair->y = kpx ? 0 : T1_AFM_ReadInteger(&p, limit);
  }
  metrics->NumKernPair = found;
  qsort(metrics->KernPairs, found, sizeof(PS_KernPairEntry), ComparePairs);
  OB_Stream_CloseFrame(stream);

  if (t1->afm_data) T1_Metrics_Free(memory, static_cast<PS_MetricsFile*>(t1->afm_data));
  t1->afm_data = metrics;
  return OB_Err_Ok;
}
