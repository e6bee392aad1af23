// The legacy level's own outline code: orientation and turns, 64-bit vector
// lengths, the cubic-arc check of its exact box and the cell sort of its
// anti-aliased scan converter.
#ifndef OMBREL_LEGACY_OUTLINE_TOOLS_H
#define OMBREL_LEGACY_OUTLINE_TOOLS_H

#include "ombrel/legacy.h"
#include "ombrel/types.h"

// +1 or -1, the turn at the first extreme point that turns; 1 when undecided.
OB_Int32 OB_Outline_FindOrientation(const OB_Outline* outline);
// 1 left, -1 right, 0 straight (also for an index outside the contours).
OB_Int32 OB_Outline_TurnAtPoint(const OB_Outline* outline, OB_Int32 index);
OB_Int32 OB_Vector_Length64(const OB_Vector* vector);
// Widens [*min, *max] by the range of the cubic arc y1..y4 on one axis.
void OB_BBox_CubicArcCheck(OB_Pos y1, OB_Pos y2, OB_Pos y3, OB_Pos y4, OB_Pos* min, OB_Pos* max);

struct OB_Gray_Cell {
  OB_Int32 x;
  OB_Int32 y;
  OB_Int32 cover;
  OB_Int32 area;
};
// Sorts cells by (y << 16) + x (32-bit, wrapping); equal keys in any order.
void OB_Gray_SortCells(OB_Gray_Cell* cells, OB_Int32 count);
// The same sort by row, then column, with a key that cannot wrap: for cells
// whose column passes 65534 or whose row passes 32767, where the 32-bit key
// would mix rows.
void OB_Gray_SortCellsWide(OB_Gray_Cell* cells, OB_Int32 count);

#endif
