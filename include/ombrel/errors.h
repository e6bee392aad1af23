/* Ombrel: error numbers. One number space for every subsystem; 0 is success. */
#ifndef OMBREL_OMBREL_ERRORS_H
#define OMBREL_OMBREL_ERRORS_H

enum {
  OB_Err_Ok = 0,
  OB_Err_Cannot_Open_Resource = 1,
  /* The same number from a scan converter: a band it cannot render (the walk of
     the outline failed, or the anti-aliased converter cannot halve the band). */
  OB_Err_Cannot_Render_Band = OB_Err_Cannot_Open_Resource,
  OB_Err_Unknown_File_Format = 2,
  OB_Err_Invalid_File_Format = 3,
  OB_Err_Invalid_Version = 4, /* module requires a newer engine */
  OB_Err_Lower_Module_Version = 5,
  OB_Err_Invalid_Argument = 6,
  OB_Err_Unimplemented_Feature = 7,
  OB_Err_Invalid_Table = 8,
  OB_Err_Invalid_Offset = 9,
  OB_Err_Array_Too_Large = 10,
  OB_Err_Invalid_Glyph_Index = 16,
  OB_Err_Invalid_Character_Code = 17,
  OB_Err_Invalid_Glyph_Format = 18,
  OB_Err_Cannot_Render_Glyph = 19,
  OB_Err_Invalid_Outline = 20,
  OB_Err_Invalid_Composite = 21,
  OB_Err_Too_Many_Hints = 22,
  OB_Err_Invalid_Pixel_Size = 23, /* no matching strike */
  OB_Err_Invalid_Handle = 32,     /* not a font driver */
  OB_Err_Invalid_Library_Handle = 33,
  OB_Err_Invalid_Driver_Handle = 34,
  OB_Err_Invalid_Face_Handle = 35,
  OB_Err_Invalid_Size_Handle = 36,
  OB_Err_Invalid_Slot_Handle = 37,
  OB_Err_Invalid_CharMap_Handle = 38,
  OB_Err_Invalid_Cache_Handle = 39,
  OB_Err_Invalid_Stream_Handle = 40,
  OB_Err_Too_Many_Drivers = 48,
  OB_Err_Too_Many_Extensions = 49,
  OB_Err_Out_Of_Memory = 64,
  OB_Err_Unlisted_Object = 65,
  OB_Err_Cannot_Open_Stream = 81,
  OB_Err_Invalid_Stream_Seek = 82,
  OB_Err_Invalid_Stream_Skip = 83,
  OB_Err_Invalid_Stream_Read = 84,
  OB_Err_Invalid_Stream_Operation = 85, /* every bad seek, read or frame */
  OB_Err_Invalid_Frame_Operation = 86,
  OB_Err_Nested_Frame_Access = 87,
  OB_Err_Invalid_Frame_Read = 88,
  OB_Err_Raster_Uninitialized = 96,
  OB_Err_Raster_Corrupted = 97,
  OB_Err_Raster_Overflow = 98,
  OB_Err_Raster_Negative_Height = 99,
  OB_Err_Too_Many_Caches = 112,
  OB_Err_Invalid_Opcode = 128,
  OB_Err_Too_Few_Arguments = 129,
  OB_Err_Stack_Overflow = 130,
  OB_Err_Code_Overflow = 131,
  OB_Err_Bad_Argument = 132,
  OB_Err_Divide_By_Zero = 133,
  OB_Err_Invalid_Reference = 134,
  OB_Err_Debug_OpCode = 135,
  OB_Err_ENDF_In_Exec_Stream = 136,
  OB_Err_Nested_DEFS = 137,
  OB_Err_Invalid_CodeRange = 138,
  OB_Err_Execution_Too_Long = 139,
  OB_Err_Too_Many_Function_Defs = 140,
  OB_Err_Too_Many_Instruction_Defs = 141,
  OB_Err_Table_Missing = 142,
  OB_Err_Horiz_Header_Missing = 143,
  OB_Err_Locations_Missing = 144,
  OB_Err_Name_Table_Missing = 145,
  OB_Err_CMap_Table_Missing = 146,
  OB_Err_Hmtx_Table_Missing = 147,
  OB_Err_Post_Table_Missing = 148,
  OB_Err_Invalid_Horiz_Metrics = 149,
  OB_Err_Invalid_CharMap_Format = 150,
  OB_Err_Invalid_PPem = 151,
  OB_Err_Invalid_Vert_Metrics = 152,
  OB_Err_Could_Not_Find_Context = 153,
  OB_Err_Invalid_Post_Table_Format = 154,
  OB_Err_Invalid_Post_Table = 155,
  OB_Err_Syntax_Error = 160,
  OB_Err_Stack_Underflow = 161,
  OB_Err_Ignore = 162,
  OB_Err_Missing_Startfont_Field = 176,
  OB_Err_Missing_Font_Field = 177,
  OB_Err_Missing_Size_Field = 178,
  OB_Err_Missing_Fontboundingbox_Field = 179,
  OB_Err_Missing_Chars_Field = 180,
  OB_Err_Missing_Startchar_Field = 181,
  OB_Err_Missing_Encoding_Field = 182,
  OB_Err_Missing_Bbx_Field = 183,
  OB_Err_Bbx_Too_Big = 184,
  OB_Err_Corrupted_Font_Header = 185
};

/* Numbers of the legacy deliverable's TrueType scheme used by its SFNT container. */
enum {
  OB_Err_Legacy_CMap_Missing = 0x435,
  OB_Err_Legacy_Invalid_CharMap_Format = 0x441,
  OB_Err_Legacy_Invalid_PPem = 0x442
};

#endif
