// The "gxvalid" module: its class record, the "truetypegx-validate" and
// "classickern-validate" services, and the loading of whole tables.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/service.h"
#include "gxvalid/table_checks.h"
#include "ombrel/format_queries.h"

namespace {

// Connects the table checks to the module system: services are found by name, load the wanted
// tables from a face, validate them and hand the buffers to the caller. Loading and validation are
// separate passes, so a table that cannot be loaded stops the call before any check runs. Each
// validation builds a validator on the stack and runs one check inside an error frame, with
// CheckArgs saying which. Buffers belong to this code until the call succeeds; on failure they are
// freed and the caller's slots stay null.
struct GXV_TableDesc {
  OB_UInt32 tag;
  OB_UInt32 flag;  // selection flag of the GX service
  void (*check)(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
};

// Rows in output-slot order (GXV_Table); a table is loaded only when the slot
// count reaches its slot + 1.
constexpr GXV_TableDesc kTables[GXV_TABLE_COUNT] = {
    {OB_MAKE_TAG('f', 'e', 'a', 't'), 0x4000, GXV_Check_Feat_Table},
    {OB_MAKE_TAG('m', 'o', 'r', 't'), 0x8000, GXV_Check_Mort_Table},
    {OB_MAKE_TAG('m', 'o', 'r', 'x'), 0x10000, GXV_Check_Morx_Table},
    {OB_MAKE_TAG('b', 's', 'l', 'n'), 0x20000, GXV_Check_Bsln_Table},
    {OB_MAKE_TAG('j', 'u', 's', 't'), 0x40000, GXV_Check_Just_Table},
    {OB_MAKE_TAG('k', 'e', 'r', 'n'), 0x80000, GXV_Check_Kern_Table},
    {OB_MAKE_TAG('o', 'p', 'b', 'd'), 0x100000, GXV_Check_Opbd_Table},
    {OB_MAKE_TAG('t', 'r', 'a', 'k'), 0x200000, GXV_Check_Trak_Table},
    {OB_MAKE_TAG('p', 'r', 'o', 'p'), 0x400000, GXV_Check_Prop_Table},
    {OB_MAKE_TAG('l', 'c', 'a', 'r'), 0x800000, GXV_Check_Lcar_Table},
};

// Loading and validation order.
constexpr GXV_Table kOrder[GXV_TABLE_COUNT] = {
    GXV_TABLE_FEAT, GXV_TABLE_BSLN, GXV_TABLE_TRAK, GXV_TABLE_JUST, GXV_TABLE_MORT,
    GXV_TABLE_MORX, GXV_TABLE_KERN, GXV_TABLE_OPBD, GXV_TABLE_PROP, GXV_TABLE_LCAR,
};

constexpr OB_UInt32 kKernTag = OB_MAKE_TAG('k', 'e', 'r', 'n');

// Passed through the untyped data pointer of OB_Validator_Run. When classic is set, dialects is
// used and table is ignored; otherwise it is the other way round.
struct CheckArgs {
  GXV_Table table;
  OB_UInt32 dialects;
  bool classic;
};

// The cast from OB_Validator back to GXV_Validator works only while root is the first member of
// GXV_ValidatorRec_. Checks return nothing and leave through the error exit on failure, so
// reaching the end means success.
OB_Error RunCheck(OB_Validator valid, void* data) {
  GXV_Validator gxvalid = reinterpret_cast<GXV_Validator>(valid);
  const CheckArgs* args = static_cast<const CheckArgs*>(data);
  if (args->classic)
    GXV_Check_Kern_Dialect(valid->base, valid->limit, args->dialects, gxvalid);
  else
    kTables[args->table].check(valid->base, valid->limit, gxvalid);
  return OB_Err_Ok;
}

OB_Error Validate(OB_Face face, const OB_Byte* data, OB_UInt32 length, const CheckArgs* args) {
  GXV_ValidatorRec_ gxvalid;
  // An empty table arrives with null data, and the limit is then null too instead of a length
  // added to a null pointer.
  GXV_Validator_Init(&gxvalid, data, data ? data + length : data, face);
  return OB_Validator_Run(&gxvalid.root, RunCheck, const_cast<CheckArgs*>(args));
}

// Reads a whole table into a zeroed buffer from the face's memory. A missing table
// is success with no buffer (*present false).
OB_Error GXV_Load_Table(OB_Face face, OB_UInt32 tag, OB_Byte** buffer, OB_UInt32* length,
                        bool* present) {
  *buffer = nullptr;
  *length = 0;
  *present = false;
  OB_UInt32 size = 0;
  // With no buffer and a size of 0, this call only asks for the table's length; the second call
  // below reads the bytes.
  OB_Error error = KZ_OB_Load_Sfnt_Table(face, tag, 0, nullptr, &size);
  if (error == OB_Err_Table_Missing) return OB_Err_Ok;
  if (error) return error;
  // The allocator takes a signed 32-bit size, so a larger value would turn negative in the cast.
  if (size > 0x7FFFFFFFu) return OB_Err_Array_Too_Large;
  *present = true;
  // An empty table counts as present although its buffer is null. Callers must therefore go by the
  // present flag, not the pointer, to decide whether to validate.
  if (size == 0) return OB_Err_Ok;
  OB_Byte* block = static_cast<OB_Byte*>(
      OB_Memory_AllocZeroed(face->memory, static_cast<OB_Int32>(size), &error));
  if (error) return error;
  OB_UInt32 read = size;
  error = KZ_OB_Load_Sfnt_Table(face, tag, 0, block, &read);
  if (error) {
    // The output pointer has not been set yet, so after a failed read the caller sees null and has
    // nothing to free.
    OB_Memory_Free(face->memory, block);
    return error;
  }
  *buffer = block;
  *length = size;
  return OB_Err_Ok;
}

OB_Error GXV_Check_GX_Tables(OB_Face face, OB_UInt32 flags, OB_Byte** tables,
                             OB_UInt32 table_count) {
  OB_Byte* buffers[GXV_TABLE_COUNT] = {};
  OB_UInt32 lengths[GXV_TABLE_COUNT] = {};
  bool present[GXV_TABLE_COUNT] = {};
  // Clears all slots the caller passed, including those beyond GXV_TABLE_COUNT, before anything
  // can fail.
  for (OB_UInt32 i = 0; i < table_count; i++) tables[i] = nullptr;

  OB_Error error = OB_Err_Ok;
  for (GXV_Table t : kOrder) {
    // A table needs both its flag and a slot. With flags 0x8000 and 0x20000 and a table_count of
    // 3, 'mort' (slot 1) is loaded and 'bsln' (slot 3) is skipped without an error.
    if (!(flags & kTables[t].flag) || table_count < static_cast<OB_UInt32>(t) + 1) continue;
    error = GXV_Load_Table(face, kTables[t].tag, &buffers[t], &lengths[t], &present[t]);
    if (error) break;
  }
  if (!error) {
    for (GXV_Table t : kOrder) {
      // Tables that were not selected or that the face lacks are passed over, so asking for a
      // missing table is not an error.
      if (!present[t]) continue;
      error = GXV_Validate_Table(face, t, buffers[t], lengths[t]);
      if (error) break;
    }
  }
  // Frees tables that had already passed as well; the result is all or nothing.
  if (error) {
    for (OB_Byte* b : buffers) OB_Memory_Free(face->memory, b);
    return error;
  }
  // Success hands ownership of the buffers to the caller. An empty or missing table leaves null in
  // its slot.
  for (int t = 0; t < GXV_TABLE_COUNT; t++) {
    if (static_cast<OB_UInt32>(t) < table_count)
      tables[t] = buffers[t];
    else
      OB_Memory_Free(face->memory, buffers[t]);
  }
  return OB_Err_Ok;
}

OB_Error GXV_Check_Classic_Kern(OB_Face face, OB_UInt32 flags, OB_Byte** ckern_table) {
  *ckern_table = nullptr;
  OB_Byte* buffer = nullptr;
  OB_UInt32 length = 0;
  bool present = false;
  OB_Error error = GXV_Load_Table(face, kKernTag, &buffer, &length, &present);
  // A face without a 'kern' table gives success with a null result, so the caller has to test the
  // pointer as well as the error.
  if (error || !present) return error;
  // The mask drops flag bits that are not dialects before they reach the check.
  error = GXV_Validate_Classic_Kern(face, buffer, length, flags & GXV_KERN_DIALECT_ALL);
  if (error) {
    OB_Memory_Free(face->memory, buffer);
    return error;
  }
  *ckern_table = buffer;
  return OB_Err_Ok;
}

const OB_Service_GXvalidateRec GXV_GX_Service = {GXV_Check_GX_Tables};
const OB_Service_CKERNvalidateRec GXV_Kern_Service = {GXV_Check_Classic_Kern};

// The null pair ends the list for the search in GXV_Lookup_Service, so new services go before it.
const OB_ServiceDescRec GXV_Services[] = {
    {OB_SERVICE_ID_GX_VALIDATE, &GXV_GX_Service},
    {OB_SERVICE_ID_CLASSICKERN_VALIDATE, &GXV_Kern_Service},
    {nullptr, nullptr},
};

const void* GXV_Lookup_Service(OB_Module /*module*/, const char* service_id) {
  return OB_ServiceTable_Find(GXV_Services, service_id);
}

}  // namespace

OB_Error GXV_Validate_Table(OB_Face face, GXV_Table table, const OB_Byte* data, OB_UInt32 length) {
  // RunCheck uses the value as an index into kTables, so it has to be in range before the
  // arguments are built.
  if (table < 0 || table >= GXV_TABLE_COUNT) return OB_Err_Invalid_Argument;
  CheckArgs args = {table, 0, false};
  return Validate(face, data, length, &args);
}

OB_Error GXV_Validate_Classic_Kern(OB_Face face, const OB_Byte* data, OB_UInt32 length,
                                   OB_UInt32 dialects) {
  CheckArgs args = {GXV_TABLE_KERN, dialects, true};
  return Validate(face, data, length, &args);
}

const OB_Module_Class gxv_module_class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(OB_ModuleRec)),
    .module_name = "gxvalid",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = nullptr,
    .module_init = nullptr,
    .module_done = nullptr,
    .get_interface = GXV_Lookup_Service,
};

#endif
