// BDF properties: the hash tables, the built-in property descriptions, properties
// a font defines, and storing and finding a font's property values.
#include <string.h>

#include "bdf/parser.h"
#include "engine/memory.h"

namespace {

// Keeps a font's properties in two hash tables that share one implementation: one maps every known
// property name to its number, the other maps a stored name to its index in the font's props
// array. Storing a value first looks for an existing record. Failing that, it resolves the name to
// a description, defining a new one when the name is unknown, appends a record and copies a few
// special properties into fields of the font. Both tables must be created before anything is
// stored. Neither copies its keys, so the strings have to outlive the nodes that point at them.
constexpr OB_Int32 kFirstHashSize = 241;
// A third of the first size, rounded down (241 / 3 = 80), the same ratio Grow applies later.
constexpr OB_Int32 kFirstHashLimit = 80;
constexpr int kDecimal = 10;

// Multiplies by 31 and adds each byte, wrapping at 32 bits: "AB" gives 65 * 31 + 66 = 2081, which
// falls in bucket 2081 % 241 = 153. Reading the bytes as unsigned keeps the result the same
// whether plain char is signed or not.
OB_UInt32 HashOf(const char* key) {
  OB_UInt32 h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; p++)
    h = h * 31 + *p;
  return h;
}

// The bucket holding the key, or the empty bucket where it would go.
BDF_Hash_Node** Bucket(const BDF_Hash* hash, const char* key) {
  // Collisions are resolved by walking down one bucket at a time and wrapping from the first to
  // the last, so a key whose home is bucket 0 may land in bucket 240. The walk ends because the
  // fill limit leaves most buckets empty. Nodes are never removed one by one, so no gap can cut
  // off a key stored further along.
  BDF_Hash_Node** first = hash->table;
  BDF_Hash_Node** last = first + hash->size - 1;
  BDF_Hash_Node** bucket = first + HashOf(key) % static_cast<OB_UInt32>(hash->size);
  while (*bucket && strcmp((*bucket)->key, key) != 0) bucket = bucket == first ? last : bucket - 1;
  return bucket;
}

// Doubles the bucket array. Nodes are moved by pointer, not copied, so a node obtained earlier
// stays valid, but a bucket address does not.
OB_Error Grow(BDF_Hash* hash, OB_Memory memory) {
  // Keeps the doubled array's size in bytes below 2^31.
  if (hash->size > 0x3FFFFFFF / static_cast<OB_Int32>(sizeof(BDF_Hash_Node*)))
    return OB_Err_Out_Of_Memory;
  // Bucket reads the size and table from the hash itself, so the new values must be in place
  // before rehashing. The saved copy serves as the source of the move and restores the table when
  // the allocation fails.
  BDF_Hash old = *hash;
  OB_Error error = OB_Err_Ok;
  hash->size = old.size * 2;
  hash->limit = hash->size / 3;
  hash->table = ob::NewArray<BDF_Hash_Node*>(memory, hash->size, &error);
  if (error) {
    *hash = old;
    return error;
  }
  // Every node is placed anew because its home bucket depends on the table size. The count of used
  // buckets does not change.
  for (OB_Int32 i = 0; i < old.size; i++)
    if (old.table[i]) *Bucket(hash, old.table[i]->key) = old.table[i];
  OB_Memory_Free(memory, old.table);
  return OB_Err_Ok;
}

// A prefix test, not equality: "DEFAULT_CHAR_X" also passes for "DEFAULT_CHAR".
bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A value record's value from text, as its format reads it.
OB_Error SetValue(BDF_Font_Property* prop, const char* value, OB_Memory memory) {
  // Serves both a fresh record and one being replaced; the format must be set beforehand, since it
  // selects the union member that is written.
  OB_Error error = OB_Err_Ok;
  switch (prop->format) {
    case BDF_ATOM:
      // The old string goes before the new one is copied, so the value must not point into the
      // record's own atom. A null or empty value copies nothing.
      ob::Free(memory, prop->value.atom);
      if (value && *value) prop->value.atom = OB_Memory_CopyString(memory, value, &error);
      break;
    case BDF_INTEGER:
      prop->value.l = BDF_Parse_Signed(value, nullptr, kDecimal);
      break;
    case BDF_CARDINAL:
      prop->value.ul = BDF_Parse_Unsigned(value, nullptr, kDecimal);
      break;
    default:
      break;
  }
  return error;
}

// Defines a property the font names but the table does not know, as an atom.
OB_Error DefineUserProperty(BDF_Font* font, const char* name, OB_UInt64* anumber) {
  OB_Memory memory = font->memory;
  // Bounds the byte size of the array with one more entry, so that the signed 32-bit counts passed
  // to the resize are large enough.
  if (font->nuser_props >= 0x7FFFFFFF / sizeof(BDF_Font_Property) - 1) return OB_Err_Out_Of_Memory;
  OB_Error error = ob::Resize(memory, font->user_props, static_cast<OB_Int32>(font->nuser_props),
                              static_cast<OB_Int32>(font->nuser_props + 1));
  if (error) return error;
  // The resize may have moved the array, so the entry's address is taken only now. The name table
  // is unaffected, as its keys are the separately allocated name strings.
  BDF_Font_Property* desc = &font->user_props[font->nuser_props];
  *desc = BDF_Font_Property();
  char* copy = OB_Memory_CopyString(memory, name, &error);
  if (error) return error;
  desc->name = copy;
  desc->format = BDF_ATOM;
  desc->builtin = 0;
  // User numbers follow the built-in ones: the first property a font defines gets 83, the second
  // 84.
  OB_UInt64 number = BDF_BUILTIN_COUNT + font->nuser_props;
  // Counted before the name is entered in the table, so the description and its name already
  // belong to the font if that step fails.
  font->nuser_props++;
  error = BDF_Hash_Put(&font->proptbl_names, desc->name, number, memory);
  *anumber = number;
  return error;
}

}  // namespace

// ---- hash tables -------------------------------------------------------------------------

OB_Error BDF_Hash_Create(BDF_Hash* hash, OB_Memory memory) {
  OB_Error error = OB_Err_Ok;
  hash->size = kFirstHashSize;
  hash->limit = kFirstHashLimit;
  hash->used = 0;
  hash->table = ob::NewArray<BDF_Hash_Node*>(memory, hash->size, &error);
  if (error) hash->size = 0;
  return error;
}

// Adds a key or overwrites the data of one already there; the key pointer is kept as given.
// Replacing never grows the table.
OB_Error BDF_Hash_Put(BDF_Hash* hash, const char* key, OB_UInt64 data, OB_Memory memory) {
  if (!hash->table) return OB_Err_Invalid_Argument;
  BDF_Hash_Node** bucket = Bucket(hash, key);
  if (*bucket) {
    (*bucket)->data = data;
    return OB_Err_Ok;
  }
  OB_Error error = OB_Err_Ok;
  BDF_Hash_Node* node = ob::New<BDF_Hash_Node>(memory, &error);
  if (error) return error;
  node->key = key;
  node->data = data;
  // Growth happens before the insertion that would pass the limit: with a limit of 80, the 81st
  // new key doubles the table to 482 buckets with a limit of 160.
  if (hash->used >= hash->limit) {
    error = Grow(hash, memory);
    if (error) {
      OB_Memory_Free(memory, node);
      return error;
    }
    // The bucket found earlier lies in the array Grow has just freed.
    bucket = Bucket(hash, key);
  }
  *bucket = node;
  hash->used++;
  return OB_Err_Ok;
}

// Returns null for an unknown key, a null key or a table that was never created or is already
// destroyed.
BDF_Hash_Node* BDF_Hash_Get(const BDF_Hash* hash, const char* key) {
  if (!hash->table || !key) return nullptr;
  return *Bucket(hash, key);
}

// Frees the nodes and the bucket array but not the keys. Clearing the record afterwards makes a
// second call harmless and later lookups return null.
void BDF_Hash_Destroy(BDF_Hash* hash, OB_Memory memory) {
  if (hash->table) {
    for (OB_Int32 i = 0; i < hash->size; i++) OB_Memory_Free(memory, hash->table[i]);
    OB_Memory_Free(memory, hash->table);
  }
  *hash = BDF_Hash();
}

// ---- descriptions ------------------------------------------------------------------------

const BDF_Font_Property BDF_Builtin_Properties[BDF_BUILTIN_COUNT] = {
    {"ADD_STYLE_NAME", BDF_ATOM, 1, {nullptr}},
    {"AVERAGE_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"AVG_CAPITAL_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"AVG_LOWERCASE_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"CAP_HEIGHT", BDF_INTEGER, 1, {nullptr}},
    {"CHARSET_COLLECTIONS", BDF_ATOM, 1, {nullptr}},
    {"CHARSET_ENCODING", BDF_ATOM, 1, {nullptr}},
    {"CHARSET_REGISTRY", BDF_ATOM, 1, {nullptr}},
    {"COMMENT", BDF_ATOM, 1, {nullptr}},
    {"COPYRIGHT", BDF_ATOM, 1, {nullptr}},
    {"DEFAULT_CHAR", BDF_CARDINAL, 1, {nullptr}},
    {"DESTINATION", BDF_CARDINAL, 1, {nullptr}},
    {"DEVICE_FONT_NAME", BDF_ATOM, 1, {nullptr}},
    {"END_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"FACE_NAME", BDF_ATOM, 1, {nullptr}},
    {"FAMILY_NAME", BDF_ATOM, 1, {nullptr}},
    {"FIGURE_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"FONT", BDF_ATOM, 1, {nullptr}},
    {"FONTNAME_REGISTRY", BDF_ATOM, 1, {nullptr}},
    {"FONT_ASCENT", BDF_INTEGER, 1, {nullptr}},
    {"FONT_DESCENT", BDF_INTEGER, 1, {nullptr}},
    {"FOUNDRY", BDF_ATOM, 1, {nullptr}},
    {"FULL_NAME", BDF_ATOM, 1, {nullptr}},
    {"ITALIC_ANGLE", BDF_INTEGER, 1, {nullptr}},
    {"MAX_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"MIN_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"NORM_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"NOTICE", BDF_ATOM, 1, {nullptr}},
    {"PIXEL_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"POINT_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"QUAD_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"RAW_ASCENT", BDF_INTEGER, 1, {nullptr}},
    {"RAW_AVERAGE_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"RAW_AVG_CAPITAL_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"RAW_AVG_LOWERCASE_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"RAW_CAP_HEIGHT", BDF_INTEGER, 1, {nullptr}},
    {"RAW_DESCENT", BDF_INTEGER, 1, {nullptr}},
    {"RAW_END_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_FIGURE_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"RAW_MAX_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_MIN_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_NORM_SPACE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_PIXELSIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_PIXEL_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_POINTSIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_POINT_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_QUAD_WIDTH", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SMALL_CAP_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_STRIKEOUT_ASCENT", BDF_INTEGER, 1, {nullptr}},
    {"RAW_STRIKEOUT_DESCENT", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SUBSCRIPT_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SUBSCRIPT_X", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SUBSCRIPT_Y", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SUPERSCRIPT_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SUPERSCRIPT_X", BDF_INTEGER, 1, {nullptr}},
    {"RAW_SUPERSCRIPT_Y", BDF_INTEGER, 1, {nullptr}},
    {"RAW_UNDERLINE_POSITION", BDF_INTEGER, 1, {nullptr}},
    {"RAW_UNDERLINE_THICKNESS", BDF_INTEGER, 1, {nullptr}},
    {"RAW_X_HEIGHT", BDF_INTEGER, 1, {nullptr}},
    {"RELATIVE_SETWIDTH", BDF_CARDINAL, 1, {nullptr}},
    {"RELATIVE_WEIGHT", BDF_CARDINAL, 1, {nullptr}},
    {"RESOLUTION", BDF_INTEGER, 1, {nullptr}},
    {"RESOLUTION_X", BDF_CARDINAL, 1, {nullptr}},
    {"RESOLUTION_Y", BDF_CARDINAL, 1, {nullptr}},
    {"SETWIDTH_NAME", BDF_ATOM, 1, {nullptr}},
    {"SLANT", BDF_ATOM, 1, {nullptr}},
    {"SMALL_CAP_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"SPACING", BDF_ATOM, 1, {nullptr}},
    {"STRIKEOUT_ASCENT", BDF_INTEGER, 1, {nullptr}},
    {"STRIKEOUT_DESCENT", BDF_INTEGER, 1, {nullptr}},
    {"SUBSCRIPT_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"SUBSCRIPT_X", BDF_INTEGER, 1, {nullptr}},
    {"SUBSCRIPT_Y", BDF_INTEGER, 1, {nullptr}},
    {"SUPERSCRIPT_SIZE", BDF_INTEGER, 1, {nullptr}},
    {"SUPERSCRIPT_X", BDF_INTEGER, 1, {nullptr}},
    {"SUPERSCRIPT_Y", BDF_INTEGER, 1, {nullptr}},
    {"UNDERLINE_POSITION", BDF_INTEGER, 1, {nullptr}},
    {"UNDERLINE_THICKNESS", BDF_INTEGER, 1, {nullptr}},
    {"WEIGHT", BDF_CARDINAL, 1, {nullptr}},
    {"WEIGHT_NAME", BDF_ATOM, 1, {nullptr}},
    {"X_HEIGHT", BDF_INTEGER, 1, {nullptr}},
    {"_MULE_BASELINE_OFFSET", BDF_INTEGER, 1, {nullptr}},
    {"_MULE_RELATIVE_COMPOSE", BDF_INTEGER, 1, {nullptr}},
};

// The 83 names exceed the first limit of 80, so the table grows once during this setup. The loop
// stops at the first error and leaves the table partly filled.
OB_Error BDF_Names_Setup(BDF_Font* font) {
  OB_Error error = BDF_Hash_Create(&font->proptbl_names, font->memory);
  for (OB_UInt32 i = 0; !error && i < BDF_BUILTIN_COUNT; i++)
    error = BDF_Hash_Put(&font->proptbl_names, BDF_Builtin_Properties[i].name, i, font->memory);
  return error;
}

// Reverses the numbering: 84 becomes entry 84 - 83 = 1 of the user descriptions, and a number past
// the last one gives null. A pointer to a user description holds only until another property is
// defined, which may move that array.
const BDF_Font_Property* BDF_Property_Description(const BDF_Font* font, OB_UInt64 number) {
  if (number < BDF_BUILTIN_COUNT) return &BDF_Builtin_Properties[number];
  number -= BDF_BUILTIN_COUNT;
  return number < font->nuser_props ? &font->user_props[number] : nullptr;
}

// ---- values ------------------------------------------------------------------------------

OB_Error BDF_Font_Store_Property(BDF_Font* font, const char* name, const char* value) {
  OB_Memory memory = font->memory;
  // The table holds an index rather than a pointer, so records stay reachable when props is moved
  // by a resize. A replaced value keeps its position and format.
  if (BDF_Hash_Node* node = BDF_Hash_Get(&font->proptbl, name))
    return SetValue(&font->props[node->data], value, memory);

  OB_UInt64 number;
  if (BDF_Hash_Node* node = BDF_Hash_Get(&font->proptbl_names, name)) {
    number = node->data;
  } else {
    OB_Error error = DefineUserProperty(font, name, &number);
    if (error) return error;
  }
  const BDF_Font_Property* desc = BDF_Property_Description(font, number);
  if (!desc) return OB_Err_Invalid_Argument;

  // Starting from no room, the capacity runs 1, 2, 4, 7, 11; the added one is what gets it away
  // from zero.
  if (font->props_used >= font->props_size) {
    // Grown geometrically, so that a font announcing too few stays linear.
    OB_UInt64 capacity = static_cast<OB_UInt64>(font->props_size) + font->props_size / 2 + 1;
    // The sum is formed in 64 bits so it cannot wrap before this test, which keeps the array's
    // bytes below 2^31.
    if (capacity > 0x7FFFFFFF / sizeof(BDF_Font_Property)) return OB_Err_Out_Of_Memory;
    OB_Error error = ob::Resize(memory, font->props, static_cast<OB_Int32>(font->props_size),
                                static_cast<OB_Int32>(capacity));
    if (error) return error;
    // Raised only after the resize has succeeded, so it always matches the space really held.
    font->props_size = static_cast<OB_UInt32>(capacity);
  }
  // The record is cleared first because SetValue frees the atom it finds, which must be null here
  // and not leftover memory.
  BDF_Font_Property* prop = &font->props[font->props_used];
  *prop = BDF_Font_Property();
  prop->name = desc->name;
  prop->format = desc->format;
  prop->builtin = desc->builtin;
  OB_Error error = SetValue(prop, value, memory);
  if (error) return error;
  // The record counts only once its value is set; after a failure the slot is cleared and used
  // again by the next store.
  OB_UInt32 position = font->props_used++;

  // Every COMMENT is kept in a record of its own.
  if (!StartsWith(name, "COMMENT")) {
    // The key is the description's string, which lives with the font or is static, and not the
    // caller's text, which the table would otherwise keep pointing to.
    error = BDF_Hash_Put(&font->proptbl, prop->name, position, memory);
    if (error) return error;
  }

  // A property the font defines under such a name is an atom: its text is read.
  const OB_Int32 number_value = prop->format == BDF_ATOM
                                    ? BDF_Parse_Signed(prop->value.atom, nullptr, kDecimal)
                                    : prop->value.l;
  if (StartsWith(name, "DEFAULT_CHAR")) {
    font->default_char = number_value;
  } else if (StartsWith(name, "FONT_ASCENT")) {
    font->font_ascent = number_value;
  } else if (StartsWith(name, "FONT_DESCENT")) {
    font->font_descent = number_value;
  } else if (StartsWith(name, "SPACING")) {
    // An empty value leaves no atom to look at, so it is reported as a format error.
    if (!prop->value.atom) return OB_Err_Invalid_File_Format;
    // The first letter alone decides, in either case; any other letter leaves the spacing as it
    // was.
    switch (prop->value.atom[0]) {
      case 'C':
      case 'c':
        font->spacing = BDF_CHARCELL;
        break;
      case 'M':
      case 'm':
        font->spacing = BDF_MONOWIDTH;
        break;
      case 'P':
      case 'p':
        font->spacing = BDF_PROPORTIONAL;
        break;
      default:
        break;
    }
  }
  return OB_Err_Ok;
}

// The pointer returned is good until the next new property is stored, since that may move props.
// Comments are never entered in the table and so are not found here.
BDF_Font_Property* BDF_Font_Property_By_Name(BDF_Font* font, const char* name) {
  if (!font || font->props_used == 0 || !name || !*name) return nullptr;
  BDF_Hash_Node* node = BDF_Hash_Get(&font->proptbl, name);
  return node ? &font->props[node->data] : nullptr;
}
