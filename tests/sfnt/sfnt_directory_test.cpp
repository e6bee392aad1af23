// Font header, collections, the table directory checks, raw table access and the
// module's services.
#include "sfnt/sfnt_test_common.h"

namespace sfnttest {
namespace {

using DirectoryTest = SfntTest;

// Both sub-fonts must report the collection's count and their own index; the differing family
// names prove that the index really selects another font.
TEST_F(DirectoryTest, CollectionGivesItsCountAndEachFace) {
  const Bytes ttc = Fixture("collection.ttc");
  const char* families[] = {"Fixture", "Vertical"};
  for (OB_Int32 i = 0; i < 2; i++) {
    Face face(library());
    ASSERT_EQ(Open(face, ttc, i), 0);
    EXPECT_EQ(face->root.num_faces, 2);
    EXPECT_EQ(face->root.face_index, i);
    EXPECT_EQ(face->ttc_header.tag, SFNT_TAG_TTCF);
    EXPECT_STREQ(face->root.family_name, families[i]);
  }
  // Valid indices are 0 and 1, so 2 is the first one past the end.
  Face face(library());
  EXPECT_EQ(Open(face, ttc, 2), OB_Err_Invalid_Argument);
  // A negative index only asks whether the font opens: sub-font 0.
  EXPECT_EQ(Open(face, ttc, -1), 0);
  EXPECT_EQ(face->root.face_index, 0);
  EXPECT_EQ(face->root.num_faces, 2);
}

// A plain font gets a made-up collection header with one offset, 0, the start of the file. Code
// that goes through the offsets can then treat both kinds alike, and index 1 is out of range.
TEST_F(DirectoryTest, SingleFontIsACollectionOfOne) {
  const Bytes font = Fixture("base.ttf");
  Face face(library());
  ASSERT_EQ(Open(face, font), 0);
  EXPECT_EQ(face->ttc_header.count, 1);
  EXPECT_EQ(face->ttc_header.version, 0x10000u);
  EXPECT_EQ(face->ttc_header.offsets[0], 0u);
  EXPECT_EQ(face->format_tag, 0x00010000u);
  EXPECT_EQ(Open(face, font, 1), OB_Err_Invalid_Argument);
}

TEST_F(DirectoryTest, CollectionCountIsBoundedByTheFile) {
  // The count sits at byte 8, after the tag and the version, with the 4-byte offsets following it
  // from byte 12.
  Bytes ttc = Fixture("collection.ttc");
  // Counts the file cannot hold are refused before anything is allocated for them.
  for (uint32_t count : {0x40000000u, 0xFFFFFFFFu, uint32_t(ttc.size() / 4)}) {
    // Times four, 0x40000000 wraps to 0 in 32 bits and 0xFFFFFFFF to 0xFFFFFFFC, so a check on a
    // wrapped product could accept the first. A quarter of the file size does not wrap, but its
    // offsets would fill the file and the 12 header bytes leave no room for them.
    Set32(ttc, 8, count);
    Face face(library());
    // Sampled after the Face is constructed, so that only the calls made by opening are counted.
    const long calls = memory().calls;
    EXPECT_EQ(Open(face, ttc), OB_Err_Invalid_Stream_Operation) << count;
    EXPECT_LE(memory().calls - calls, 2) << "offsets allocated for count " << count;
  }
  // A count of zero fits in any file, so it is refused as a bad argument instead: not even index 0
  // exists.
  Set32(ttc, 8, 0);
  Face face(library());
  EXPECT_EQ(Open(face, ttc), OB_Err_Invalid_Argument);
}

// Only the first four bytes change between cases, so the outcome depends on the tag alone.
// 0x00010001 shows that the match is exact and not by major version.
TEST_F(DirectoryTest, FontHeaderTags) {
  const Bytes base = Fixture("base.ttf");
  struct Case {
    uint32_t tag;
    OB_Error error;
  } cases[] = {
      {0x00010000, 0},
      {Tag("OTTO"), 0},
      {Tag("true"), 0},
      {Tag("typ1"), 0},
      {0x00020000, 0},
      {Tag("wOFF"), OB_Err_Unknown_File_Format},
      {0x00010001, OB_Err_Unknown_File_Format},
      {0, OB_Err_Unknown_File_Format},
  };
  for (const Case& c : cases) {
    Bytes font = base;
    Set32(font, 0, c.tag);
    Face face(library());
    EXPECT_EQ(Open(face, font), c.error) << std::hex << c.tag;
  }
  // Three bytes cannot hold a tag, which makes this a failed read and not an unknown format.
  const Bytes tiny = {0x00, 0x01, 0x00};
  Face face(library());
  EXPECT_EQ(Open(face, tiny), OB_Err_Invalid_Stream_Operation);
}

TEST_F(DirectoryTest, EntriesOutsideTheFileAreDropped) {
  // Build keeps the order of the list, so the index found here is also the entry's place in the
  // built directory.
  Sfnt s = Sfnt::Parse(Fixture("base.ttf"));
  size_t glyf = 0;
  for (size_t i = 0; i < s.tables.size(); i++)
    if (s.tables[i].first == Tag("glyf")) glyf = i;
  ASSERT_LT(glyf + 1, s.tables.size()) << "a table must follow 'glyf'";
  Bytes font = s.Build();
  const uint32_t size = uint32_t(font.size());
  // The first range starts inside the file and ends 4 bytes past it. The other two wrap in 32
  // bits: 0xFFFFFFF0 + 0x20 gives 0x10 and 8 + 0xFFFFFFFF gives 7, both of which look like ends
  // inside the file. The bounds check therefore must not rely on a 32-bit sum.
  struct Case {
    uint32_t offset, length;
  } cases[] = {{size - 4, 8}, {0xFFFFFFF0u, 0x20}, {8, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    Bytes bad = font;
    Set32(bad, Sfnt::EntryAt(glyf) + 8, c.offset);
    Set32(bad, Sfnt::EntryAt(glyf) + 12, c.length);
    Face face(library());
    const OB_Error error = Open(face, bad);
    if (!ombrel::build::kCurrent && error == OB_Err_Table_Missing) {
      // The older levels refuse a face left without outlines and strike table.
      continue;
    }
    ASSERT_EQ(error, 0);
    // The count covers kept entries only, so num_tables used as an index below is one past the
    // last of them.
    EXPECT_EQ(face->num_tables, s.tables.size() - 1);
    EXPECT_EQ(SFNT_Find_Table_Entry(face.get(), Tag("glyf")), nullptr);
    // The entry after it is still found.
    EXPECT_NE(SFNT_Find_Table_Entry(face.get(), s.tables[glyf + 1].first), nullptr);
    OB_UInt32 tag, offset, length;
    EXPECT_EQ(SFNT_Service_Table_Info(face.root(), face->num_tables, &tag, &offset, &length),
              OB_Err_Table_Missing);
  }
  // An entry ending exactly at the end of the file is kept.
  Bytes last = font;
  const size_t e = Sfnt::EntryAt(s.tables.size() - 1);
  // The length becomes the file size minus the entry's offset, making the end equal to the size.
  // This pins the bound as inclusive.
  Set32(last, e + 12, size - Get32(last, e + 8));
  Face face(library());
  ASSERT_EQ(Open(face, last), 0);
  EXPECT_EQ(face->num_tables, s.tables.size());
}

TEST_F(DirectoryTest, HeaderChecks) {
  const Sfnt base = Sfnt::Parse(Fixture("base.ttf"));
  {
    Sfnt s = base;
    // One byte short of the 54 that a full header takes. Index -1 limits the open to the checks on
    // the directory, so the failure comes from there and not from loading the table.
    s[Tag("head")].resize(53);
    Bytes font = s.Build();
    Face face(library());
    EXPECT_EQ(Open(face, font, -1), OB_Err_Table_Missing);
  }
  // Bits 0, 7, 14, 21 and 28 touch all four bytes of the magic number at offset 12, so a
  // comparison of just a part of it would be caught.
  for (uint32_t bit = 0; bit < 32; bit += 7) {
    Sfnt s = base;
    Bytes& head = s[Tag("head")];
    Set32(head, 12, Get32(head, 12) ^ (1u << bit));
    Bytes font = s.Build();
    Face face(library());
    EXPECT_EQ(Open(face, font, -1), OB_Err_Table_Missing) << bit;
  }
  {
    Sfnt s = base;
    // The magic number is intact here, so the header gets through the directory checks and the
    // zero is refused later, when the table is loaded. That is why the index is not -1 and the
    // error differs.
    Set16(s[Tag("head")], 18, 0);  // units per EM
    Bytes font = s.Build();
    Face face(library());
    EXPECT_EQ(Open(face, font), OB_Err_Invalid_Table);
  }
}

// The pair replaces 'head' only as far as the directory checks go. The tables hold filler bytes,
// so their contents play no part in the result.
TEST_F(DirectoryTest, SingAndMetaStandInForTheHeader) {
  Sfnt s;
  s[Tag("SING")] = Bytes(8, 1);
  s[Tag("META")] = Bytes(8, 2);
  Bytes both = s.Build();
  Face face(library());
  EXPECT_EQ(Open(face, both, -1), 0);
  EXPECT_EQ(face->num_tables, 2);
  // Loading the tables still needs a header.
  EXPECT_EQ(Open(face, both, 0), OB_Err_Table_Missing);
  // One of the two is not enough: 'SING' without 'META' counts as a missing header.
  s.Remove(Tag("META"));
  Bytes sing = s.Build();
  EXPECT_EQ(Open(face, sing, -1), OB_Err_Table_Missing);
  // Builds to a bare 12-byte header with an accepted version tag. Having no usable entry at all is
  // reported as an unknown format, unlike a directory that merely lacks a header table.
  Sfnt none;
  Bytes empty = none.Build();
  EXPECT_EQ(Open(face, empty, -1), OB_Err_Unknown_File_Format);
}

TEST_F(DirectoryTest, TruncatedDirectoryStopsTheWalk) {
  Bytes font = Fixture("base.ttf");
  const uint32_t n = Get16(font, 4);
  // Every entry claims to be inside, but the directory itself is cut short:
  // the walk stops without error and the final read of all entries fails.
  Bytes cut(font.begin(), font.begin() + 12 + 16 * (n - 1) + 8);
  Face face(library());
  // Only failure is required; which error comes back is left open.
  EXPECT_NE(Open(face, cut, -1), 0);
}

TEST_F(DirectoryTest, ReadTable) {
  const Bytes font = Fixture("base.ttf");
  Face face(library());
  ASSERT_EQ(Open(face, font), 0);
  SFNT_Face f = face.get();
  OB_UInt32 length = 0;
  // With no buffer and a length of 0 the call reads nothing and reports the table's size, the
  // first half of the usual ask, allocate, read sequence.
  ASSERT_EQ(SFNT_Read_Table(f, Tag("head"), 0, nullptr, &length), 0);
  EXPECT_EQ(length, 54u);
  Bytes head(length);
  ASSERT_EQ(SFNT_Read_Table(f, Tag("head"), 0, head.data(), &length), 0);
  const SFNT_Table_Entry* entry = SFNT_Find_Table_Entry(f, Tag("head"));
  // Compares with the raw file at the offset in the directory, so the read is checked against an
  // independent source.
  EXPECT_TRUE(std::equal(head.begin(), head.end(), font.begin() + entry->Offset));
  // A part of a table, at an offset inside it.
  OB_UInt32 four = 4;
  OB_Byte magic[4];
  ASSERT_EQ(SFNT_Read_Table(f, Tag("head"), 12, magic, &four), 0);
  // The same field that HeaderChecks damages, read here through an offset relative to the table.
  EXPECT_EQ(Get32(Bytes(magic, magic + 4), 0), 0x5F0F3CF5u);
  // Tag 0 is the whole file.
  length = 0;
  // The length is reset first because it still holds 54, and only 0 asks for the size.
  ASSERT_EQ(SFNT_Read_Table(f, 0, 0, nullptr, &length), 0);
  EXPECT_EQ(length, font.size());
  Bytes all(length);
  ASSERT_EQ(SFNT_Read_Table(f, 0, 0, all.data(), &length), 0);
  EXPECT_EQ(all, font);
  // Without a length pointer the whole table is read.
  ASSERT_EQ(SFNT_Read_Table(f, Tag("head"), 0, head.data(), nullptr), 0);

  EXPECT_EQ(SFNT_Read_Table(f, Tag("zzzz"), 0, nullptr, &length), OB_Err_Table_Missing);
  OB_UInt32 beyond = 8;
  OB_Byte buf[8];
  // Asks for 8 bytes where 4 remain: the read fails as a whole and is not shortened.
  EXPECT_EQ(SFNT_Read_Table(f, 0, OB_Int32(font.size()) - 4, buf, &beyond),
            OB_Err_Invalid_Stream_Operation);
  // A negative offset this large lands outside the file whatever the table's own position is.
  EXPECT_EQ(SFNT_Read_Table(f, Tag("head"), -0x7FFFFFFF, buf, &beyond),
            OB_Err_Invalid_Stream_Operation);
}

// Services are looked up by name and reached through plain function pointers, so this pins the
// names, the order of the pointers and how bad arguments are answered.
TEST_F(DirectoryTest, Services) {
  const Bytes font = Fixture("base.ttf");
  Face face(library());
  ASSERT_EQ(Open(face, font), 0);
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  ASSERT_NE(sfnt, nullptr);
  EXPECT_EQ(face->goto_table, sfnt->seek_table);
  EXPECT_EQ(sfnt->lookup_service, sfnt_module_class.get_interface);
  // The module argument is null throughout, so finding a service must not depend on it.
  for (const char* id : {"sfnt-table", "postscript-font-name", "glyph-dict", "bdf", "tt-cmaps"})
    EXPECT_NE(sfnt->lookup_service(nullptr, id), nullptr) << id;
  EXPECT_EQ(sfnt->lookup_service(nullptr, "multi-masters"), nullptr);
  // A name that is one letter short must not match, which rules out comparing prefixes.
  EXPECT_EQ(sfnt->lookup_service(nullptr, "sfnt-tabl"), nullptr);

  // "sfnt-table": load_table, get_table, table_info.
  struct TableService {
    OB_Error (*load_table)(OB_Face, OB_UInt32, OB_Int32, OB_Byte*, OB_UInt32*);
    void* (*get_table)(OB_Face, OB_UInt32);
    OB_Error (*table_info)(OB_Face, OB_UInt32, OB_UInt32*, OB_UInt32*, OB_UInt32*);
  };
  const auto* tables =
      static_cast<const TableService*>(sfnt->lookup_service(nullptr, "sfnt-table"));
  OB_Face root = face.root();
  // The pointers lead into the face itself and are not copies, so they are good only as long as
  // the face is.
  EXPECT_EQ(tables->get_table(root, OB_SFNT_HEAD), &face->header);
  EXPECT_EQ(tables->get_table(root, OB_SFNT_MAXP), &face->max_profile);
  EXPECT_EQ(tables->get_table(root, OB_SFNT_OS2), &face->os2);
  EXPECT_EQ(tables->get_table(root, OB_SFNT_HHEA), &face->horizontal);
  // The base fixture has no vertical header, and an absent table gives null here, not an empty
  // struct.
  EXPECT_EQ(tables->get_table(root, OB_SFNT_VHEA), nullptr);
  EXPECT_EQ(tables->get_table(root, OB_SFNT_POST), &face->postscript);
  EXPECT_EQ(tables->get_table(root, OB_SFNT_PCLT), nullptr);
  EXPECT_EQ(tables->get_table(root, 7), nullptr);

  OB_UInt32 tag = 0, offset = 0, length = 0;
  ASSERT_EQ(tables->table_info(root, 0, &tag, &offset, &length), 0);
  EXPECT_EQ(tag, face->dir_tables[0].Tag);
  EXPECT_EQ(offset, face->dir_tables[0].Offset);
  EXPECT_EQ(length, face->dir_tables[0].Length);
  EXPECT_EQ(tables->table_info(root, face->num_tables, &tag, &offset, &length),
            OB_Err_Table_Missing);
  // Index 0 is valid, so each refusal is due to the one output pointer that is null.
  EXPECT_EQ(tables->table_info(root, 0, nullptr, &offset, &length), OB_Err_Invalid_Argument);
  EXPECT_EQ(tables->table_info(root, 0, &tag, nullptr, &length), OB_Err_Invalid_Argument);
  EXPECT_EQ(tables->table_info(root, 0, &tag, &offset, nullptr), OB_Err_Invalid_Argument);
}

TEST_F(DirectoryTest, EncodingTags) {
  // Tag 0 means that the pair has no known encoding. The platform decides what a number means:
  // encoding 1 is Unicode on platform 3 but unknown on platform 1.
  struct Case {
    OB_UInt16 platform, encoding;
    OB_UInt32 tag;
  } cases[] = {
      {0, 3, Tag("unic")}, {0, 5, Tag("unic")}, {2, 1, Tag("unic")}, {1, 0, Tag("armn")},
      {1, 1, 0},           {3, 0, Tag("symb")}, {3, 1, Tag("unic")}, {3, 10, Tag("unic")},
      {3, 2, Tag("sjis")}, {3, 3, Tag("gb  ")}, {3, 4, Tag("big5")}, {3, 5, Tag("wans")},
      {3, 6, Tag("joha")}, {3, 7, 0},           {4, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SFNT_Encoding_For_Platform(c.platform, c.encoding), c.tag)
        << c.platform << "," << c.encoding;
}

TEST_F(DirectoryTest, AllocationFailuresUnwind) {
  for (const char* name : {"base.ttf", "vertical.ttf", "collection.ttc"}) {
    const Bytes font = Fixture(name);
    // The Face is created inside the callback, so each run starts with a fresh one and destroys it
    // before the next.
    SweepAllocations(name, [&] {
      Face face(library());
      // Only the collection's name starts with 'c'; its second face is opened, so the path through
      // a nonzero index is covered too.
      return Open(face, font, name[0] == 'c' ? 1 : 0);
    });
  }
}

TEST_F(DirectoryTest, ReleaseTwiceIsHarmless) {
  const Bytes font = Fixture("vertical.ttf");
  Face face(library());
  ASSERT_EQ(Open(face, font), 0);
  SFNT_Face f = face.get();
  // Saved beforehand because the release clears the face's own pointer, and the second call needs
  // a way in.
  const SFNT_Loader_Interface* sfnt = f->sfnt;
  sfnt->release_face(f);
  // Every owned pointer must be null after the release, since that is what lets a second release
  // find nothing to free.
  EXPECT_EQ(f->sfnt, nullptr);
  EXPECT_EQ(f->dir_tables, nullptr);
  EXPECT_EQ(f->root.family_name, nullptr);
  EXPECT_EQ(f->name_table.names, nullptr);
  EXPECT_EQ(f->gasp.gaspRanges, nullptr);
  sfnt->release_face(f);
  sfnt->release_face(nullptr);
}

}  // namespace
}  // namespace sfnttest
