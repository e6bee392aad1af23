// The "bdf" font driver: BDF fonts as faces with one strike.
#ifndef OMBREL_BDF_DRIVER_H
#define OMBREL_BDF_DRIVER_H

#include "bdf/face_fields.h"
#include "bdf/parser.h"
#include "ombrel/face.h"

struct BDF_FaceRec {
  OB_FaceRec root;
  char* charset_encoding;
  char* charset_registry;
  BDF_Font* bdffont;
  BDF_Encoding* en_table;
  OB_UInt32 default_glyph;
};
typedef BDF_FaceRec* BDF_Face;

#endif
