// Face opening: driver probing and error folding, stream ownership, the ask-only
// mode, metric fix-ups, attaching, closing and allocation-failure unwinding.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "mock_modules.h"
#include "support/test_memory.h"

namespace cfg = ombrel::build;

namespace {

// One row per probing outcome. In {2, 85, 0, 2, 2, -1, 2} the first driver refuses with 2, the
// second answers 85 and ends the search, so the third is not asked: tried is 2 and winner is -1.
struct ProbeCase {
  OB_Error a, b, c;  // init_face answers of three drivers in table order
  OB_Error expect;
  // Expected result when cfg::kCurrent is false. It differs from expect in the row with 81, which
  // the current level reports as 2 and the older level passes through.
  OB_Error expect_older;
  int winner;  // index of the driver that holds the face, -1 none
  int tried;   // drivers whose init_face ran
};

// Each row builds its own drivers and library, so the call counters start from zero and can be
// compared with the row directly.
TEST(FaceOpen, ProbingAndFolding) {
  // clang-format off
  const ProbeCase cases[] = {
      {0, 0, 0, 0, 0, 0, 1},
      {2, 0, 0, 0, 0, 1, 2},
      {2, 2, 0, 0, 0, 2, 3},
      {0x102, 0, 0, 0, 0, 1, 2},  // only the low byte names the kind
      {2, 2, 2, 2, 2, -1, 3},
      {8, 0, 0, 8, 8, -1, 1},     // another error stops the search unchanged
      {2, 85, 0, 2, 2, -1, 2},    // stream errors stop the search, reported as 2
      {2, 81, 0, 2, 81, -1, 2},   // the older level folds 2 and 85 only
      {64, 0, 0, 64, 64, -1, 1},
  };
  // clang-format on
  for (const ProbeCase& c : cases) {
    // Locals are destroyed in reverse order, so with the drivers declared before the library they
    // still exist while the library is torn down. Keep this order in the tests that use
    // TestLibrary.
    mock::Driver d[3] = {mock::Driver("a"), mock::Driver("b"), mock::Driver("c")};
    obtest::TestLibrary lib;
    const OB_Error answers[3] = {c.a, c.b, c.c};
    for (int i = 0; i < 3; i++) {
      // Registration order is the probing order the table relies on: answers[0] belongs to the
      // driver that is asked first.
      d[i].behavior.init_error = answers[i];
      ASSERT_EQ(d[i].Register(lib.library), 0);
    }
    OB_Face face = nullptr;
    OB_Error error = mock::OpenMemoryFace(lib.library, &face);
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c);
    EXPECT_EQ(error, cfg::kCurrent ? c.expect : c.expect_older);
    int tried = 0;
    // Balances init against done for each driver. With answers 2, 2, 0 the first two drivers give
    // 1 - 1 = 0 and the third gives 1 - 0 = 1, while tried adds up to 3.
    for (int i = 0; i < 3; i++) {
      tried += d[i].behavior.init_calls;
      // Every face made for a failed attempt was finished again.
      EXPECT_EQ(d[i].behavior.init_calls - d[i].behavior.done_calls, i == c.winner ? 1 : 0);
      EXPECT_EQ(d[i].face_count(), i == c.winner ? 1 : 0);
    }
    EXPECT_EQ(tried, c.tried);
    // A face exists to be closed only when some driver accepted the data; otherwise the engine
    // must leave the pointer null.
    if (c.winner >= 0) {
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->driver, d[c.winner].driver());
      EXPECT_EQ(KZ_OB_Done_Face(face), 0);
    } else {
      EXPECT_EQ(face, nullptr);
    }
  }
}

// Driver a is registered first and would win a normal probe, so a face that belongs to b proves
// that the name was followed.
TEST(FaceOpen, NamedDriverSkipsProbing) {
  mock::Driver a("a"), b("b");
  obtest::TestLibrary lib;
  ASSERT_EQ(a.Register(lib.library), 0);
  ASSERT_EQ(b.Register(lib.library), 0);

  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
  args.memory_base = mock::kMockFont;
  args.memory_size = sizeof mock::kMockFont;
  args.driver = b.module;
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
  EXPECT_EQ(face->driver, b.driver());
  EXPECT_EQ(a.behavior.init_calls, 0);
  KZ_OB_Done_Face(face);

  // The named driver's error comes back unchanged, even the folded kinds.
  b.behavior.init_error = OB_Err_Invalid_Stream_Operation;
  EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), OB_Err_Invalid_Stream_Operation);
  // Still zero after the named driver has failed: there is no fallback to the other registered
  // drivers.
  EXPECT_EQ(a.behavior.init_calls, 0);

  // Flag 8 with no driver probes every driver.
  args.driver = nullptr;
  ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
  // b still carries its init error here, but a is asked first and accepts, so that error never
  // comes into play.
  EXPECT_EQ(face->driver, a.driver());
  KZ_OB_Done_Face(face);
}

// Passes a registered module of the wrong kind. The answer is a handle error and not an unknown
// format, which separates a bad driver argument from data that no driver accepts.
TEST(FaceOpen, NamedModuleMustBeAFontDriver) {
  mock::Renderer r("r", OB_GLYPH_FORMAT_OUTLINE);
  obtest::TestLibrary lib;
  ASSERT_EQ(r.Register(lib.library), 0);
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
  args.memory_base = mock::kMockFont;
  args.memory_size = sizeof mock::kMockFont;
  args.driver = &r.renderer->root;
  OB_Face face = nullptr;
  EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), OB_Err_Invalid_Handle);
}

// The registered driver would accept this data, and args is valid apart from what each call
// breaks, so each error must come from the argument checks. The zero init count at the end
// confirms that they run before any driver is asked.
TEST(FaceOpen, ArgumentChecks) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY;
  args.memory_base = mock::kMockFont;
  args.memory_size = sizeof mock::kMockFont;

  EXPECT_EQ(KZ_OB_Open_Face(lib.library, nullptr, 0, &face), OB_Err_Invalid_Argument);
  // A null result pointer is refused for index 0. The same null is accepted with a negative index,
  // as AskOnlyLeavesNothingOpen shows.
  EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Open_Face(nullptr, &args, 0, &face), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_New_Face(lib.library, nullptr, 0, &face), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, nullptr, 4, 0, &face), OB_Err_Invalid_Argument);
  // A negative size would make a stream of some 4 GB over the caller's block.
  EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, mock::kMockFont, -1, 0, &face),
            OB_Err_Invalid_Argument);
  args.memory_size = -8;
  EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), OB_Err_Invalid_Argument);
  // No flag that makes a stream, or flag 2 without a stream.
  args.flags = OB_OPEN_STREAM;
  // args was zero-initialised and stream never set, so it is null here. The negative memory_size
  // left from above does not matter, because the memory flag is now off.
  EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), OB_Err_Invalid_Argument);
  args.flags = 0;
  EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), OB_Err_Invalid_Argument);
  EXPECT_EQ(d.behavior.init_calls, 0);
}

TEST(FaceOpen, UnreadableFileAndNoDriver) {
  mock::Renderer r("r", OB_GLYPH_FORMAT_OUTLINE);
  obtest::TestLibrary lib;
  OB_Face face = nullptr;
  // The file error is not folded.
  EXPECT_EQ(KZ_OB_New_Face(lib.library, "/nonexistent/font.ttf", 0, &face),
            OB_Err_Cannot_Open_Resource);
  // No font driver at all: nothing accepts the data.
  EXPECT_EQ(mock::OpenMemoryFace(lib.library, &face), OB_Err_Unknown_File_Format);
  // Until this line the module table holds no module at all. Adding a renderer must not change the
  // answer, since probing has to pass over modules that are not font drivers.
  ASSERT_EQ(r.Register(lib.library), 0);
  EXPECT_EQ(mock::OpenMemoryFace(lib.library, &face), OB_Err_Unknown_File_Format);
}

// Both drivers check the data for their own magic. The one registered first must refuse, so the
// face has to come from the second attempt, after a failed one.
TEST(FaceOpen, DriverReadsTheData) {
  mock::Driver other("other"), mocker("mocker");
  obtest::TestLibrary lib;
  other.behavior.magic = "OTHR";
  mocker.behavior.magic = "MOCK";
  ASSERT_EQ(other.Register(lib.library), 0);
  ASSERT_EQ(mocker.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  EXPECT_EQ(face->driver, mocker.driver());
  EXPECT_EQ(other.behavior.init_calls, 1);
  // A block too short for either magic is refused by both.
  EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, mock::kMockFont, 2, 0, &face),
            OB_Err_Unknown_File_Format);
}

// ---- stream ownership ---------------------------------------------------------------

struct CallerStream {
  // Must stay the first member: Close turns the stream pointer back into a CallerStream, which
  // works only while both share one address.
  OB_StreamRec rec = {};
  // Counts Close calls. Nothing resets it automatically, so tests that reuse the object set it
  // back to zero between opens.
  int closes = 0;
  static void Close(OB_Stream s) { reinterpret_cast<CallerStream*>(s)->closes++; }
  CallerStream() {
    OB_Stream_InitMemory(&rec, mock::kMockFont, sizeof mock::kMockFont);
    // Set after OB_Stream_InitMemory, so the counting callback stays in place whatever that call
    // stores in the field.
    rec.close = Close;
  }
};

// Each case fills in the memory block, the path and the stream, so the flags alone decide which
// source is used. It then opens twice, once with success and once refused by the driver, because
// both paths must release the stream.
TEST(FaceOpen, StreamOwnershipForEveryFlagCombination) {
  struct Case {
    OB_UInt32 flags;
    bool caller_stream_used;
  } cases[] = {
      {OB_OPEN_STREAM, true},
      {OB_OPEN_MEMORY | OB_OPEN_STREAM, false},    // the memory flag makes the stream
      {OB_OPEN_PATHNAME | OB_OPEN_STREAM, false},  // the path makes the stream
      {OB_OPEN_MEMORY, false},
      {OB_OPEN_PATHNAME, false},
  };
  // A writable array and not a string literal, because mkstemp replaces the X characters in place.
  // The result then serves as the path name in each case.
  char path[] = "/tmp/ombrel_face_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file gets the same bytes as the memory block, so the driver's magic check passes whichever
  // source the flags select.
  ASSERT_EQ(write(fd, mock::kMockFont, sizeof mock::kMockFont),
            static_cast<ssize_t>(sizeof mock::kMockFont));
  close(fd);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    mock::Driver d("d");
    obtest::TestLibrary lib;
    d.behavior.magic = "MOCK";
    ASSERT_EQ(d.Register(lib.library), 0);
    CallerStream caller;
    OB_Open_Args args = {};
    args.flags = c.flags;
    args.memory_base = mock::kMockFont;
    args.memory_size = sizeof mock::kMockFont;
    args.pathname = path;
    args.stream = &caller.rec;
    // Taken after registration, so what the library and the driver hold is part of the baseline
    // and only the open and close are measured.
    long live_before = lib.mem.live;

    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
    EXPECT_EQ(face->stream == &caller.rec, c.caller_stream_used);
    EXPECT_EQ((face->face_flags & OB_FACE_FLAG_EXTERNAL_STREAM) != 0, c.caller_stream_used);
    if (c.caller_stream_used) {
      // The caller left this field zero, so the engine must have filled in its own memory handler
      // when it took over the stream.
      EXPECT_EQ(caller.rec.memory, lib.mem.memory());
    }
    EXPECT_EQ(KZ_OB_Done_Face(face), 0);
    // The engine freed exactly what it made, and closed the caller's stream.
    EXPECT_EQ(lib.mem.live, live_before);
    // With an engine-made stream the count must be zero: the caller's record was passed in args
    // but is not the engine's to close.
    EXPECT_EQ(caller.closes, c.caller_stream_used ? 1 : 0);

    // A refused open releases the stream the same way.
    d.behavior.init_error = OB_Err_Invalid_Table;
    caller.closes = 0;
    EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), OB_Err_Invalid_Table);
    EXPECT_EQ(lib.mem.live, live_before);
    EXPECT_EQ(caller.closes, c.caller_stream_used ? 1 : 0);
  }
  unlink(path);
}

// ---- ask-only mode, fix-ups, parameters ---------------------------------------------------

TEST(FaceOpen, AskOnlyLeavesNothingOpen) {
  // The driver still does a full init and sees the index -1, but the engine finishes the temporary
  // face itself. Hence one init, one done, an empty face list and an unchanged allocation count.
  mock::Driver d("d");
  obtest::TestLibrary lib;
  ASSERT_EQ(d.Register(lib.library), 0);
  long live_before = lib.mem.live;
  EXPECT_EQ(mock::OpenMemoryFace(lib.library, nullptr, -1), 0);
  EXPECT_EQ(d.behavior.init_calls, 1);
  EXPECT_EQ(d.behavior.done_calls, 1);
  EXPECT_EQ(d.behavior.last_face_index, -1);
  EXPECT_EQ(d.face_count(), 0);
  EXPECT_EQ(lib.mem.live, live_before);
  d.behavior.init_error = OB_Err_Unknown_File_Format;
  EXPECT_EQ(mock::OpenMemoryFace(lib.library, nullptr, -1), OB_Err_Unknown_File_Format);
}

// A negative index with a result pointer hands back a real face in the driver's list, but without
// the size and glyph slot that a normal open adds.
TEST(FaceOpen, NegativeIndexWithFaceHasNoSizeOrSlot) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  d.behavior.setup = [](OB_Face face) {
    face->face_flags |= OB_FACE_FLAG_FIXED_SIZES;
    OB_Error error = 0;
    // One fixed size makes index 0 valid for KZ_OB_Select_Size below, so that call fails for the
    // missing size and not for a bad index.
    face->available_sizes = ob::NewArray<OB_Bitmap_Size>(face->memory, 1, &error);
    face->available_sizes[0] = {12, 12, 12 << 6, 12 << 6, 12 << 6};
    face->num_fixed_sizes = 1;
    return error;
  };
  d.behavior.kerning = [](OB_Face, OB_UInt32, OB_UInt32, OB_Vector* v) {
    v->x = -100;
    return OB_Err_Ok;
  };
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face, -1), 0);
  EXPECT_EQ(face->size, nullptr);
  EXPECT_EQ(face->glyph, nullptr);
  EXPECT_EQ(d.face_count(), 1);
  // Calls that need the active size answer 36 (the legacy core's size setting 35)
  // instead of reaching through null.
  const OB_Error no_size =
      ombrel::build::kLegacy ? OB_Err_Invalid_Face_Handle : OB_Err_Invalid_Size_Handle;
  EXPECT_EQ(KZ_OB_Set_Char_Size(face, 0, 12 * 64, 72, 72), no_size);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 12, 12), no_size);
#if !OMBREL_LEVEL_LEGACY
  EXPECT_EQ(KZ_OB_Select_Size(face, 0), OB_Err_Invalid_Size_Handle);
#endif
  OB_Vector v;
  // Default kerning needs the scale of the active size and fails without one. Unscaled kerning
  // needs none, so the driver's -100 comes back as it is.
  EXPECT_EQ(KZ_OB_Get_Kerning(face, 1, 2, OB_KERNING_DEFAULT, &v), OB_Err_Invalid_Size_Handle);
  EXPECT_EQ(KZ_OB_Get_Kerning(face, 1, 2, OB_KERNING_UNSCALED, &v), 0);
  EXPECT_EQ(v.x, -100);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

TEST(FaceOpen, MetricFixUps) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  d.behavior.setup = [](OB_Face face) {
    face->height = -1200;
    face->max_advance_height = 7;
    face->face_flags |= OB_FACE_FLAG_FIXED_SIZES;
    OB_Error error = 0;
    face->available_sizes = ob::NewArray<OB_Bitmap_Size>(face->memory, 3, &error);
    // The fields tested are height first, then x_ppem and y_ppem last. The first entry has a
    // negative height and x_ppem, the second a negative y_ppem, and the third the one 32-bit value
    // whose magnitude does not fit.
    face->available_sizes[0] = {-10, 8, 640, -40000, 640};
    face->available_sizes[1] = {10, 8, 640, 640, -640};
    face->available_sizes[2] = {10, 8, 640, INT32_MIN, 640};
    face->num_fixed_sizes = 3;
    return error;
  };
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  EXPECT_EQ(face->height, 1200);
  EXPECT_EQ(face->max_advance_height, 1200);  // no vertical metrics
  EXPECT_EQ(face->available_sizes[0].height, 10);
  // 40000 is above the signed 16-bit limit of 32767, so this also fails if the value passes
  // through a short on its way.
  EXPECT_EQ(face->available_sizes[0].x_ppem, 40000);
  EXPECT_EQ(face->available_sizes[1].y_ppem, 640);
  // The magnitude of INT32_MIN is 2147483648, one more than a 32-bit signed value can hold, so the
  // result is clamped to the maximum.
  EXPECT_EQ(face->available_sizes[2].x_ppem, INT32_MAX);
  // A new face starts with the identity transform: 0x10000 is 1.0 in 16.16, and the flags are zero
  // because there is nothing to apply.
  EXPECT_EQ(face->internal->transform_matrix.xx, 0x10000);
  EXPECT_EQ(face->internal->transform_matrix.yy, 0x10000);
  EXPECT_EQ(face->internal->transform_matrix.xy, 0);
  EXPECT_EQ(face->internal->transform_flags, 0);
  KZ_OB_Done_Face(face);

  // Vertical metrics keep their own max advance height.
  d.behavior.setup = [](OB_Face face) {
    face->height = -50;
    face->max_advance_height = 7;
    face->face_flags |= OB_FACE_FLAG_VERTICAL;
    return OB_Err_Ok;
  };
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  EXPECT_EQ(face->height, 50);
  EXPECT_EQ(face->max_advance_height, 7);
  KZ_OB_Done_Face(face);
}

TEST(FaceOpen, ParametersReachTheDriverOnlyWithTheirFlag) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  ASSERT_EQ(d.Register(lib.library), 0);
  int incremental = 0, other = 0, second = 0;
  // The unrelated tag comes first to show that the search goes past it, and the incremental tag
  // comes twice to show that the first match wins.
  OB_Parameter params[] = {{OB_MAKE_TAG('x', 'x', 'x', 'x'), &other},
                           {OB_PARAM_TAG_INCREMENTAL, &incremental},
                           {OB_PARAM_TAG_INCREMENTAL, &second}};
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_PARAMS;
  args.memory_base = mock::kMockFont;
  args.memory_size = sizeof mock::kMockFont;
  args.num_params = 3;
  args.params = params;
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
  EXPECT_EQ(d.behavior.last_num_params, 3);
  EXPECT_EQ(face->internal->incremental_interface, &incremental);  // the first one
  KZ_OB_Done_Face(face);

  args.flags = OB_OPEN_MEMORY;
  // num_params and params are still filled in, and just the flag is gone. The driver must see a
  // count of zero and the interface must stay null.
  ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
  EXPECT_EQ(d.behavior.last_num_params, 0);
  EXPECT_EQ(face->internal->incremental_interface, nullptr);
  KZ_OB_Done_Face(face);
}

// A face whose first size or glyph slot cannot be made is destroyed again, with
// its stream unless that is the caller's, and leaves its driver's list.
TEST(FaceOpen, FailedCompletionDestroysTheFace) {
  // Static so that the init_slot lambda can read it without a capture. The loop below changes it
  // between opens.
  static OB_Error slot_error = 0;
  mock::Driver d("d");
  d.clazz.clazz.init_slot = [](OB_GlyphSlot) { return slot_error; };
  obtest::TestLibrary lib;
  ASSERT_EQ(d.Register(lib.library), 0);
  // Each row breaks one step and lets the other succeed, so the unwinding is tested once from the
  // size and once from the glyph slot.
  struct Case {
    OB_Error size_error, slot_error;
  } cases[] = {{OB_Err_Invalid_Table, 0}, {0, OB_Err_Invalid_Handle}};
  for (const Case& c : cases) {
    for (bool caller_stream : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.size_error << " " << c.slot_error << " " << caller_stream);
      d.behavior.init_size_error = c.size_error;
      slot_error = c.slot_error;
      CallerStream caller;
      OB_Open_Args args = {};
      args.flags = caller_stream ? OB_OPEN_STREAM : OB_OPEN_MEMORY;
      args.memory_base = mock::kMockFont;
      args.memory_size = sizeof mock::kMockFont;
      args.stream = &caller.rec;
      const long live = lib.mem.live;
      const int done_before = d.behavior.done_calls;
      // A non-null marker, never dereferenced. The null check after the call then proves that the
      // engine cleared the pointer on failure.
      OB_Face face = reinterpret_cast<OB_Face>(1);
      // One of the two errors is zero in each row, so the bitwise or yields the one that is set.
      EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), c.size_error | c.slot_error);
      EXPECT_EQ(face, nullptr);
      EXPECT_EQ(d.face_count(), 0);
      // Compared with a count taken before the open, because one driver serves all the cases and
      // its counter keeps growing.
      EXPECT_EQ(d.behavior.done_calls, done_before + 1);
      EXPECT_EQ(caller.closes, caller_stream ? 1 : 0);
      EXPECT_EQ(lib.mem.live, live);
      // Asking only whether the font opens makes neither, so it succeeds.
      caller.closes = 0;
      EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, -1, nullptr), 0);
      EXPECT_EQ(lib.mem.live, live);
    }
  }
}

TEST(FaceOpen, FaceIsCompleteAfterOpening) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  ASSERT_NE(face->glyph, nullptr);
  EXPECT_EQ(face->glyph->face, face);
  EXPECT_EQ(face->glyph->library, lib.library);
  ASSERT_NE(face->size, nullptr);
  // The size made by the open is both the active one and the head of the face's size list, so
  // closing finds it there and the done count below matches the init count.
  EXPECT_EQ(face->sizes_list.head->data, face->size);
  EXPECT_EQ(face->memory, lib.mem.memory());
  EXPECT_EQ(d.behavior.size_inits, 1);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
  EXPECT_EQ(d.behavior.size_dones, 1);
}

// ---- closing ------------------------------------------------------------------------------

TEST(FaceClose, DoneFaceChecks) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  ASSERT_EQ(d.Register(lib.library), 0);
  EXPECT_EQ(KZ_OB_Done_Face(nullptr), OB_Err_Invalid_Face_Handle);
  OB_FaceRec stray = {};
  EXPECT_EQ(KZ_OB_Done_Face(&stray), OB_Err_Invalid_Face_Handle);
  // Three stages of a bad face: a null pointer, a record without a driver, and now one whose
  // driver is real but does not list it. The last must be refused before anything in the stray
  // record is freed.
  stray.driver = d.driver();
  EXPECT_EQ(KZ_OB_Done_Face(&stray), OB_Err_Invalid_Face_Handle);  // not in the list
}

struct Finalized {
  // Finalizers are plain functions, so the log is reached through a static pointer. It must point
  // at a live vector before a face or size that carries these finalizers is closed.
  static inline std::vector<std::string>* log = nullptr;
  static void Face(void*) { log->push_back("face"); }
  static void Autohint(void*) { log->push_back("autohint"); }
  static void Size(void*) { log->push_back("size"); }
};

// Logs the order in which closing calls the finalizers: autohint data first, then both sizes, then
// the face's own data, which can therefore still count on the face until the end.
TEST(FaceClose, DestructionOrder) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  std::vector<std::string> log;
  Finalized::log = &log;
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  face->generic.finalizer = Finalized::Face;
  face->autohint.finalizer = Finalized::Autohint;
  face->size->generic.finalizer = Finalized::Size;
  // One size came from the open and this is a second one. It is never released by hand, so closing
  // the face has to destroy both.
  OB_Size second = nullptr;
  ASSERT_EQ(KZ_OB_New_Size(face, &second), 0);
  second->generic.finalizer = Finalized::Size;
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"autohint", "size", "size", "face"}));
  EXPECT_EQ(d.behavior.size_dones, 2);
  EXPECT_EQ(d.behavior.done_calls, 1);
}

// Works on a bare library because the test closes it itself. The drivers are declared after it, so
// KZ_OB_Done_Library must run before they go out of scope.
TEST(FaceClose, LibraryAndDriverRemovalCloseFaces) {
  obtest::TestMemory mem;
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
  mock::Driver a("a"), b("b");
  ASSERT_EQ(a.Register(library), 0);
  ASSERT_EQ(b.Register(library), 0);
  OB_Face faces[3];
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
  args.memory_base = mock::kMockFont;
  args.memory_size = sizeof mock::kMockFont;
  args.driver = a.module;
  ASSERT_EQ(KZ_OB_Open_Face(library, &args, 0, &faces[0]), 0);
  ASSERT_EQ(KZ_OB_Open_Face(library, &args, 0, &faces[1]), 0);
  args.driver = b.module;
  ASSERT_EQ(KZ_OB_Open_Face(library, &args, 0, &faces[2]), 0);

  // Removing the driver closes its two faces, so faces[0] and faces[1] are dangling from here on.
  // The face of b stays open until the library is closed.
  EXPECT_EQ(KZ_OB_Remove_Module(library, a.module), 0);
  EXPECT_EQ(a.behavior.done_calls, 2);
  EXPECT_EQ(KZ_OB_Done_Library(library), 0);
  EXPECT_EQ(b.behavior.done_calls, 1);
}

// ---- attaching ----------------------------------------------------------------------------

TEST(FaceAttach, AttachStream) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  // Holds the first byte of whatever stream the driver is given, which tells the sources apart:
  // 'Z' for the metrics block, 'M' for the font data behind CallerStream.
  OB_Byte seen = 0;
  d.behavior.attach = [&seen](OB_Face, OB_Stream stream) {
    return OB_Stream_ReadBytesAt(stream, 0, &seen, 1);
  };
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  // Taken with the face already open, so each attach must return to this level whether it succeeds
  // or fails.
  long live_before = lib.mem.live;

  EXPECT_EQ(KZ_OB_Attach_File(nullptr, "x"), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Attach_File(face, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Attach_File(face, "/nonexistent/metrics.afm"), OB_Err_Cannot_Open_Resource);

  const OB_Byte metrics[] = {'Z', 1};
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY;
  args.memory_base = metrics;
  args.memory_size = sizeof metrics;
  EXPECT_EQ(KZ_OB_Attach_Stream(face, &args), 0);
  EXPECT_EQ(seen, 'Z');
  EXPECT_EQ(lib.mem.live, live_before);

  CallerStream caller;
  args.flags = OB_OPEN_STREAM;
  args.stream = &caller.rec;
  EXPECT_EQ(KZ_OB_Attach_Stream(face, &args), 0);
  EXPECT_EQ(seen, 'M');
  EXPECT_EQ(caller.closes, 1);
  EXPECT_EQ(lib.mem.live, live_before);
  // With the memory flag as well, the engine's own stream is used and freed.
  args.flags = OB_OPEN_MEMORY | OB_OPEN_STREAM;
  caller.closes = 0;
  EXPECT_EQ(KZ_OB_Attach_Stream(face, &args), 0);
  EXPECT_EQ(seen, 'Z');
  EXPECT_EQ(caller.closes, 0);
  EXPECT_EQ(lib.mem.live, live_before);
  EXPECT_EQ(KZ_OB_Attach_Stream(face, nullptr), OB_Err_Invalid_Argument);

  // A driver without attach_file: 7, and the stream is still released.
  d.clazz.clazz.attach_file = nullptr;
  args.flags = OB_OPEN_MEMORY;
  EXPECT_EQ(KZ_OB_Attach_Stream(face, &args), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(lib.mem.live, live_before);
  OB_FaceRec orphan = {};
  // A face without a driver gives a driver handle error here, while KZ_OB_Done_Face answers a
  // similar record with a face handle error.
  EXPECT_EQ(KZ_OB_Attach_Stream(&orphan, &args), OB_Err_Invalid_Driver_Handle);
  KZ_OB_Done_Face(face);
}

// ---- allocation failures ---------------------------------------------------------------------

// Opens, sizes and closes a face with a character map; every step must succeed.
OB_Error OpenSizeClose(OB_Library library) {
  OB_Face face = nullptr;
  OB_Error error = mock::OpenMemoryFace(library, &face);
  // A failed open leaves no face to close, so this is the one early return; from here on the face
  // must be released on each path.
  if (error) return error;
  OB_Size extra = nullptr;
  error = KZ_OB_Set_Char_Size(face, 0, 16 * 64, 300, 300);
  if (!error) error = KZ_OB_New_Size(face, &extra);
  if (!error) error = KZ_OB_Activate_Size(extra);
  // The extra size is active by now, so this resizes that one, and the next step then releases a
  // size while it is the active one.
  if (!error) error = KZ_OB_Set_Pixel_Sizes(face, 20, 0);
  if (!error) error = KZ_OB_Done_Size(extra);
  // Runs even after an error. If the chain stopped before KZ_OB_Done_Size, closing the face
  // releases the extra size as well. The first error takes precedence over the result of closing.
  OB_Error done = KZ_OB_Done_Face(face);
  return error ? error : done;
}

// Fails the first allocation, then the second, and so on until a run finishes with none refused.
// If a run needs five allocations, n = 1 to 5 fail and n = 6 ends the loop with failures at 5.
TEST(FaceOpen, AllocationFailureSweep) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  // Static so that the setup lambda can take its address without a capture. The character map adds
  // its own allocations to the sweep.
  static const mock::CMapData unicode = {{{0x41, 3}}};
  d.behavior.setup = [](OB_Face face) {
    return mock::AddCMap(face, 3, 1, OB_ENCODING_UNICODE, &unicode);
  };
  ASSERT_EQ(d.Register(lib.library), 0);
  long failures = 0;
  for (long n = 1;; n++) {
    long live_before = lib.mem.live;
    lib.mem.FailNth(n);
    long failed_before = lib.mem.failures;
    OB_Error error = OpenSizeClose(lib.library);
    // Judged by the allocator's own counter and not by the returned error. A refused allocation
    // that the engine swallowed is then caught by the check for a non-zero error below.
    bool refused = lib.mem.failures > failed_before;
    lib.mem.FailNth(0);
    // Checked for failed and complete runs alike, and after failing is switched off, so a leak on
    // any unwinding path names the allocation that caused it.
    EXPECT_EQ(lib.mem.live, live_before) << "allocation " << n;
    if (!refused) {
      EXPECT_EQ(error, 0);
      break;
    }
    failures++;
    EXPECT_NE(error, 0) << "allocation " << n;
    EXPECT_EQ(d.face_count(), 0);
    // Ends the test if the sweep never reaches a run without a refused allocation; otherwise the
    // loop would have no bound.
    ASSERT_LT(n, 1000);
  }
  // Guards against an empty sweep: if the first run met no refused allocation, the loop would end
  // at once without testing any unwinding.
  EXPECT_GT(failures, 0);
  // The library still works.
  EXPECT_EQ(OpenSizeClose(lib.library), 0);
}

}  // namespace
