// The character index of the legacy level's "type1" and "t1cid" classes: a code
// through the charmap's encoding, the font's custom code table or its Unicode map.
#include <string.h>

#include "engine/objects.h"
#include "type1/type1_objects.h"

extern const OB_Driver_Class t1_driver_class;

namespace {

constexpr OB_UInt32 kEncodingCodes = PS_ENCODING_SIZE;
constexpr OB_UInt32 kNoGlyph = 0xFFFF;

}  // namespace

OB_UInt32 T1_Encoding_MapCode(OB_CharMap charmap, OB_UInt32 code) {
  if (!charmap || !charmap->face || !charmap->face->driver) return 0;
  // Only a Type 1 face has the code tables and names read here; CID-keyed faces
  // have no character maps to ask.
  if (charmap->face->driver->clazz != &t1_driver_class) return 0;
  T1_Face face = reinterpret_cast<T1_Face>(charmap->face);
  const PS_Names_Interface* psnames = face->psnames;
  if (!psnames) return 0;
  const T1_FontProgram* font = &face->type1;

  switch (charmap->encoding) {
    case OB_ENCODING_ADOBE_CUSTOM: {
      const T1_CodeTable& table = font->encoding;
      if (!table.char_index || table.code_first < 0 || table.code_last > table.num_chars) return 0;
      if (code < static_cast<OB_UInt32>(table.code_first) ||
          code >= static_cast<OB_UInt32>(table.code_last))
        return 0;
      return table.char_index[code];
    }
    case OB_ENCODING_UNICODE: {
      OB_UInt32 glyph = psnames->unicode_map_lookup(&face->unicode_map, code);
      return glyph == kNoGlyph ? 0 : glyph;
    }
    default: {
      if (code >= kEncodingCodes || !font->glyph_names) return 0;
      const OB_UInt16* encoding = charmap->encoding == OB_ENCODING_ADOBE_EXPERT
                                      ? psnames->expert_encoding
                                      : psnames->standard_encoding;
      const char* name = psnames->standard_string(encoding[code]);
      if (!name) return 0;
      for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
        const char* glyph_name = font->glyph_names[g];
        if (glyph_name && strcmp(glyph_name, name) == 0) return static_cast<OB_UInt32>(g);
      }
      return 0;
    }
  }
}
