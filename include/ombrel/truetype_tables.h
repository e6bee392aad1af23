/* Ombrel: the fixed SFNT tables as hosts read them through KZ_OB_Get_Sfnt_Table,
   raw table access and the naming table. Plain C; natural alignment. */
#ifndef OMBREL_OMBREL_TRUETYPE_TABLES_H
#define OMBREL_OMBREL_TRUETYPE_TABLES_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

/* 'head' (and 'bhed', same layout). */
typedef struct TT_Header_ {
  OB_UInt32 version; /* 16.16 */
  OB_UInt32 fontRevision;
  OB_Int32 checkSumAdjustment;
  OB_Int32 magicNumber;
  OB_UInt16 flags;
  OB_UInt16 unitsPerEm;
  OB_Int32 created[2];
  OB_Int32 modified[2];
  OB_Int16 xMin;
  OB_Int16 yMin;
  OB_Int16 xMax;
  OB_Int16 yMax;
  OB_UInt16 macStyle;
  OB_UInt16 lowestRecPPEM;
  OB_Int16 fontDirectionHint;
  OB_Int16 indexToLocFormat;
  OB_Int16 glyphDataFormat;
} TT_Header;

/* 'hhea'. The two metric pointers are never filled (always null). */
typedef struct TT_HoriHeader_ {
  OB_UInt32 version;
  OB_Int16 ascender;
  OB_Int16 descender;
  OB_Int16 lineGap;
  OB_UInt16 advanceWidthMax;
  OB_Int16 minLeftSideBearing;
  OB_Int16 minRightSideBearing;
  OB_Int16 xMaxExtent;
  OB_Int16 caretSlopeRise;
  OB_Int16 caretSlopeRun;
  OB_Int16 caretOffset;
  OB_Int16 reserved[4];
  OB_Int16 metricDataFormat;
  OB_UInt16 numberOfHMetrics;
  void* long_metrics;
  void* short_metrics;
} TT_HoriHeader;

/* 'vhea': the same layout as 'hhea'. */
typedef struct TT_VertHeader_ {
  OB_UInt32 version;
  OB_Int16 ascender;
  OB_Int16 descender;
  OB_Int16 lineGap;
  OB_UInt16 advanceHeightMax;
  OB_Int16 minTopSideBearing;
  OB_Int16 minBottomSideBearing;
  OB_Int16 yMaxExtent;
  OB_Int16 caretSlopeRise;
  OB_Int16 caretSlopeRun;
  OB_Int16 caretOffset;
  OB_Int16 reserved[4];
  OB_Int16 metricDataFormat;
  OB_UInt16 numberOfVMetrics;
  void* long_metrics;
  void* short_metrics;
} TT_VertHeader;

/* 'maxp'. A version-0.5 table fills only version and numGlyphs. */
typedef struct TT_MaxProfile_ {
  OB_Int32 version; /* 16.16 */
  OB_UInt16 numGlyphs;
  OB_UInt16 maxPoints;
  OB_UInt16 maxContours;
  OB_UInt16 maxCompositePoints;
  OB_UInt16 maxCompositeContours;
  OB_UInt16 maxZones;
  OB_UInt16 maxTwilightPoints;
  OB_UInt16 maxStorage;
  OB_UInt16 maxFunctionDefs;
  OB_UInt16 maxInstructionDefs;
  OB_UInt16 maxStackElements;
  OB_UInt16 maxSizeOfInstructions;
  OB_UInt16 maxComponentElements;
  OB_UInt16 maxComponentDepth;
} TT_MaxProfile;

/* 'OS/2'. A version of 0xFFFF marks the table as absent. */
typedef struct TT_OS2_ {
  OB_UInt16 version;
  OB_Int16 xAvgCharWidth;
  OB_UInt16 usWeightClass;
  OB_UInt16 usWidthClass;
  OB_UInt16 fsType;
  OB_Int16 ySubscriptXSize;
  OB_Int16 ySubscriptYSize;
  OB_Int16 ySubscriptXOffset;
  OB_Int16 ySubscriptYOffset;
  OB_Int16 ySuperscriptXSize;
  OB_Int16 ySuperscriptYSize;
  OB_Int16 ySuperscriptXOffset;
  OB_Int16 ySuperscriptYOffset;
  OB_Int16 yStrikeoutSize;
  OB_Int16 yStrikeoutPosition;
  OB_Int16 sFamilyClass;
  OB_Byte panose[10];
  OB_UInt32 ulUnicodeRange1;
  OB_UInt32 ulUnicodeRange2;
  OB_UInt32 ulUnicodeRange3;
  OB_UInt32 ulUnicodeRange4;
  OB_Byte achVendID[4];
  OB_UInt16 fsSelection;
  OB_UInt16 usFirstCharIndex;
  OB_UInt16 usLastCharIndex;
  OB_Int16 sTypoAscender;
  OB_Int16 sTypoDescender;
  OB_Int16 sTypoLineGap;
  OB_UInt16 usWinAscent;
  OB_UInt16 usWinDescent;
  /* version 1 */
  OB_UInt32 ulCodePageRange1;
  OB_UInt32 ulCodePageRange2;
  /* version 2 */
  OB_Int16 sxHeight;
  OB_Int16 sCapHeight;
  OB_UInt16 usDefaultChar;
  OB_UInt16 usBreakChar;
  OB_UInt16 usMaxContext;
} TT_OS2;

/* The 'post' header (the glyph names that follow it are read elsewhere). */
typedef struct TT_Postscript_ {
  OB_UInt32 FormatType;  /* 16.16 */
  OB_UInt32 italicAngle; /* 16.16 */
  OB_Int16 underlinePosition;
  OB_Int16 underlineThickness;
  OB_UInt32 isFixedPitch;
  OB_UInt32 minMemType42;
  OB_UInt32 maxMemType42;
  OB_UInt32 minMemType1;
  OB_UInt32 maxMemType1;
} TT_Postscript;

/* 'PCLT'. A version of 0 marks the table as absent. */
typedef struct TT_PCLT_ {
  OB_UInt32 Version;
  OB_UInt32 FontNumber;
  OB_UInt16 Pitch;
  OB_UInt16 xHeight;
  OB_UInt16 Style;
  OB_UInt16 TypeFamily;
  OB_UInt16 CapHeight;
  OB_UInt16 SymbolSet;
  OB_Byte TypeFace[16];
  OB_Byte CharacterComplement[8];
  OB_Byte FileName[6];
  OB_Int8 StrokeWeight;
  OB_Int8 WidthType;
  OB_Byte SerifStyle;
  OB_Byte Reserved;
} TT_PCLT;

/* Indices of KZ_OB_Get_Sfnt_Table. */
enum {
  OB_SFNT_HEAD = 0,
  OB_SFNT_MAXP = 1,
  OB_SFNT_OS2 = 2,
  OB_SFNT_HHEA = 3,
  OB_SFNT_VHEA = 4,
  OB_SFNT_POST = 5,
  OB_SFNT_PCLT = 6,
  OB_SFNT_MAX
};

/* One record of the naming table; the string is raw (not converted, not
   NUL-terminated) and stays owned by the face. */
typedef struct OB_SfntName_ {
  OB_UInt16 platform_id;
  OB_UInt16 encoding_id;
  OB_UInt16 language_id;
  OB_UInt16 name_id;
  OB_Byte* string;
  OB_UInt32 string_len;
} OB_SfntName;

OB_END_HEADER

#endif
