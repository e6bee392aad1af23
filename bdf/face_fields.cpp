// Face fields shared by the "bdf" and "pcf" drivers: style, charset test, strike,
// and the lookups of their character maps.
#include "bdf/face_fields.h"

#include <string.h>
#include <strings.h>

#include "engine/memory.h"

namespace {

// POINT_SIZE is in tenths of a point at 72.27 points per inch; the strike size
// is in 64ths of a point at 72: x 64 x 72 / (10 x 72.27) = x 460800 / 72270.
constexpr OB_Int64 kDecipointsTo26Dot6 = 460800;
constexpr OB_Int64 kPrinterPointsPerInch = 72270;
// Half the divisor, added before dividing so that a positive size rounds to nearest. A POINT_SIZE
// of 120 gives (55296000 + 36135) / 72270 = 765, a little under 12 x 64 because printer's points
// are smaller.
constexpr OB_Int64 kRoundHalf = kPrinterPointsPerInch / 2;
constexpr OB_Int64 kPointsPerInch = 72;

OB_Int32 Clamp32(OB_Int64 v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<OB_Int32>(v);
}

// Tests the first letter only, so "Normal" and any other word in N are left out of the style name.
// The string must not be null.
bool StartsWithN(const char* s) { return s[0] == 'N' || s[0] == 'n'; }

// Lower bound of code among the rows: the first row whose code is not below it.
OB_UInt32 LowerBound(const BDF_CMapRec* cmap, OB_UInt32 code, bool* found) {
  // Rows before low have smaller codes and rows from high on have larger ones. With codes 32, 33,
  // 40, 65 and code 34, high drops to 2, low rises to 2, and position 2 (code 40) is returned with
  // found false.
  OB_UInt32 low = 0, high = cmap->num_encodings;
  *found = false;
  while (low < high) {
    OB_UInt32 mid = low + (high - low) / 2;
    OB_UInt32 c = cmap->encodings[mid].enc;
    if (c == code) {
      *found = true;
      return mid;
    }
    if (c < code)
      low = mid + 1;
    else
      high = mid;
  }
  // This equals num_encodings when all codes are smaller, so callers must check found or the bound
  // before reading a row.
  return low;
}

}  // namespace

OB_UInt32 BDF_CMap_Find(const BDF_CMapRec* cmap, OB_UInt32 code) {
  bool found;
  OB_UInt32 at = LowerBound(cmap, code, &found);
  return found ? static_cast<OB_UInt32>(cmap->encodings[at].glyph) + 1 : 0;
}

OB_UInt32 BDF_CMap_Step(const BDF_CMapRec* cmap, OB_UInt32* acode) {
  // Adding 1 to the highest code would wrap to 0 and start the walk again, so the walk ends here.
  if (*acode == 0xFFFFFFFFu) {
    *acode = 0;
    return 0;
  }
  bool found;
  // Searching for the next code makes the step strictly upward: from 33 in a table of 32, 33, 40
  // it looks for 34 and lands on 40.
  OB_UInt32 at = LowerBound(cmap, *acode + 1, &found);
  if (at < cmap->num_encodings) {
    *acode = cmap->encodings[at].enc;
    return static_cast<OB_UInt32>(cmap->encodings[at].glyph) + 1;
  }
  *acode = 0;
  return 0;
}

// The rows belong to the face, so they are not freed here.
void BDF_CMap_Clear(OB_CMap cmap) {
  BDF_CMapRec* map = reinterpret_cast<BDF_CMapRec*>(cmap);
  map->num_encodings = 0;
  map->encodings = nullptr;
}

// Joins add-style, weight, slant and set width in that order. "Sans Serif", "Bold", "I" and
// "Normal" give "Sans-Serif Bold Italic" with both flags set. A weight not starting with B adds
// nothing. The caller owns the name, and the outputs are written only on success.
OB_Error BDF_Style_From_Names(OB_Memory memory, const char* add_style, const char* weight,
                              const char* slant, const char* setwidth, char** astyle_name,
                              OB_Int32* astyle_flags) {
  const char* parts[4] = {};
  OB_Int32 flags = 0;
  if (add_style && add_style[0] && !StartsWithN(add_style)) parts[0] = add_style;
  if (weight && (weight[0] == 'B' || weight[0] == 'b')) {
    parts[1] = "Bold";
    flags |= OB_STYLE_FLAG_BOLD;
  }
  if (slant) {
    if (slant[0] == 'O' || slant[0] == 'o') {
      parts[2] = "Oblique";
      flags |= OB_STYLE_FLAG_ITALIC;
    } else if (slant[0] == 'I' || slant[0] == 'i') {
      parts[2] = "Italic";
      flags |= OB_STYLE_FLAG_ITALIC;
    }
  }
  if (setwidth && setwidth[0] && !StartsWithN(setwidth)) parts[3] = setwidth;

  // The extra 1 per part pays for the spaces between parts and, with the last one, for the closing
  // null that the zeroed allocation supplies.
  size_t length = 0;
  for (const char* part : parts)
    if (part) length += strlen(part) + 1;
  if (length == 0) length = sizeof("Regular");
  if (length > 0x7FFFFFFF) return OB_Err_Out_Of_Memory;
  OB_Error error = OB_Err_Ok;
  char* name =
      static_cast<char*>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(length), &error));
  if (error) return error;
  char* out = name;
  for (int i = 0; i < 4; i++) {
    if (!parts[i]) continue;
    if (out != name) *out++ = ' ';
    // Spaces inside the font's own words become hyphens, so a space in the result only separates
    // parts.
    for (const char* s = parts[i]; *s; s++) *out++ = (*s == ' ' && (i == 0 || i == 3)) ? '-' : *s;
  }
  if (out == name) strcpy(name, "Regular");
  *astyle_name = name;
  *astyle_flags = flags;
  return OB_Err_Ok;
}

bool BDF_Charset_Is_Unicode(const char* registry, const char* encoding) {
  // ISO 8859-1 counts as Unicode because its codes equal the first 256 Unicode code points. What
  // follows the three letters must match exactly.
  if (!registry || strncasecmp(registry, "iso", 3) != 0) return false;
  const char* rest = registry + 3;
  return strcmp(rest, "10646") == 0 ||
         (strcmp(rest, "8859") == 0 && encoding && strcmp(encoding, "1") == 0);
}

void BDF_Strike_Compute(const BDF_Strike_Source& source, OB_Bitmap_Size* strike) {
  // The sum is unsigned, so extreme values wrap in a defined way before being cut to 16 bits.
  const OB_Int16 height =
      static_cast<OB_Int16>(source.ascent + static_cast<OB_UInt32>(source.descent));
  strike->height = height;
  // AVERAGE_WIDTH is in tenths of a pixel: 75 gives (75 + 5) / 10 = 8. Without it the width is two
  // thirds of the height, 12 for 18. It is stored before the size step, which may use it.
  OB_Int64 width = source.average_width.present
                       ? (static_cast<OB_Int64>(source.average_width.value) + 5) / 10
                       : static_cast<OB_Int64>(height) * 2 / 3;
  strike->width = static_cast<OB_Int16>(width);

  OB_Int64 size;
  if (source.point_size.present)
    size = (static_cast<OB_Int64>(source.point_size.value) * kDecipointsTo26Dot6 + kRoundHalf) /
           kPrinterPointsPerInch;
  else
    size = source.size_from_width ? static_cast<OB_Int64>(strike->width) * 64 : 0;
  strike->size = Clamp32(size);

  const OB_Int16 rx =
      source.resolution_x.present ? static_cast<OB_Int16>(source.resolution_x.value) : 0;
  const OB_Int16 ry =
      source.resolution_y.present ? static_cast<OB_Int16>(source.resolution_y.value) : 0;
  OB_Int64 y_ppem =
      source.pixel_size.present ? static_cast<OB_Int64>(source.pixel_size.value) * 64 : 0;
  // A missing or zero PIXEL_SIZE falls back to the size in points scaled by the vertical
  // resolution: 765 at 100 dpi gives 1062. With no resolution the size is taken as it is.
  if (y_ppem == 0) {
    y_ppem = strike->size;
    if (ry != 0) y_ppem = y_ppem * ry / kPointsPerInch;
  }
  strike->y_ppem = Clamp32(y_ppem);
  // Unequal resolutions mean pixels that are not square: a y_ppem of 1088 at 75 by 100 dpi gives
  // 816. Both must be nonzero, which also keeps the division valid.
  strike->x_ppem = (rx != 0 && ry != 0) ? Clamp32(static_cast<OB_Int64>(strike->y_ppem) * rx / ry)
                                        : strike->y_ppem;
}
