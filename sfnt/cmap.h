// Character maps of SFNT faces: one class per 'cmap' subtable format, each with its
// structural check, its lookups and query_info. Lookups read the subtable bytes in
// place inside the 'cmap' bytes that the face keeps.
#ifndef OMBREL_SFNT_CMAP_H
#define OMBREL_SFNT_CMAP_H

#include "engine/service.h"
#include "engine/validator.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/sfnt.h"

// Flags a format-4 check returns (kept in the map's `flags`).
enum {
  SFNT_CMAP_UNSORTED = 1,    // segments out of order: lookups scan them linearly
  SFNT_CMAP_OVERLAPPING = 2  // sorted, but a segment starts inside the previous one
};

// The character-map object of every SFNT class.
struct SFNT_CMapRec_ {
  OB_CMapRec cmap;       // core part: public charmap, then the class
  const OB_Byte* data;   // first byte of the subtable
  OB_Int32 flags;        // what the check returned
  const OB_Byte* limit;  // end of the 'cmap' bytes that hold the subtable
};
typedef struct SFNT_CMapRec_ SFNT_CMapRec;
typedef SFNT_CMapRec* SFNT_CMap;

// What "tt-cmaps" answers for a map: SFNT_CMap_Info (engine/service.h).

// The validator of the character-map checks; num_glyphs is carried for the
// stricter levels, which nothing in this system asks for.
struct SFNT_ValidatorRec_ {
  OB_ValidatorRec validator;
  OB_UInt32 num_glyphs;
};
typedef struct SFNT_ValidatorRec_ SFNT_ValidatorRec;

typedef OB_Error (*SFNT_CMap_ValidateFunc)(const OB_Byte* table, OB_Validator valid);
typedef OB_Error (*SFNT_CMap_InfoFunc)(OB_CharMap charmap, SFNT_CMap_Info* info);

// An SFNT character-map class: the core class, then format, check and info.
struct SFNT_CMap_ClassRec_ {
  OB_CMap_ClassRec clazz;
  OB_UInt32 format;
  SFNT_CMap_ValidateFunc validate;
  SFNT_CMap_InfoFunc get_cmap_info;
};
typedef struct SFNT_CMap_ClassRec_ SFNT_CMap_ClassRec;
typedef const SFNT_CMap_ClassRec* SFNT_CMap_Class;

// Null-terminated list of the classes this build offers, in format order.
extern const SFNT_CMap_Class sfnt_cmap_classes[];

// The class for a subtable format, or null.
SFNT_CMap_Class SFNT_CMap_FindClass(OB_UInt32 format);

// Runs the class's check over [table, limit) at the default level. Returns the
// check's flags (>= 0) or the negated error it raised.
OB_Int32 SFNT_CMap_Check(SFNT_CMap_Class clazz, const OB_Byte* table, const OB_Byte* limit,
                         OB_UInt32 num_glyphs);

// Builds one character map per valid subtable of the bytes [table, table + length):
// the face's charmap array grows with each. OB_Err_Invalid_Table for a bad header,
// OB_Err_Out_Of_Memory when a map could not be allocated (the maps built so far
// stay), else OB_Err_Ok.
OB_Error SFNT_CMap_BuildFromTable(OB_Face face, const OB_Byte* table, OB_UInt32 length,
                                  OB_UInt32 num_glyphs);

// Builds the face's maps from its 'cmap' bytes: as SFNT_CMap_BuildFromTable.
OB_Error SFNT_Build_Charmaps(SFNT_Face face);

// The "tt-cmaps" service entry: forwards to the map's class.
OB_Error SFNT_Service_CMap_Info(OB_CharMap charmap, SFNT_CMap_Info* info);

// Init data of every SFNT class: the subtable and the end of its 'cmap' bytes.
struct SFNT_CMap_InitData {
  const OB_Byte* table;
  const OB_Byte* limit;
};

#endif
