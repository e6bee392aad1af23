// Multiple Masters: the blend record of a Type 1 face, the four keywords that
// build it, the checks after reading, and the "multi-masters" service that reads
// it and rewrites its weight vector.
#include <string.h>

#include "engine/memory.h"
#include "ombrel/fixed_point.h"
#include "type1/type1_objects.h"

namespace {

// Collects a Multiple Masters font's designs, axes and maps while its keywords are read, and later
// turns axis coordinates into design weights. The keyword callbacks can come in any order, because
// T1_MasterBlend_Reserve allocates each part once its counts are known; they report failure
// through scanner->error. T1_Blend_Check then drops an incomplete blend, so the service functions
// can rely on designs, axes and a map for each axis. Coordinates pass from
// T1_MM_Set_Var_Design_Coords through T1_MM_Set_Design_Coords to T1_MM_Set_Blend_Coords, which
// rewrites weight_vector, while default_weight_vector keeps the font's values for
// T1_MM_Get_Var_Info.
constexpr OB_Fixed kFixedOne = 0x10000;

T1_Face FaceOf(OB_Face face) { return reinterpret_cast<T1_Face>(face); }
PS_Scanner ScannerOf(void* loader) { return &static_cast<T1_ReadState*>(loader)->parser.root; }

// Keeps the low 32 bits, so sums and products of font values wrap instead of overflowing a signed
// type.
inline OB_Int32 Wrap(OB_Int64 v) { return static_cast<OB_Int32>(static_cast<OB_UInt32>(v)); }

// Reads the token list at the cursor; false (the error set) when the count is
// negative (ignored keyword) or outside [1, max].
bool ReadList(PS_Scanner scanner, PS_TokenSpan* tokens, OB_UInt32 max, OB_Int32* count) {
  scanner->funcs.read_token_list(scanner, tokens, max, count);
  if (*count < 0) {
    scanner->error = OB_Err_Ignore;
    return false;
  }
  // The count can exceed max, and the callers loop up to it over arrays of max entries.
  if (*count < 1 || static_cast<OB_UInt32>(*count) > max) {
    scanner->error = OB_Err_Invalid_File_Format;
    return false;
  }
  return true;
}

// Frees the strings of one font-info record.
void FreeFontInfoStrings(OB_Memory memory, PS_FontInfoRec* info) {
  ob::Free(memory, info->version);
  ob::Free(memory, info->notice);
  ob::Free(memory, info->full_name);
  ob::Free(memory, info->family_name);
  ob::Free(memory, info->weight);
}

}  // namespace

// A count of zero means "not known yet". The first nonzero count is fixed, and a later different
// one is a format error. For example, axis types reserve (0, 2), a weight vector then reserves (4,
// 0), and that second call has both counts and allocates the positions.
OB_Error T1_MasterBlend_Reserve(T1_Face face, OB_UInt32 num_designs, OB_UInt32 num_axis) {
  OB_Memory memory = face->root.memory;
  OB_Error error = OB_Err_Ok;
  // These limits match the fixed arrays in the blend record and keep the size products below
  // small.
  if (num_designs > kT1MaxMMDesigns || num_axis > kT1MaxMMAxes) return OB_Err_Invalid_File_Format;
  if (!face->blend) {
    face->blend = ob::New<T1_MasterBlend>(memory, &error);
    if (error) return error;
  }
  T1_MasterBlend* blend = face->blend;

  if (num_designs) {
    if (blend->num_designs == 0) {
      OB_Int32 n = static_cast<OB_Int32>(num_designs);
      // Each allocation is tried only if the previous one succeeded, and nothing is attached to
      // the blend until all four exist. A failure therefore leaves num_designs at 0, as if the
      // call had not been made.
      PS_FontInfoRec* infos = ob::NewArray<PS_FontInfoRec>(memory, n, &error);
      PS_PrivateRec* privates = error ? nullptr : ob::NewArray<PS_PrivateRec>(memory, n, &error);
      OB_BBox* bboxes = error ? nullptr : ob::NewArray<OB_BBox>(memory, n, &error);
      OB_Fixed* weights = error ? nullptr : ob::NewArray<OB_Fixed>(memory, 2 * n, &error);
      if (error) {
        ob::Free(memory, infos);
        ob::Free(memory, privates);
        ob::Free(memory, bboxes);
        return error;
      }
      // Entry 0 refers to the face's own records, which the blend does not own; the designs take
      // entries 1 to num_designs.
      blend->font_infos[0] = &face->type1.font_info;
      blend->privates[0] = &face->type1.private_dict;
      blend->bboxes[0] = &face->type1.font_bbox;
      for (OB_UInt32 i = 0; i < num_designs; i++) {
        blend->font_infos[i + 1] = infos + i;
        blend->privates[i + 1] = privates + i;
        blend->bboxes[i + 1] = bboxes + i;
      }
      // Both vectors share one allocation: with 4 designs it holds 8 values and the defaults start
      // at index 4. Only weight_vector may be freed.
      blend->weight_vector = weights;
      blend->default_weight_vector = weights + n;
      blend->num_designs = num_designs;
    } else if (blend->num_designs != num_designs) {
      return OB_Err_Invalid_File_Format;
    }
  }

  if (num_axis) {
    if (blend->num_axis != 0 && blend->num_axis != num_axis) return OB_Err_Invalid_File_Format;
    blend->num_axis = num_axis;
  }

  // Runs once, in whichever call completes the two counts. All positions lie in one block: with 4
  // designs and 2 axes it has 8 values, and design 3 starts at index 6.
  if (blend->num_designs && blend->num_axis && !blend->design_pos[0]) {
    OB_Int32 total = static_cast<OB_Int32>(blend->num_designs * blend->num_axis);
    OB_Fixed* block = ob::NewArray<OB_Fixed>(memory, total, &error);
    if (error) return error;
    for (OB_UInt32 i = 0; i < blend->num_designs; i++)
      blend->design_pos[i] = block + i * blend->num_axis;
  }
  return OB_Err_Ok;
}

// Frees a blend at any stage of building. Several pointers lead into the middle of shared blocks;
// those are only cleared, and the block is freed through its first pointer.
void T1_Blend_Free(T1_Face face) {
  T1_MasterBlend* blend = face->blend;
  if (!blend) return;
  OB_Memory memory = face->root.memory;
  // Design 0 holds the start of the block that all positions share.
  OB_Memory_Free(memory, blend->design_pos[0]);
  for (OB_Fixed*& pos : blend->design_pos) pos = nullptr;
  if (blend->num_designs) {
    // The strings go first, since they are reached through the array freed next. Entry 0 is left
    // out because it is the face's own font info.
    for (OB_UInt32 i = 1; i <= blend->num_designs; i++)
      FreeFontInfoStrings(memory, blend->font_infos[i]);
    OB_Memory_Free(memory, blend->font_infos[1]);
    OB_Memory_Free(memory, blend->privates[1]);
    OB_Memory_Free(memory, blend->bboxes[1]);
  }
  // The bound is inclusive because entry 0 comes on top of the designs.
  for (OB_UInt32 i = 0; i <= kT1MaxMMDesigns; i++) {
    blend->font_infos[i] = nullptr;
    blend->privates[i] = nullptr;
    blend->bboxes[i] = nullptr;
  }
  ob::Free(memory, blend->weight_vector);
  blend->default_weight_vector = nullptr;
  for (char*& name : blend->axis_names) ob::Free(memory, name);
  for (T1_AxisMap& map : blend->design_map) {
    // The blend points are the second half of this allocation.
    ob::Free(memory, map.design_points);
    map.blend_points = nullptr;
    map.num_points = 0;
  }
  ob::Free(memory, face->blend);
}

// Called once the keywords have been read. An incomplete blend is removed without an error, so the
// font goes on as an ordinary Type 1 face; only the buildchar allocation can make this fail.
OB_Error T1_Blend_Check(T1_Face face) {
  T1_MasterBlend* blend = face->blend;
  if (blend && blend->num_design_vector != 0 && blend->num_design_vector != blend->num_axis)
    blend->num_design_vector = 0;
  if (blend && (blend->num_designs == 0 || blend->num_axis == 0)) {
    T1_Blend_Free(face);
    blend = nullptr;
  }
  if (blend) {
    for (OB_UInt32 i = 0; i < blend->num_axis; i++) {
      // Later code reads entry num_points - 1 of an axis map, so an axis without points cannot be
      // kept.
      if (blend->design_map[i].num_points == 0) {
        T1_Blend_Free(face);
        blend = nullptr;
        break;
      }
    }
  }
  // Only fonts that kept their blend get the array. On failure the length is reset so that it does
  // not promise entries that do not exist.
  if (blend && face->len_buildchar > 0) {
    OB_Error error = OB_Err_Ok;
    face->buildchar = ob::NewArray<OB_Fixed>(face->root.memory,
                                             static_cast<OB_Int32>(face->len_buildchar), &error);
    if (error) {
      face->len_buildchar = 0;
      return error;
    }
  }
  return OB_Err_Ok;
}

// ---- keywords -------------------------------------------------------------------------

void T1_Keyword_BlendAxisTypes(OB_Face face, void* loader) {
  T1_Face t1 = FaceOf(face);
  PS_Scanner scanner = ScannerOf(loader);
  PS_TokenSpan tokens[kT1MaxMMAxes];
  OB_Int32 count = 0;
  if (!ReadList(scanner, tokens, kT1MaxMMAxes, &count)) return;
  OB_Error error = T1_MasterBlend_Reserve(t1, 0, static_cast<OB_UInt32>(count));
  if (error) {
    scanner->error = error;
    return;
  }
  T1_MasterBlend* blend = t1->blend;
  for (OB_Int32 i = 0; i < count; i++) {
    const OB_Byte* start = tokens[i].start;
    // The slash of a literal name is dropped: "/Weight" is stored as "Weight".
    if (start < tokens[i].limit && *start == '/') start++;
    OB_Int32 length = static_cast<OB_Int32>(tokens[i].limit - start);
    if (length <= 0) {
      scanner->error = OB_Err_Invalid_File_Format;
      return;
    }
    // A repeated keyword replaces the earlier names. The raw allocation is enough, as the copy and
    // the terminator fill it completely.
    ob::Free(face->memory, blend->axis_names[i]);
    blend->axis_names[i] = static_cast<char*>(OB_Memory_AllocRaw(face->memory, length + 1, &error));
    if (error) {
      scanner->error = error;
      return;
    }
    memcpy(blend->axis_names[i], start, static_cast<size_t>(length));
    blend->axis_names[i][length] = '\0';
  }
}

// Reads a list of lists, one inner list per design with one number per axis. [[0 0][1 0][0 1][1
// 1]] means 4 designs on 2 axes, and design_pos[1] becomes 1.0, 0.
void T1_Keyword_BlendDesignPositions(OB_Face face, void* loader) {
  T1_Face t1 = FaceOf(face);
  PS_Scanner scanner = ScannerOf(loader);
  PS_TokenSpan designs[kT1MaxMMDesigns];
  OB_Int32 num_designs = 0;
  if (!ReadList(scanner, designs, kT1MaxMMDesigns, &num_designs)) return;
  // Nested lists are read by narrowing the scanner to one token at a time. The original window
  // must come back on every path, so errors below leave the loop with break rather than return.
  OB_Byte* saved_cursor = scanner->cursor;
  OB_Byte* saved_limit = scanner->limit;
  OB_Int32 num_axis = 0;
  for (OB_Int32 n = 0; n < num_designs && !scanner->error; n++) {
    scanner->cursor = designs[n].start;
    scanner->limit = designs[n].limit;
    PS_TokenSpan axes[kT1MaxMMAxes];
    OB_Int32 count = 0;
    scanner->funcs.read_token_list(scanner, axes, kT1MaxMMAxes, &count);
    // The first design settles the number of axes. Space is reserved here, before any position is
    // stored, because design_pos needs both counts.
    if (n == 0) {
      if (count < 1 || count > static_cast<OB_Int32>(kT1MaxMMAxes)) {
        scanner->error = OB_Err_Invalid_File_Format;
        break;
      }
      num_axis = count;
      OB_Error error = T1_MasterBlend_Reserve(t1, static_cast<OB_UInt32>(num_designs),
                                              static_cast<OB_UInt32>(num_axis));
      if (error) {
        scanner->error = error;
        break;
      }
    } else if (count != num_axis) {
      // This also catches a negative count from a design that is not a list.
      scanner->error = OB_Err_Invalid_File_Format;
      break;
    }
    for (OB_Int32 axis = 0; axis < num_axis; axis++) {
      scanner->cursor = axes[axis].start;
      scanner->limit = axes[axis].limit;
      t1->blend->design_pos[n][axis] = scanner->funcs.read_fixed(scanner, 0);
    }
  }
  scanner->cursor = saved_cursor;
  scanner->limit = saved_limit;
}

// Reads, for each axis, a list of pairs that tie a design value to a blend value: [[100 0][900 1]]
// maps 100 to 0 and 900 to 1.0.
void T1_Keyword_BlendDesignMap(OB_Face face, void* loader) {
  T1_Face t1 = FaceOf(face);
  PS_Scanner scanner = ScannerOf(loader);
  PS_TokenSpan axes[kT1MaxMMAxes];
  OB_Int32 num_axis = 0;
  if (!ReadList(scanner, axes, kT1MaxMMAxes, &num_axis)) return;
  OB_Error error = T1_MasterBlend_Reserve(t1, 0, static_cast<OB_UInt32>(num_axis));
  if (error) {
    scanner->error = error;
    return;
  }
  T1_MasterBlend* blend = t1->blend;
  OB_Byte* saved_cursor = scanner->cursor;
  OB_Byte* saved_limit = scanner->limit;
  for (OB_Int32 n = 0; n < num_axis && !scanner->error; n++) {
    T1_AxisMap* map = &blend->design_map[n];
    // A second map for the same axis is refused; storing it would lose the first allocation.
    if (map->design_points) {
      scanner->error = OB_Err_Invalid_File_Format;
      break;
    }
    scanner->cursor = axes[n].start;
    scanner->limit = axes[n].limit;
    PS_TokenSpan points[kT1MaxMMMapPoints];
    OB_Int32 num_points = 0;
    scanner->funcs.read_token_list(scanner, points, kT1MaxMMMapPoints, &num_points);
    if (num_points < 1 || num_points > static_cast<OB_Int32>(kT1MaxMMMapPoints)) {
      scanner->error = OB_Err_Invalid_File_Format;
      break;
    }
    // One block holds all design values followed by all blend values, so 3 points take 6 entries
    // and blend_points starts at index 3.
    map->design_points = ob::NewArray<OB_Int32>(face->memory, 2 * num_points, &error);
    if (error) {
      scanner->error = error;
      break;
    }
    map->blend_points = map->design_points + num_points;
    map->num_points = static_cast<OB_Byte>(num_points);
    for (OB_Int32 p = 0; p < num_points; p++) {
      // Steps over the bracket that opens the pair. The two reads share the cursor, so the design
      // value must be read before the blend value.
      scanner->cursor = points[p].start + 1;
      scanner->limit = points[p].limit;
      map->design_points[p] = scanner->funcs.read_int(scanner);
      map->blend_points[p] = scanner->funcs.read_fixed(scanner, 0);
    }
  }
  scanner->cursor = saved_cursor;
  scanner->limit = saved_limit;
}

// May come before or after the other keywords: it creates the designs if there are none, and
// otherwise its count must match theirs.
void T1_Keyword_WeightVector(OB_Face face, void* loader) {
  T1_Face t1 = FaceOf(face);
  PS_Scanner scanner = ScannerOf(loader);
  PS_TokenSpan values[kT1MaxMMDesigns];
  OB_Int32 count = 0;
  if (!ReadList(scanner, values, kT1MaxMMDesigns, &count)) return;
  if (!t1->blend || t1->blend->num_designs == 0) {
    OB_Error error = T1_MasterBlend_Reserve(t1, static_cast<OB_UInt32>(count), 0);
    if (error) {
      scanner->error = error;
      return;
    }
  } else if (t1->blend->num_designs != static_cast<OB_UInt32>(count)) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  T1_MasterBlend* blend = t1->blend;
  OB_Byte* saved_cursor = scanner->cursor;
  OB_Byte* saved_limit = scanner->limit;
  for (OB_Int32 n = 0; n < count; n++) {
    scanner->cursor = values[n].start;
    scanner->limit = values[n].limit;
    OB_Fixed value = scanner->funcs.read_fixed(scanner, 0);
    // The current weights can be rewritten by the service, so the font's own are kept a second
    // time.
    blend->weight_vector[n] = value;
    blend->default_weight_vector[n] = value;
  }
  scanner->cursor = saved_cursor;
  scanner->limit = saved_limit;
}

// ---- the service ------------------------------------------------------------------------

OB_Error T1_MM_Get_Master_Info(OB_Face face, OB_Multi_Master* master) {
  T1_MasterBlend* blend = FaceOf(face)->blend;
  if (!blend) return OB_Err_Invalid_Argument;
  master->num_axis = blend->num_axis;
  master->num_designs = blend->num_designs;
  for (OB_UInt32 i = 0; i < blend->num_axis; i++) {
    const T1_AxisMap& map = blend->design_map[i];
    master->axis[i].name = blend->axis_names[i];
    // The first and last points are taken as the range, which relies on the map running in
    // ascending order. The names set above remain the property of the blend.
    master->axis[i].minimum = map.num_points ? map.design_points[0] : 0;
    master->axis[i].maximum = map.num_points ? map.design_points[map.num_points - 1] : 0;
  }
  return OB_Err_Ok;
}

// Treats the designs as corners of a cube: bit j of the design number picks the coordinate of axis
// j or its complement, and the weight is the product. Coordinates 0.25 and 0.5 give designs 0 to 3
// the weights 0.375, 0.125, 0.375 and 0.125, which add up to 1.
OB_Error T1_MM_Set_Blend_Coords(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords) {
  T1_MasterBlend* blend = FaceOf(face)->blend;
  if (!blend || num_coords != blend->num_axis || !coords) return OB_Err_Invalid_Argument;
  for (OB_UInt32 m = 0; m < blend->num_designs; m++) {
    OB_Fixed weight = kFixedOne;
    for (OB_UInt32 j = 0; j < blend->num_axis; j++) {
      OB_Fixed f = coords[j];
      // Clamping to 0..1 keeps the complement, and so the weight, from going negative.
      if (f < 0) f = 0;
      if (f > kFixedOne) f = kFixedOne;
      if (!(m & (1u << j))) f = kFixedOne - f;
      weight = KZ_OB_MulFix(weight, f);
    }
    blend->weight_vector[m] = weight;
  }
  return OB_Err_Ok;
}

// Converts whole design units to blend positions along each axis map and passes them on. Values
// beyond either end take the blend value of that end.
OB_Error T1_MM_Set_Design_Coords(OB_Face face, OB_UInt32 num_coords, OB_Int32* coords) {
  T1_MasterBlend* blend = FaceOf(face)->blend;
  if (!blend || num_coords != blend->num_axis || !coords) return OB_Err_Invalid_Argument;
  OB_Fixed normalized[kT1MaxMMAxes] = {};
  for (OB_UInt32 n = 0; n < blend->num_axis; n++) {
    const T1_AxisMap& map = blend->design_map[n];
    const OB_Int32* design = map.design_points;
    const OB_Fixed* blended = map.blend_points;
    OB_Int32 p = map.num_points;
    OB_Int32 v = coords[n];
    if (p == 0) return OB_Err_Invalid_Argument;
    OB_Fixed result = blended[p - 1];
    bool done = false;
    for (OB_Int32 k = 0; k < p; k++) {
      // A value that is itself a map point gets its exact blend value, free of rounding.
      if (v == design[k]) {
        result = blended[k];
        done = true;
        break;
      }
    }
    if (!done) {
      if (v < design[0]) {
        result = blended[0];
      } else if (v > design[p - 1]) {
        result = blended[p - 1];
      } else {
        for (OB_Int32 a = 1; a < p; a++) {
          // Finds the first point above v and interpolates from the one before it. With points
          // 100, 400 and 900 mapped to 0, 0.5 and 1, v = 650 gives 0.5 + 250 * 0.5 / 500 = 0.75.
          // The divisor is not zero before wrapping, because v lies strictly between the two
          // points.
          if (design[a] > v) {
            OB_Int32 b = a - 1;
            result = Wrap(static_cast<OB_Int64>(blended[b]) +
                          KZ_OB_MulDiv(Wrap(static_cast<OB_Int64>(v) - design[b]),
                                       Wrap(static_cast<OB_Int64>(blended[a]) - blended[b]),
                                       Wrap(static_cast<OB_Int64>(design[a]) - design[b])));
            break;
          }
        }
      }
    }
    normalized[n] = result;
  }
  return T1_MM_Set_Blend_Coords(face, blend->num_axis, normalized);
}

// Rounds 16.16 coordinates to whole design units, so 400.75 is used as 401. The count is checked
// first because it bounds the local array; the exact match with the blend's axes is tested by the
// next function.
OB_Error T1_MM_Set_Var_Design_Coords(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords) {
  if (num_coords < 1 || num_coords > kT1MaxMMAxes || !coords) return OB_Err_Invalid_Argument;
  OB_Int32 design[kT1MaxMMAxes];
  for (OB_UInt32 i = 0; i < num_coords; i++) design[i] = KZ_OB_RoundFix(coords[i]) >> 16;
  return T1_MM_Set_Design_Coords(face, num_coords, design);
}

// Returns one zeroed block holding the header and its axes, so a single free releases it. The axis
// names still belong to the face's blend and must not be freed or used after it. *variation is
// written only on success.
OB_Error T1_MM_Get_Var_Info(OB_Face face, OB_MM_Var** variation) {
  OB_Multi_Master master;
  OB_Error error = T1_MM_Get_Master_Info(face, &master);
  if (error) return error;
  T1_MasterBlend* blend = FaceOf(face)->blend;
  OB_Int32 size = static_cast<OB_Int32>(sizeof(OB_MM_Var) + master.num_axis * sizeof(OB_Var_Axis));
  auto* var = static_cast<OB_MM_Var*>(OB_Memory_AllocZeroed(face->memory, size, &error));
  if (error) return error;
  var->num_axis = master.num_axis;
  var->num_designs = master.num_designs;
  var->num_namedstyles = 0xFFFFFFFFu;
  var->axis = reinterpret_cast<OB_Var_Axis*>(var + 1);
  var->namedstyle = nullptr;
  for (OB_UInt32 i = 0; i < master.num_axis; i++) {
    OB_Var_Axis* axis = &var->axis[i];
    axis->name = master.axis[i].name;
    // Whole design units become 16.16, by multiplying because the value may be negative: 900
    // becomes 0x03840000.
    axis->minimum = Wrap(static_cast<OB_Int64>(master.axis[i].minimum) * kFixedOne);
    axis->maximum = Wrap(static_cast<OB_Int64>(master.axis[i].maximum) * kFixedOne);
    // The midpoint is a provisional default, 500 for a range of 100 to 900; the loop below
    // replaces it when it can be derived from the weights.
    axis->def = Wrap((static_cast<OB_Int64>(axis->minimum) + axis->maximum) / 2);
    axis->strid = 0xFFFFFFFFu;
    // A font may give no axis types, which leaves the name null, and strcmp needs a string.
    const char* name = axis->name ? axis->name : "";
    if (strcmp(name, "Weight") == 0)
      axis->tag = OB_MAKE_TAG('w', 'g', 'h', 't');
    else if (strcmp(name, "Width") == 0)
      axis->tag = OB_MAKE_TAG('w', 'd', 't', 'h');
    else if (strcmp(name, "OpticalSize") == 0)
      axis->tag = OB_MAKE_TAG('o', 'p', 's', 'z');
    else
      axis->tag = 0xFFFFFFFFu;
  }

  // Bits of a design number stand for axis ends only when there is one design per corner, such as
  // 4 designs for 2 axes. The bound of 32 keeps the shift defined.
  if (master.num_axis < 32 && master.num_designs == (1u << master.num_axis)) {
    for (OB_UInt32 k = 0; k < master.num_axis; k++) {
      // The position on axis k: the weights of the designs with bit k set.
      OB_Fixed position = 0;
      // Reverses the products of T1_MM_Set_Blend_Coords: weights 0.375, 0.125, 0.375 and 0.125
      // give 0.125 + 0.125 = 0.25 on axis 0 and 0.375 + 0.125 = 0.5 on axis 1.
      for (OB_UInt32 d = 0; d < blend->num_designs; d++)
        if (d & (1u << k))
          position = Wrap(static_cast<OB_Int64>(position) + blend->default_weight_vector[d]);
      const T1_AxisMap& map = blend->design_map[k];
      const OB_Int32* design = map.design_points;
      const OB_Fixed* normal = map.blend_points;
      OB_Int32 p = map.num_points;
      // Stands when the position lies beyond the last blend value. T1_Blend_Check has made sure
      // that there is at least one point.
      OB_Fixed value = Wrap(static_cast<OB_Int64>(design[p - 1]) * kFixedOne);
      if (position <= normal[0]) {
        value = Wrap(static_cast<OB_Int64>(design[0]) * kFixedOne);
      } else {
        for (OB_Int32 j = 1; j < p; j++) {
          // Walks the map from blend back to design values. With 0, 0.5 and 1 mapped to 100, 400
          // and 900, position 0.75 gives t = 0.5 and 400 + 0.5 * 500 = 650. The position is above
          // normal[j - 1] here, so the divisor is not zero. Since t is already 16.16, the second
          // MulDiv divides by 1.
          if (normal[j] >= position) {
            OB_Int32 t =
                KZ_OB_MulDiv(Wrap(static_cast<OB_Int64>(position) - normal[j - 1]), kFixedOne,
                             Wrap(static_cast<OB_Int64>(normal[j]) - normal[j - 1]));
            value =
                Wrap(static_cast<OB_Int64>(design[j - 1]) * kFixedOne +
                     KZ_OB_MulDiv(t, Wrap(static_cast<OB_Int64>(design[j]) - design[j - 1]), 1));
            break;
          }
        }
      }
      var->axis[k].def = value;
    }
  }
  *variation = var;
  return OB_Err_Ok;
}
