// Entry points of the "psaux" module shared between its files.
#ifndef OMBREL_PSAUX_PSAUX_INTERNAL_H
#define OMBREL_PSAUX_PSAUX_INTERNAL_H

#include "psaux/interface.h"

// Growable table (table.cpp).
extern const PS_GrowTable_Ops PS_Table_Funcs;
OB_Error PS_Table_New(PS_GrowTable table, OB_Int32 count, OB_Memory memory);
void PS_Table_Compact(PS_GrowTable table);
OB_Error PS_Table_Append(PS_GrowTable table, OB_Int32 index, const void* data, OB_Int32 length);
void PS_Table_Done(PS_GrowTable table);

// Number and byte conversions over [*cursor, limit); each moves *cursor past
// what it read (conversions.cpp).
OB_Int32 PS_Conv_Strtol(OB_Byte** cursor, OB_Byte* limit, OB_Int32 radix);
// A decimal integer, or the PostScript radix form such as 16#FF.
OB_Int32 PS_Conv_ToInt(OB_Byte** cursor, OB_Byte* limit);
OB_Fixed PS_Conv_ToFixed(OB_Byte** cursor, OB_Byte* limit, OB_Int32 power_ten);
// Hexadecimal digits to bytes; at most 2 x n characters are examined.
OB_UInt32 PS_Conv_ASCIIHexDecode(OB_Byte** cursor, OB_Byte* limit, OB_Byte* buffer, OB_UInt32 n);

// Scanner (parser.cpp).
extern const PS_Scanner_Ops PS_Scanner_Funcs;
void PS_Skip_Spaces(OB_Byte** cursor, OB_Byte* limit);

// Type 1 decryption (eexec.cpp).
void PS_Decrypt_Block(OB_Byte* buffer, OB_UInt32 length, OB_UInt16 seed);

// Character-map classes (character_maps.cpp).
extern const PS_Encoding_CMap_List PS_Encoding_CMaps;
// Frees the pairs of a Unicode map built from glyph names.
void PS_CMap_Unicode_Done(OB_CMap cmap);

// AFM reader (afm_parser.cpp).
extern const PS_AFM_Ops PS_AFM_Funcs;
// The key's number in the AFM key table (a prefix of a key counts), or
// PS_AFM_KEY_UNKNOWN.
enum { PS_AFM_KEY_COUNT = 74, PS_AFM_KEY_UNKNOWN = 75 };
OB_Int32 PS_AFM_Tokenize(const char* text, OB_UInt32 length);

#endif
