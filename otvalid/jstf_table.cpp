// JSTF checks: scripts, extender glyphs, language systems and priorities with
// their GSUB and GPOS modification lists and JstfMax lookups.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include <initializer_list>
#include "engine/byte_view.h"

#include "otvalid/validator.h"

namespace {

// Validates a JSTF table from its script records down through language systems to priorities,
// where the modification lists and JstfMax lookups hang. Modification lists refer to lookups in
// GSUB and GPOS, so the lookup counts of those tables are read first and passed down by reference.
// JstfMax tables hold complete lookups, which are handed to the GPOS checks using the same
// validator.
constexpr OB_UInt32 kVersion1 = 0x00010000;
constexpr OB_UInt64 kPrioritySize = 20;

// Positions of the ten JstfPriority offsets.
enum : OB_UInt64 {
  kShrinkageEnableGSUB = 0,
  kShrinkageDisableGSUB = 2,
  kShrinkageEnableGPOS = 4,
  kShrinkageDisableGPOS = 6,
  kShrinkageJstfMax = 8,
  kExtensionEnableGSUB = 10,
  kExtensionDisableGSUB = 12,
  kExtensionEnableGPOS = 14,
  kExtensionDisableGPOS = 16,
  kExtensionJstfMax = 18,
};

// The lookup counts the modification lists are checked against. The JstfMax
// lookups reuse extra 1 and extra 2, so each list sets its bound afresh.
struct LookupCounts {
  OB_UInt32 gsub;
  OB_UInt32 gpos;
};

void CheckModList(OTV_Validator valid, OB_UInt64 table, OB_UInt16 offset, OB_UInt32 bound) {
  if (!offset) return;
  valid->extra1 = bound;
  OTV_Offsets_Check_Glyphs(table + offset, valid);
}

// The offsets lead to lookups stored inside JSTF itself. Checking one switches valid to the GPOS
// type table, and a mark attachment subtable also overwrites extra1 and extra2.
void CheckJstfMax(OTV_Validator valid, OB_UInt64 table) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_GPOS_Check_Lookup(table + OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)), valid);
}

void OTV_JSTF_Check_Priority(OB_UInt64 table, OTV_Validator valid, const LookupCounts& counts) {
  OTV_Need(valid, table, kPrioritySize);
  OB_UInt16 offsets[kPrioritySize / 2];
  // All ten offsets are read up front, so a slot number is the byte position halved:
  // kExtensionEnableGPOS at 14 is slot 7.
  for (OB_UInt64 i = 0; i < kPrioritySize / 2; i++)
    offsets[i] = OTV_Offset_Or_Zero(valid, table + 2 * i, kPrioritySize);
  for (OB_UInt64 field :
       {kShrinkageEnableGSUB, kShrinkageDisableGSUB, kExtensionEnableGSUB, kExtensionDisableGSUB})
    CheckModList(valid, table, offsets[field / 2], counts.gsub);
  for (OB_UInt64 field :
       {kShrinkageEnableGPOS, kShrinkageDisableGPOS, kExtensionEnableGPOS, kExtensionDisableGPOS})
    CheckModList(valid, table, offsets[field / 2], counts.gpos);
  // A null offset means the priority has no such table and is skipped, as CheckModList does for
  // its lists.
  for (OB_UInt64 field : {kShrinkageJstfMax, kExtensionJstfMax})
    if (offsets[field / 2]) CheckJstfMax(valid, table + offsets[field / 2]);
}

// JstfLangSys: a count and that many JstfPriority offsets.
void CheckLangSys(OB_UInt64 table, OTV_Validator valid, const LookupCounts& counts) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_JSTF_Check_Priority(table + OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)), valid, counts);
}

void OTV_JSTF_Check_Script(OB_UInt64 table, OTV_Validator valid, const LookupCounts& counts) {
  OTV_Need(valid, table, 6);
  OB_UInt64 count = OTV_U16(valid, table + 4);
  // The header is 6 bytes and each language system record another 6, so 2 records give a bound of
  // 18 for the extender and default offsets.
  OB_UInt64 bound = 6 + 6 * count;
  OB_UInt16 extender = OTV_Offset_Or_Zero(valid, table, bound);
  OB_UInt16 default_lang_sys = OTV_Offset_Or_Zero(valid, table + 2, bound);
  // Extender glyphs are a plain counted list of ids without a Coverage, so each id is compared
  // with glyph_count here.
  if (extender) {
    OB_UInt64 glyphs = table + extender;
    OTV_Need(valid, glyphs, 2);
    OB_UInt32 n = OTV_U16(valid, glyphs);
    OTV_Need(valid, glyphs + 2, 2 * OB_UInt64(n));
    for (OB_UInt32 i = 0; i < n; i++)
      if (OTV_U16(valid, glyphs + 2 + 2 * OB_UInt64(i)) >= valid->glyph_count)
        OTV_Fail(valid, OB_Err_Invalid_Table);
  }
  if (default_lang_sys) CheckLangSys(table + default_lang_sys, valid, counts);
  OTV_Need(valid, table + 6, 6 * count);
  // A record is a 4-byte tag and then the offset, hence the + 4. These offsets count from the
  // script table.
  for (OB_UInt64 i = 0; i < count; i++)
    CheckLangSys(table + OTV_U16(valid, table + 6 + 6 * i + 4), valid, counts);
}

}  // namespace

// Returns the number of lookups, not the list: the offset at byte 8 leads to the lookup list,
// which begins with its count. A null table or a failed read gives 0 and raises no error.
OB_UInt32 OTV_JSTF_Lookup_List(const OB_Byte* table, OB_UInt64 size) {
  ob::ByteView view(table, size);
  OB_UInt16 list = 0, count = 0;
  if (!table || !view.ReadU16(8, &list) || !view.ReadU16(list, &count)) return 0;
  return count;
}

void OTV_Check_JSTF_Table(OTV_Validator valid, const OB_Byte* gsub, OB_UInt64 gsub_size,
                          const OB_Byte* gpos, OB_UInt64 gpos_size) {
  OTV_Need(valid, 0, 6);
  if (OTV_U32(valid, 0) != kVersion1) OTV_Fail(valid, OB_Err_Invalid_Table);
  OB_UInt64 count = OTV_U16(valid, 4);
  OTV_Need(valid, 6, 6 * count);
  LookupCounts counts = {OTV_JSTF_Lookup_List(gsub, gsub_size),
                         OTV_JSTF_Lookup_List(gpos, gpos_size)};
  valid->extra1 = counts.gsub;
  valid->extra2 = counts.gpos;
  // Script offsets count from the start of JSTF, which is position 0, so the value read is already
  // the position to check.
  for (OB_UInt64 i = 0; i < count; i++)
    OTV_JSTF_Check_Script(OTV_U16(valid, 6 + 6 * i + 4), valid, counts);
}

#endif
