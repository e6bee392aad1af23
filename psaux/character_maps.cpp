// The PostScript character-map classes of the Type 1 family: the standard and
// expert encodings (codes to standard strings to the first glyph of that name),
// the font's own encoding array, and a Unicode map built from the glyph names.
// Each takes a PS_CMap_Source as init data.
#include <string.h>

#include "engine/memory.h"
#include "psaux/psaux_internal.h"

namespace {

// Both encoding tables are indexed directly by character code, so a lookup has to reject codes
// from this bound upward before it touches them.
constexpr OB_UInt32 kEncodingCodes = PS_ENCODING_SIZE;

// ---- standard and expert encodings -------------------------------------------------

struct EncodingCMap {
  // Has to stay the first member: the class methods receive an OB_CMap and cast it to the whole
  // struct.
  OB_CMapRec cmap;
  OB_UInt32 num_glyphs;
  // Borrowed from the source, like the tables below, and not copied; the arrays have to outlive
  // the map.
  const char* const* glyph_names;
  const char* (*string_of_number)(OB_UInt32 string_number);
  const OB_UInt16* code_to_number;
};

// Shared by both encodings, which differ just in the code table they select. Fails without
// psnames, because the standard strings and both tables come from there.
OB_Error EncodingSetup(OB_CMap base, void* init_data, bool expert) {
  auto* cmap = reinterpret_cast<EncodingCMap*>(base);
  auto* source = static_cast<const PS_CMap_Source*>(init_data);
  if (!source || !source->psnames) return OB_Err_Invalid_Argument;
  // A source without names gives a count of zero, so the search in EncodingCharIndex ends before
  // it reads the null array.
  cmap->num_glyphs = source->glyph_names ? source->num_glyphs : 0;
  cmap->glyph_names = source->glyph_names;
  cmap->string_of_number = source->psnames->standard_string;
  cmap->code_to_number =
      expert ? source->psnames->expert_encoding : source->psnames->standard_encoding;
  return OB_Err_Ok;
}

OB_Error StandardInit(OB_CMap cmap, void* init_data) {
  return EncodingSetup(cmap, init_data, false);
}
OB_Error ExpertInit(OB_CMap cmap, void* init_data) { return EncodingSetup(cmap, init_data, true); }

// Frees nothing, since the map owns none of these arrays. A cleared code_to_number also makes
// later lookups return 0.
void EncodingDone(OB_CMap base) {
  auto* cmap = reinterpret_cast<EncodingCMap*>(base);
  cmap->num_glyphs = 0;
  cmap->glyph_names = nullptr;
  cmap->string_of_number = nullptr;
  cmap->code_to_number = nullptr;
}

// The first glyph named as the code's standard string; glyph 0 reads as unmapped.
OB_UInt32 EncodingCharIndex(OB_CMap base, OB_UInt32 code) {
  auto* cmap = reinterpret_cast<EncodingCMap*>(base);
  if (code >= kEncodingCodes || !cmap->code_to_number) return 0;
  const char* name = cmap->string_of_number(cmap->code_to_number[code]);
  if (!name) return 0;
  for (OB_UInt32 n = 0; n < cmap->num_glyphs; n++) {
    // Entries may be null, and comparing the first character spares most strcmp calls in this
    // linear search.
    const char* glyph_name = cmap->glyph_names[n];
    if (glyph_name && glyph_name[0] == name[0] && strcmp(glyph_name, name) == 0) return n;
  }
  return 0;
}

OB_UInt32 EncodingCharNext(OB_CMap cmap, OB_UInt32* code) {
  // The search starts after *code, so code 0 is not reported here. Testing *code as well covers
  // 0xFFFFFFFF, where *code + 1 wraps to 0 and would restart the walk.
  for (OB_UInt32 c = *code + 1; *code < kEncodingCodes && c < kEncodingCodes; c++) {
    OB_UInt32 glyph = EncodingCharIndex(cmap, c);
    if (glyph) {
      *code = c;
      return glyph;
    }
  }
  *code = 0;
  return 0;
}

// ---- the font's own encoding ----------------------------------------------------------

struct CustomCMap {
  OB_CMapRec cmap;
  // The map covers the codes from first up to, but not including, first + count; indices[0]
  // belongs to first.
  OB_UInt32 first;
  OB_UInt32 count;
  const OB_UInt16* indices;
};

OB_Error CustomInit(OB_CMap base, void* init_data) {
  auto* cmap = reinterpret_cast<CustomCMap*>(base);
  auto* source = static_cast<const PS_CMap_Source*>(init_data);
  if (!source) return OB_Err_Invalid_Argument;
  cmap->first = static_cast<OB_UInt32>(source->first_code);
  // An empty or reversed range, a negative start or a missing array is no error: the map is
  // created with count 0 and finds nothing.
  bool usable =
      source->code_to_glyph && source->first_code >= 0 && source->last_code > source->first_code;
  // last_code is exclusive: first_code 32 and last_code 127 give 95 entries, for codes 32 to 126.
  cmap->count = usable ? static_cast<OB_UInt32>(source->last_code - source->first_code) : 0;
  cmap->indices = source->code_to_glyph;
  return OB_Err_Ok;
}

void CustomDone(OB_CMap base) {
  auto* cmap = reinterpret_cast<CustomCMap*>(base);
  cmap->indices = nullptr;
  cmap->count = 0;
}

OB_UInt32 CustomCharIndex(OB_CMap base, OB_UInt32 code) {
  auto* cmap = reinterpret_cast<CustomCMap*>(base);
  OB_UInt64 offset = static_cast<OB_UInt64>(code) - cmap->first;
  // For a code below first the subtraction wraps, which the first test catches; offset is used as
  // an index only after both tests pass.
  if (code < cmap->first || offset >= cmap->count) return 0;
  return cmap->indices[offset];
}

OB_UInt32 CustomCharNext(OB_CMap base, OB_UInt32* code) {
  auto* cmap = reinterpret_cast<CustomCMap*>(base);
  // In 64 bits the increment cannot wrap at 0xFFFFFFFF, nor can first + count below. Codes before
  // the range then jump straight to its start.
  OB_UInt64 c = static_cast<OB_UInt64>(*code) + 1;
  if (c < cmap->first) c = cmap->first;
  for (OB_UInt64 end = static_cast<OB_UInt64>(cmap->first) + cmap->count; c < end; c++) {
    OB_UInt32 glyph = cmap->indices[c - cmap->first];
    if (glyph) {
      *code = static_cast<OB_UInt32>(c);
      return glyph;
    }
  }
  *code = 0;
  return 0;
}

// ---- Unicode ------------------------------------------------------------------------------

struct UnicodeCMap {
  // Comes first so that PS_CMap_Unicode_Done can cast the same OB_CMap to PS_Unicodes.
  PS_UnicodesRec unicodes;
  const PS_Names_Interface* psnames;
};

// Callback through which build_unicode_map reads names; data is the source that UnicodeInit
// passes. It does no range check and relies on the glyph count given with it.
const char* SourceGlyphName(void* data, OB_UInt32 index) {
  auto* source = static_cast<const PS_CMap_Source*>(data);
  return source->glyph_names[index];
}

OB_Error UnicodeInit(OB_CMap base, void* init_data) {
  auto* cmap = reinterpret_cast<UnicodeCMap*>(base);
  auto* source = static_cast<const PS_CMap_Source*>(init_data);
  if (!source || !source->psnames) return OB_Err_Invalid_Argument;
  cmap->psnames = source->psnames;
  // Zero glyphs without a name array, so that SourceGlyphName has no valid index to be called
  // with.
  OB_UInt32 num_glyphs = source->glyph_names ? source->num_glyphs : 0;
  return source->psnames->build_unicode_map(base->charmap.face->memory, &cmap->unicodes, num_glyphs,
                                            SourceGlyphName, nullptr,
                                            const_cast<PS_CMap_Source*>(source));
}

OB_UInt32 UnicodeCharIndex(OB_CMap base, OB_UInt32 code) {
  auto* cmap = reinterpret_cast<UnicodeCMap*>(base);
  return cmap->psnames->unicode_map_lookup(&cmap->unicodes, code);
}

OB_UInt32 UnicodeCharNext(OB_CMap base, OB_UInt32* code) {
  auto* cmap = reinterpret_cast<UnicodeCMap*>(base);
  return cmap->psnames->unicode_map_next(&cmap->unicodes, code);
}

// The size is that of the full struct, not of OB_CMapRec, because the init function writes the
// fields behind the base record.
const OB_CMap_ClassRec kStandardEncodingClass = {
    static_cast<OB_Int32>(sizeof(EncodingCMap)),
    StandardInit,
    EncodingDone,
    EncodingCharIndex,
    EncodingCharNext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const OB_CMap_ClassRec kExpertEncodingClass = {
    static_cast<OB_Int32>(sizeof(EncodingCMap)),
    ExpertInit,
    EncodingDone,
    EncodingCharIndex,
    EncodingCharNext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const OB_CMap_ClassRec kCustomEncodingClass = {
    static_cast<OB_Int32>(sizeof(CustomCMap)),
    CustomInit,
    CustomDone,
    CustomCharIndex,
    CustomCharNext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const OB_CMap_ClassRec kUnicodeClass = {
    static_cast<OB_Int32>(sizeof(UnicodeCMap)),
    UnicodeInit,
    PS_CMap_Unicode_Done,
    UnicodeCharIndex,
    UnicodeCharNext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// Releases the table with the face's memory, the same allocator that UnicodeInit hands to
// build_unicode_map.
void PS_CMap_Unicode_Done(OB_CMap base) {
  auto* unicodes = reinterpret_cast<PS_Unicodes>(base);
  ob::Free(base->charmap.face->memory, unicodes->maps);
  unicodes->num_maps = 0;
}

extern const PS_Encoding_CMap_List PS_Encoding_CMaps = {
    &kStandardEncodingClass,
    &kExpertEncodingClass,
    &kCustomEncodingClass,
    &kUnicodeClass,
};
