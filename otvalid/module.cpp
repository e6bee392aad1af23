// The "otvalid" module: its class record, the "opentype-validate" service, and the
// run that loads the selected layout tables of a face and checks each one.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/service.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "otvalid/validator.h"

namespace {

// Runs the validation service for a face: the selected tables are first all loaded, then checked
// one by one, each with a fresh validator, and finally handed to the caller or freed. TableIndex
// ties the steps together, as it indexes the table specs, the loaded buffers and the output
// pointers. Loading is complete before checking starts because the GDEF and JSTF checks also read
// the GSUB and GPOS buffers. The first error ends the run, and then no buffer is handed out.
constexpr OB_UInt32 Tag(char a, char b, char c, char d) {
  return (OB_UInt32(OB_Byte(a)) << 24) | (OB_UInt32(OB_Byte(b)) << 16) |
         (OB_UInt32(OB_Byte(c)) << 8) | OB_UInt32(OB_Byte(d));
}

// One table of the run: its buffer (null when not loaded) and length.
struct LoadedTable {
  OB_Byte* data;
  OB_UInt64 size;
  // Tells an empty table from a missing one: both have null data, but an empty one is still
  // checked, with size 0.
  bool present;
};

// kTables must list its entries in this order. kMATH has to stay last before the count, since it
// also serves as the number of tables that have an output pointer.
enum TableIndex { kBASE, kGDEF, kGPOS, kGSUB, kJSTF, kMATH, kTableCount };

struct TableSpec {
  OB_UInt32 tag;
  OB_UInt32 flag;
};

// Loading order of the run.
constexpr TableSpec kTables[kTableCount] = {
    {Tag('B', 'A', 'S', 'E'), OTV_VALIDATE_BASE}, {Tag('G', 'D', 'E', 'F'), OTV_VALIDATE_GDEF},
    {Tag('G', 'P', 'O', 'S'), OTV_VALIDATE_GPOS}, {Tag('G', 'S', 'U', 'B'), OTV_VALIDATE_GSUB},
    {Tag('J', 'S', 'T', 'F'), OTV_VALIDATE_JSTF}, {Tag('M', 'A', 'T', 'H'), OTV_VALIDATE_MATH},
};

// Loads a whole table into a zeroed block of the face's memory. A missing table is
// success with no buffer.
OB_Error LoadTable(OB_Face face, OB_UInt32 tag, LoadedTable* table) {
  *table = LoadedTable{nullptr, 0, false};
  OB_UInt32 length = 0;
  // The call without a buffer obtains the length, which sizes the block for the second call.
  OB_Error error = KZ_OB_Load_Sfnt_Table(face, tag, 0, nullptr, &length);
  if (error == OB_Err_Table_Missing) return OB_Err_Ok;
  if (error) return error;
  // The allocator takes a signed 32-bit size, so a larger length would turn negative in the cast.
  if (length > 0x7FFFFFFFu) return OB_Err_Invalid_Table;
  table->present = true;
  if (length == 0) return OB_Err_Ok;
  OB_Byte* data = static_cast<OB_Byte*>(
      OB_Memory_AllocZeroed(face->memory, static_cast<OB_Int32>(length), &error));
  if (error) return error;
  error = KZ_OB_Load_Sfnt_Table(face, tag, 0, data, &length);
  if (error) {
    // The block is not yet stored in `table`, so the cleanup at the end of the run cannot reach it
    // and it has to be freed here.
    OB_Memory_Free(face->memory, data);
    return error;
  }
  table->data = data;
  table->size = length;
  return OB_Err_Ok;
}

// What the checks of one table need besides the validator.
struct CheckData {
  TableIndex index;
  const LoadedTable* tables;
};

OB_Error CheckTable(OB_Validator root, void* data) {
  // The cast relies on `root` being the first member of OTV_ValidatorRec, so both have the same
  // address.
  auto valid = reinterpret_cast<OTV_Validator>(root);
  auto check = static_cast<const CheckData*>(data);
  const LoadedTable& gsub = check->tables[kGSUB];
  const LoadedTable& gpos = check->tables[kGPOS];
  switch (check->index) {
    case kBASE:
      OTV_Check_BASE_Table(valid);
      break;
    case kGPOS:
      OTV_Check_GPOS_Table(valid);
      break;
    case kGSUB:
      OTV_Check_GSUB_Table(valid);
      break;
    case kGDEF:
      OTV_Check_GDEF_Table(valid, gsub.data, gsub.size, gpos.data, gpos.size);
      break;
    case kJSTF:
      OTV_Check_JSTF_Table(valid, gsub.data, gsub.size, gpos.data, gpos.size);
      break;
    case kMATH:
      OTV_Check_MATH_Table(valid);
      break;
    default:
      break;
  }
  // Reached only when the check came back normally; a failed rule leaves through OB_Validator_Fail
  // instead.
  return OB_Err_Ok;
}

// Checking order of the run.
constexpr TableIndex kCheckOrder[kTableCount] = {kBASE, kGPOS, kGSUB, kGDEF, kJSTF, kMATH};

const OB_Service_OTvalidateRec OTV_Service = {OTV_Check_Layout_Tables};

const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_OPENTYPE_VALIDATE, &OTV_Service},
    {nullptr, nullptr},
};

const void* OTV_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

}  // namespace

OB_Error OTV_Check_Layout_Tables(OB_Face face, OB_UInt32 flags, OB_Byte** base, OB_Byte** gdef,
                                 OB_Byte** gpos, OB_Byte** gsub, OB_Byte** jstf) {
  // Five entries, in TableIndex order. MATH has none, so its buffer is freed after a successful
  // run too.
  OB_Byte** outputs[kMATH] = {base, gdef, gpos, gsub, jstf};
  // Cleared before the face is tested, so the caller finds null in each output it passed, whatever
  // error follows.
  for (OB_Byte** output : outputs)
    if (output) *output = nullptr;
  if (!face) return OB_Err_Invalid_Face_Handle;

  // A negative count becomes 0, and one such as 70000 is cut to 65535, the largest the checks
  // compare glyph ids with.
  OB_UInt32 glyph_count = face->num_glyphs > 0 ? OB_UInt32(face->num_glyphs) : 0;
  if (glyph_count > OTV_MAX_GLYPH_COUNT) glyph_count = OTV_MAX_GLYPH_COUNT;

  LoadedTable tables[kTableCount] = {};
  OB_Error error = OB_Err_Ok;
  for (int i = 0; i < kTableCount && !error; i++)
    if (flags & kTables[i].flag) error = LoadTable(face, kTables[i].tag, &tables[i]);

  for (TableIndex index : kCheckOrder) {
    if (error) break;
    // Covers tables that were not selected as well as those the face lacks.
    if (!tables[index].present) continue;
    OTV_ValidatorRec valid;
    OTV_Validator_Init(&valid, tables[index].data, tables[index].size, glyph_count);
    CheckData data = {index, tables};
    error = OB_Validator_Run(&valid.root, CheckTable, &data);
  }

  for (int i = 0; i < kTableCount; i++) {
    // On success the caller takes over the buffer, which came from the face's memory, including
    // any offsets the checks zeroed. Buffers without an output pointer, and all of them after an
    // error, are freed here.
    if (!error && i < kMATH && outputs[i]) {
      *outputs[i] = tables[i].data;
      continue;
    }
    OB_Memory_Free(face->memory, tables[i].data);
  }
  return error;
}

extern const OB_Module_Class OTV_Module_Class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(OB_ModuleRec)),
    .module_name = "otvalid",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = nullptr,
    .module_init = nullptr,
    .module_done = nullptr,
    .get_interface = OTV_Lookup_Service,
};

#endif
