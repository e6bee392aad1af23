/* A host of the glyph cache as a host is built: only include/ on the include
   path, compiled as C and linked against libombrel_kz. It draws the glyphs of
   one word through the three caches. Exit code 77: the font is not installed. */
#include <stdio.h>

#include "ombrel/cache.h"
#include "ombrel/ombrel.h"

static const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

static OB_Error OpenFont(OBC_FaceID face_id, OB_Library library, void* request_data,
                         OB_Face* aface) {
  (void)request_data;
  return KZ_OB_New_Face(library, (const char*)face_id, 0, aface);
}

int main(void) {
  OB_Library library = 0;
  OBC_Manager* manager = 0;
  OBC_Cache *cmaps = 0, *sbits = 0, *images = 0;
  OBC_ImageSpec spec;
  const char* c;
  int result = 0;
  FILE* font = fopen(kFont, "rb");
  if (!font) return 77;
  fclose(font);
  if (KZ_OB_Init_Ombrel(&library) != OB_Err_Ok) return 1;
  if (KZ_OBC_Manager_New(library, 0, 0, 0, OpenFont, 0, &manager) != OB_Err_Ok ||
      KZ_OBC_CMapCache_New(manager, &cmaps) != OB_Err_Ok ||
      KZ_OBC_SBitCache_New(manager, &sbits) != OB_Err_Ok ||
      KZ_OBC_ImageCache_New(manager, &images) != OB_Err_Ok)
    return 2;
  spec.face_id = (OBC_FaceID)kFont;
  spec.width = 16;
  spec.height = 16;
  spec.load_flags = OB_LOAD_DEFAULT;
  for (c = "Host"; *c && !result; c++) {
    OBC_SBitGlyph* sbit = 0;
    OB_Glyph glyph = 0;
    OBC_Node* node = 0;
    const OB_UInt32 gindex = KZ_OBC_CMapCache_Lookup(cmaps, spec.face_id, 0, (OB_Byte)*c);
    if (gindex == 0)
      result = 3;
    else if (KZ_OBC_SBitCache_Lookup(sbits, &spec, gindex, &sbit, 0) != OB_Err_Ok ||
             !sbit->buffer || sbit->height == 0)
      result = 4;
    else if (KZ_OBC_ImageCache_Lookup(images, &spec, gindex, &glyph, &node) != OB_Err_Ok ||
             glyph->format != OB_GLYPH_FORMAT_OUTLINE)
      result = 5;
    KZ_OBC_Node_Unref(node, manager);
  }
  KZ_OBC_Manager_Done(manager);
  return KZ_OB_Done_Ombrel(library) == OB_Err_Ok ? result : 6;
}
