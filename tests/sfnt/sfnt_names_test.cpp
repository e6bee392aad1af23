// The naming table: reading the records, the choice of family and style names,
// ASCII conversion and the PostScript name.
#include "sfnt/sfnt_test_common.h"

#include "ombrel/format_queries.h"

namespace sfnttest {
namespace {

namespace cfg = ombrel::build;
using NamesTest = SfntTest;

// In a Windows language ID the low ten bits are the primary language: 0x0409 and 0x0809 both give
// 0x009, English, while 0x040C gives 0x00C, French. The family choice accepts any English, but the
// PostScript name accepts US English only.
constexpr uint16_t kFrench = 0x040C, kEnglishUS = 0x0409, kEnglishUK = 0x0809;
// Marks an expected name that is the same as another level's.
const char kAsOlder[] = "<as the older level>";

// Windows records (platform 3) hold UTF-16 strings. The default encoding 1 is the usual Unicode
// one; cases pass 0, 2 or 10 to see which encodings are accepted.
NameRecord Win(uint16_t id, const std::u16string& s, uint16_t language = kEnglishUS,
               uint16_t encoding = 1) {
  return {3, encoding, language, id, Utf16(s)};
}
// Macintosh records (platform 1) hold single bytes. Language 0 is English and encoding 0 is the
// Roman script.
NameRecord Mac(uint16_t id, const std::string& s, uint16_t language = 0, uint16_t encoding = 0) {
  return {1, encoding, language, id, Latin(s)};
}
// The same helper serves platform 0 (Unicode) and, through the last argument, platform 2 (ISO).
NameRecord Uni(uint16_t id, const std::u16string& s, uint16_t platform = 0) {
  return {platform, 3, 0, id, Utf16(s)};
}

// base.ttf with another naming table; fs_selection < 0 removes 'OS/2'.
Bytes WithNames(const std::vector<NameRecord>& records, int fs_selection = 0x40) {
  // The default fsSelection 0x40 leaves bit 8 clear, so names 21 and 22 are open to choice unless
  // a case sets that bit.
  Sfnt s = Sfnt::Parse(Fixture("base.ttf"));
  s[Tag("name")] = NameTable(records);
  if (fs_selection < 0)
    s.Remove(Tag("OS/2"));
  else
    Set16(s[Tag("OS/2")], 62, uint32_t(fs_selection));
  return s.Build();
}

// Null becomes a visible text of its own, so a missing name can be compared and printed, and does
// not pass for an empty one.
std::string Str(const char* s) { return s ? s : "<null>"; }

// At the current level the family comes from name 21, then 16, then 1, and the style from 22, then
// 17, then 2. The older levels begin at 16 and 17. The later cases use name 1 or 2 alone to test
// which record wins when several carry the same ID.
TEST_F(NamesTest, FamilyAndStyleChoice) {
  // The parameters carry no data; their presence is the whole message. At the current level igpf
  // rules out name 16 for the family and igps rules out name 17 for the style, with no way back:
  // with igpf and no name 1 the family is null.
  const OB_Parameter igpf = {OB_MAKE_TAG('i', 'g', 'p', 'f'), nullptr};
  const OB_Parameter igps = {OB_MAKE_TAG('i', 'g', 'p', 's'), nullptr};
  const std::vector<NameRecord> all = {Win(1, u"Family"),   Win(2, u"Sub"),  Win(16, u"Typo"),
                                       Win(17, u"TypoSub"), Win(21, u"Wws"), Win(22, u"WwsSub")};
  // Dropping 21 and 22 lets the parameters show their effect without bit 8 being set.
  const std::vector<NameRecord> no_wws(all.begin(), all.begin() + 4);
  struct Case {
    const char* what;
    std::vector<NameRecord> records;
    // This is the value for fsSelection, or -1 for no OS/2 at all. 0x140 is 0x100 + 0x40: bit 8
    // set, so names 21 and 22 are passed over.
    int fs_selection;
    std::vector<OB_Parameter> params;
    const char *family, *style;              // this level's answer
    const char *older_family, *older_style;  // libombrel, libombrel_kz
    // ombrel_legacy, which reads names 1 and 2 only (the older answer unless given)
    const char *legacy_family = kAsOlder, *legacy_style = kAsOlder;
  } cases[] = {
      {"21 over 16 over 1", all, 0x40, {}, "Wws", "WwsSub", "Typo", "TypoSub", "Family", "Sub"},
      {"OS/2 absent: 21 still wins", all, -1, {}, "Wws", "WwsSub", "Typo", "TypoSub"},
      {"bit 8: 21 never consulted",
       all,
       0x140,
       {},
       "Typo",
       "TypoSub",
       "Typo",
       "TypoSub",
       "Family",
       "Sub"},
      {"bit 8 with igpf and igps",
       all,
       0x140,
       {igpf, igps},
       "Family",
       "Sub",
       "Typo",
       "TypoSub",
       "Family",
       "Sub"},
      {"igpf", no_wws, 0x40, {igpf}, "Family", "TypoSub", "Typo", "TypoSub", "Family", "Sub"},
      {"igps", no_wws, 0x40, {igps}, "Typo", "Sub", "Typo", "TypoSub", "Family", "Sub"},
      {"igpf without a name 1",
       {Win(16, u"Typo")},
       0x40,
       {igpf},
       nullptr,
       nullptr,
       "Typo",
       nullptr,
       nullptr,
       nullptr},
      {"only 1 and 2",
       {Win(1, u"Family"), Win(2, u"Sub")},
       0x40,
       {},
       "Family",
       "Sub",
       "Family",
       "Sub"},
      {"no records", {}, 0x40, {}, nullptr, nullptr, nullptr, nullptr},
      {"English Windows replaces a French one",
       {Win(1, u"Famille", kFrench), Win(1, u"Family", kEnglishUK)},
       0x40,
       {},
       "Family",
       nullptr,
       "Family",
       nullptr},
      {"a later English replaces an earlier English",
       {Win(1, u"One"), Win(1, u"Two", kEnglishUK)},
       0x40,
       {},
       "Two",
       nullptr,
       "Two",
       nullptr},
      {"the first non-English stays",
       {Win(1, u"Un", kFrench), Win(1, u"Deux", 0x0407)},
       0x40,
       {},
       "Un",
       nullptr,
       "Un",
       nullptr},
      {"French Windows loses to Mac English",
       {Win(1, u"Famille", kFrench), Mac(1, "MacFam")},
       0x40,
       {},
       "MacFam",
       nullptr,
       "MacFam",
       nullptr},
      {"English Windows beats Mac English",
       {Mac(1, "MacFam"), Win(1, u"Family")},
       0x40,
       {},
       "Family",
       nullptr,
       "Family",
       nullptr},
      {"Mac English (last) over Mac Roman",
       {Mac(1, "First"), Mac(1, "Roman", 5), Mac(1, "Last")},
       0x40,
       {},
       "Last",
       nullptr,
       "Last",
       nullptr},
      {"Mac Roman (last) of another language",
       {Mac(1, "R1", 5), Mac(1, "R2", 7)},
       0x40,
       {},
       "R2",
       nullptr,
       "R2",
       nullptr},
      {"Mac of another script is not taken",
       {Mac(1, "Script", 5, 1), Uni(1, u"Uni")},
       0x40,
       {},
       "Uni",
       nullptr,
       "Uni",
       nullptr},
      {"Unicode and ISO: the last one",
       {Uni(1, u"First"), Uni(1, u"Iso", 2)},
       0x40,
       {},
       "Iso",
       nullptr,
       "Iso",
       nullptr},
      {"Windows encodings 0 and 10 count, 2 does not",
       {Win(1, u"Sjis", kEnglishUS, 2), Win(1, u"Symbol", kFrench, 0),
        Win(1, u"Full", kEnglishUS, 10)},
       0x40,
       {},
       "Full",
       nullptr,
       "Full",
       nullptr},
      {"Windows before Unicode",
       {Uni(1, u"Uni"), Win(1, u"Win", kFrench)},
       0x40,
       {},
       "Win",
       nullptr,
       "Win",
       nullptr},
      {"an empty record is never chosen",
       {Win(1, u""), Mac(1, "Mac")},
       0x40,
       {},
       "Mac",
       nullptr,
       "Mac",
       nullptr},
      {"conversion to ASCII",
       {Win(1, u"B\u00e9\u0001~\u007f"), Mac(2, "B\xe9\x1f~\x7f", 0)},
       0x40,
       {},
       "B??~\x7f",
       "B??~\x7f",
       "B??~\x7f",
       "B??~\x7f"},
  };
  for (const Case& c : cases) {
    const Bytes font = WithNames(c.records, c.fs_selection);
    Face face(library());
    // Open takes a pointer to parameters that are not const, and the case is const, hence the
    // copy.
    std::vector<OB_Parameter> params = c.params;
    const OB_Error error = Open(face, font, 0, OB_Int32(params.size()), params.data());
    if (cfg::kLegacy && c.fs_selection < 0) {
      EXPECT_EQ(error, OB_Err_Table_Missing) << "the legacy level requires 'OS/2'";
      continue;
    }
    ASSERT_EQ(error, 0) << c.what;
    // The expected name is picked in two steps: the current or the older column first, then the
    // legacy column on top where a case gives one.
    const char* family = cfg::kCurrent ? c.family : c.older_family;
    const char* style = cfg::kCurrent ? c.style : c.older_style;
    // The marker is compared by address, not by text. Null cannot serve as the marker because it
    // is a real expectation, meaning that the legacy level finds no name.
    if (cfg::kLegacy && c.legacy_family != kAsOlder) family = c.legacy_family;
    if (cfg::kLegacy && c.legacy_style != kAsOlder) style = c.legacy_style;
    EXPECT_EQ(Str(face->root.family_name), Str(family)) << c.what;
    EXPECT_EQ(Str(face->root.style_name), Str(style)) << c.what;
  }
}

TEST_F(NamesTest, RecordListBounds) {
  // Records: in the storage area, ending exactly at the table end, passing it,
  // starting inside the record array, and of length 0.
  Bytes name = NameTable({Win(1, u"Family"), Win(2, u"Sub"), Win(4, u"Full")});
  // The table starts with a header of 6 bytes, followed by 12 bytes for each record, so the
  // storage area begins at 6 + 36 = 42.
  const size_t records = 6, s = records + 12 * 3;
  // The three strings have 6, 3 and 4 UTF-16 units, 26 bytes in all. The offsets in the cases are
  // chosen against this figure: 12 + 14 = 26 ends exactly at the table end and is kept.
  ASSERT_EQ(name.size(), s + 2 * (6 + 3 + 4));
  struct Case {
    const char* what;
    size_t record;
    uint32_t length, offset;  // new values of one record, relative to the storage area
    uint32_t kept;
  } cases[] = {
      {"untouched", 0, 12, 0, 3},
      {"ends at the table end", 1, 14, 12, 3},
      {"passes the table end by one byte", 2, 10, 18, 2},
      {"offset far past the end", 1, 2, 0xFFF0, 2},
      {"length 0", 1, 0, 12, 2},
  };
  for (const Case& c : cases) {
    Bytes table = name;
    // Within a record the string length is at +8 and the offset at +10, after four 16-bit IDs.
    Set16(table, records + 12 * c.record + 8, c.length);
    Set16(table, records + 12 * c.record + 10, c.offset);
    Sfnt sf = Sfnt::Parse(Fixture("base.ttf"));
    sf[Tag("name")] = table;
    const Bytes font = sf.Build();
    Face face(library());
    ASSERT_EQ(Open(face, font), 0) << c.what;
    // A bad record is dropped alone and the others stay. The face keeps the count in two places,
    // and both must show the number kept, not the number in the file.
    EXPECT_EQ(face->num_names, c.kept) << c.what;
    EXPECT_EQ(face->name_table.numNameRecords, c.kept) << c.what;
    // The kept records stay in table order, packed.
    for (OB_UInt32 i = 0; i + 1 < face->num_names; i++)
      EXPECT_LT(face->name_table.names[i].nameID, face->name_table.names[i + 1].nameID);
  }
  {
    // A storage offset pointing into the record array: such strings are dropped.
    Bytes table = name;
    // The storage offset is at byte 4. With 6 in it the strings start at 6, 18 and 24, all before
    // the record array ends at 42.
    Set16(table, 4, 6);
    Sfnt sf = Sfnt::Parse(Fixture("base.ttf"));
    sf[Tag("name")] = table;
    const Bytes font = sf.Build();
    Face face(library());
    ASSERT_EQ(Open(face, font), 0);
    // Every string then starts inside the record array.
    EXPECT_EQ(face->num_names, 0);
    EXPECT_EQ(face->root.family_name, nullptr);
  }
  {
    // A record array longer than the table: nothing is kept, and the face opens
    // (the legacy level, which requires the names, refuses it).
    Bytes table = name;
    // The record count is at byte 2. Forty records would need 6 + 480 = 486 bytes, far more than
    // the 68 of the table.
    Set16(table, 2, 40);
    Sfnt sf = Sfnt::Parse(Fixture("base.ttf"));
    sf[Tag("name")] = table;
    const Bytes font = sf.Build();
    Face face(library());
    if (cfg::kLegacy) {
      EXPECT_EQ(Open(face, font), OB_Err_Name_Table_Missing);
      // This leaves the whole test and not just the block, so a check for all levels has to be
      // placed before it.
      return;
    }
    ASSERT_EQ(Open(face, font), 0);
    EXPECT_EQ(face->num_names, 0);
    EXPECT_EQ(face->name_table.names, nullptr);
    EXPECT_EQ(face->root.family_name, nullptr);
    // The reader itself does report the error; it is the opening of the face that forgives it at
    // these levels. Calling the reader directly tells the two apart.
    EXPECT_EQ(SFNT_Read_Names(face.get(), face.stream()), OB_Err_Name_Table_Missing);
  }
}

// The rules are narrower than for the family name: only Windows US English with encoding 1, or Mac
// Roman English, will do. Characters that do not fit are left out of a Windows name, where the
// family conversion puts a question mark.
TEST_F(NamesTest, PostScriptName) {
  struct Case {
    const char* what;
    std::vector<NameRecord> records;
    const char* name;
  } cases[] = {
      {"Windows units: non-ASCII dropped", {Win(6, u"B\u00e9-X\u0141\u0001Y")}, "B-XY"},
      {"Windows over Mac", {Mac(6, "Mac-Name"), Win(6, u"Win-Name")}, "Win-Name"},
      {"the last Windows record", {Win(6, u"First"), Win(6, u"Last")}, "Last"},
      {"Mac bytes unchanged", {Mac(6, "Mac\xe9Name")}, "Mac\xe9Name"},
      {"Windows UK English is not used", {Win(6, u"Uk", kEnglishUK)}, nullptr},
      {"Windows symbol encoding is not used", {Win(6, u"Sym", kEnglishUS, 0)}, nullptr},
      {"Mac of another language is not used", {Mac(6, "Fr", 1)}, nullptr},
      {"Unicode platform is not used", {Uni(6, u"Uni")}, nullptr},
      {"no name 6", {Win(1, u"Family")}, nullptr},
  };
  for (const Case& c : cases) {
    const Bytes font = WithNames(c.records);
    OB_Face face = nullptr;
    // These faces go through the public exports, so the name is also reached the way a client
    // reaches it.
    ASSERT_EQ(KZ_OB_New_Memory_Face(library(), font.data(), OB_Int32(font.size()), 0, &face), 0)
        << c.what;
    // The string belongs to the face, so it is compared before the face is closed.
    const char* name = KZ_OB_Get_Postscript_Name(face);
    EXPECT_EQ(Str(name), Str(c.name)) << c.what;
    // Built once, then the same string.
    EXPECT_EQ(KZ_OB_Get_Postscript_Name(face), name) << c.what;
    EXPECT_EQ(KZ_OB_Done_Face(face), 0);
  }
  EXPECT_EQ(KZ_OB_Get_Postscript_Name(nullptr), nullptr);
}

TEST_F(NamesTest, RecordsThroughTheExports) {
  // The empty record stands in the middle on purpose: dropping it moves the last one from index 3
  // to index 2.
  const std::vector<NameRecord> records = {Mac(1, "Mac"), Win(1, u"Family"), Win(2, u""),
                                           Win(6, u"PS-Name")};
  const Bytes font = WithNames(records);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Memory_Face(library(), font.data(), OB_Int32(font.size()), 0, &face), 0);
  ASSERT_EQ(KZ_OB_Get_Sfnt_Name_Count(face), 3u);  // the empty record is dropped
  // These are the source records in the order the export must give them, so the loop can compare
  // by the new index.
  const NameRecord* kept[] = {&records[0], &records[1], &records[3]};
  for (OB_UInt32 i = 0; i < 3; i++) {
    OB_SfntName name = {};
    ASSERT_EQ(KZ_OB_Get_Sfnt_Name(face, i, &name), 0);
    EXPECT_EQ(name.platform_id, kept[i]->platform);
    EXPECT_EQ(name.encoding_id, kept[i]->encoding);
    EXPECT_EQ(name.language_id, kept[i]->language);
    EXPECT_EQ(name.name_id, kept[i]->name_id);
    // The length is in bytes, not characters: "Family" in UTF-16 is 12. It is asserted first
    // because the next line reads that many bytes.
    ASSERT_EQ(name.string_len, kept[i]->string.size());
    // The export gives the bytes as they are in the font, without conversion to ASCII.
    EXPECT_EQ(Bytes(name.string, name.string + name.string_len), kept[i]->string);
    // The string stays loaded in the face.
    OB_SfntName again = {};
    ASSERT_EQ(KZ_OB_Get_Sfnt_Name(face, i, &again), 0);
    EXPECT_EQ(again.string, name.string);
  }
  OB_SfntName name = {};
  // Index 3 existed in the file, but it is past the end once the empty record is gone.
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name(face, 3, &name), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name(face, 0, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name(nullptr, 0, &name), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name_Count(nullptr), 0u);
  EXPECT_STREQ(face->family_name, "Family");
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face), "PS-Name");
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

TEST_F(NamesTest, ReleaseFreesTheStringsAndClearsTheTable) {
  const Bytes font = WithNames({Win(1, u"Family"), Win(6, u"PS")});
  Face face(library());
  ASSERT_EQ(Open(face, font), 0);
  // The string of name 6 is loaded on demand, so it is requested here to give the release a loaded
  // string to free.
  ASSERT_EQ(SFNT_Name_Load_String(face.get(), &face->name_table.names[1]), 0);
  ASSERT_NE(face->name_table.names[1].string, nullptr);
  SFNT_Release_Names(face.get());
  EXPECT_EQ(face->name_table.names, nullptr);
  EXPECT_EQ(face->name_table.numNameRecords, 0u);
  EXPECT_EQ(face->name_table.storageOffset, 0u);
  EXPECT_EQ(face->num_names, 0);
  // A second release finds a null array and a count of 0, and must accept that. The same holds
  // when the face is closed after its names were released by hand.
  SFNT_Release_Names(face.get());
}

}  // namespace
}  // namespace sfnttest
