// The AFM reader on small texts: the header, the key tokenizer's prefix rule,
// kerning pairs and track kerning, and the errors of each section.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/memory.h"
#include "psaux/psaux_internal.h"
#include "support/test_memory.h"

namespace {

// Read runs one text through begin, read_metrics and finish, and leaves the outcome in metrics_
// for the test to inspect. The kerning arrays in metrics_ come from mem_ and belong to the
// fixture, which frees them in TearDown and then expects no live block. A parser that keeps a
// block after finish therefore fails the test that used it.
class AfmTest : public ::testing::Test {
 protected:
  void TearDown() override {
    OB_Memory_Free(mem_.memory(), metrics_.KernPairs);
    OB_Memory_Free(mem_.memory(), metrics_.TrackKerns);
    EXPECT_EQ(mem_.live, 0);
  }

  // Glyph indices: A 36, V 57, T 55, others by their first letter.
  static OB_Int32 Index(const char* name, OB_UInt32 length, void*) {
    // The name comes with a length, so the string is built from both and no terminator is assumed.
    // "B" gives 66, its character code; an empty name gives 0.
    std::string n(name, length);
    if (n == "A") return 36;
    if (n == "V") return 57;
    if (n == "T") return 55;
    return static_cast<OB_Byte>(n[0]);
  }

  // Starts from whatever metrics_ holds: the record is not cleared here, so a test that reads
  // several texts resets it itself where that matters. The text is copied into a member, which
  // keeps it alive after the call.
  OB_Error Read(const std::string& text) {
    bytes_.assign(text.begin(), text.end());
    PS_AFM_Parser parser = {};
    OB_Error error =
        PS_AFM_Funcs.begin(&parser, mem_.memory(), bytes_.data(), bytes_.data() + bytes_.size());
    // A failed begin returns at once, without read_metrics or finish.
    if (error) return error;
    // The target record and the name lookup are filled in between begin and read_metrics, which
    // needs both.
    parser.metrics = &metrics_;
    parser.get_index = Index;
    error = PS_AFM_Funcs.read_metrics(&parser);
    // Runs whether or not the reading failed; the error is already saved.
    PS_AFM_Funcs.finish(&parser);
    return error;
  }

  obtest::TestMemory mem_;
  std::vector<OB_Byte> bytes_;
  PS_MetricsFile metrics_ = {};
};

// Mixes line endings, a comment and a blank line on purpose, and stops after the character
// metrics. A test adds its own kerning section and the closing EndFontMetrics.
const char kHeader[] =
    "StartFontMetrics 4.1\r\n"
    "Comment a comment line is passed over\n"
    "FontBBox -210 -299.5 1032 1075\n"
    "\n"
    "Ascender 718\n"
    "Descender -207\n"
    "IsCIDFont true\n"
    "StartCharMetrics 2\n"
    "C 32 ; WX 278 ; N space ; B 0 0 0 0 ;\n"
    "C 65 ; WX 667 ; N A ; B 14 0 654 718 ;\n"
    "EndCharMetrics\n";

TEST_F(AfmTest, MetricsAndKerningPairs) {
  ASSERT_EQ(Read(std::string(kHeader) + "StartKernData\n"
                                        "StartKernPairs 4\n"
                                        "KPX V A -80\n"
                                        "KPX A V -80\n"
                                        "KPY A T 12\n"
                                        "KP T A -5 7\n"
                                        "EndKernPairs\n"
                                        "EndKernData\n"
                                        "EndFontMetrics\n"),
            0);
  EXPECT_EQ(metrics_.FontBBox.xMin, -210 << 16);
  // -299.5 in 16.16 is -(299 * 65536) - 32768 = -19628032; the half sits in the low 16 bits.
  EXPECT_EQ(metrics_.FontBBox.yMin, -(299 << 16) - 0x8000);
  EXPECT_EQ(metrics_.FontBBox.yMax, 1075 << 16);
  EXPECT_EQ(metrics_.Ascender, 718 << 16);
  EXPECT_EQ(metrics_.Descender, -207 << 16);
  EXPECT_EQ(metrics_.IsCIDFont, 1);
  ASSERT_EQ(metrics_.NumKernPair, 4u);
  // Sorted by (left << 16 | right).
  const PS_KernPairEntry expected[4] = {
      {36, 55, 0, 12}, {36, 57, -80, 0}, {55, 36, -5, 7}, {57, 36, -80, 0}};
  // KPX fills only x, KPY only y and KP both, so "KPY A T 12" becomes {36, 55, 0, 12}. The text
  // lists V A first, yet it comes last: its key is 57 * 65536 + 36 = 3735588, while A T has 36 *
  // 65536 + 55 = 2359351.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(metrics_.KernPairs[i].index1, expected[i].index1) << i;
    EXPECT_EQ(metrics_.KernPairs[i].index2, expected[i].index2) << i;
    EXPECT_EQ(metrics_.KernPairs[i].x, expected[i].x) << i;
    EXPECT_EQ(metrics_.KernPairs[i].y, expected[i].y) << i;
  }
}

TEST_F(AfmTest, TrackKerning) {
  // The five numbers are degree, smallest size, kerning there, largest size and kerning there. No
  // character metrics are needed before the kerning section.
  ASSERT_EQ(Read("StartFontMetrics 2.0\nStartKernData\nStartTrackKern 2\n"
                 "TrackKern -1 6 0.5 72 -2\n"
                 "TrackKern 1 6 0.5 72 2\n"
                 "EndTrackKern\nEndKernData\nEndFontMetrics\n"),
            0);
  ASSERT_EQ(metrics_.NumTrackKern, 2u);
  EXPECT_EQ(metrics_.TrackKerns[0].degree, -1);
  EXPECT_EQ(metrics_.TrackKerns[0].min_ptsize, 6 << 16);
  EXPECT_EQ(metrics_.TrackKerns[0].min_kern, -0x8000);  // negated for a negative degree
  EXPECT_EQ(metrics_.TrackKerns[0].max_ptsize, 72 << 16);
  // The sign written in the text is kept here; only the kerning at the smallest size is negated.
  EXPECT_EQ(metrics_.TrackKerns[0].max_kern, -2 << 16);
  EXPECT_EQ(metrics_.TrackKerns[1].min_kern, 0x8000);
}

// A text whose first key is not StartFontMetrics is an unknown format, which lets a caller tell
// another kind of file from a damaged one. Once that key is accepted, faults in the lines give a
// syntax error, except for the unsupported MetricsSets 1.
TEST_F(AfmTest, Errors) {
  struct Case {
    const char* text;
    OB_Error error;
  } cases[] = {
      {"Comment first\nStartFontMetrics 2.0\nEndFontMetrics\n", OB_Err_Unknown_File_Format},
      {"StartFontMetric 2.0\nEndFontMetrics\n", OB_Err_Unknown_File_Format},
      {"", OB_Err_Unknown_File_Format},
      {"StartFontMetrics 2.0\nFontName X\n", OB_Err_Syntax_Error},  // no EndFontMetrics
      {"StartFontMetrics 2.0\nMetricsSets 1\nEndFontMetrics\n", OB_Err_Unimplemented_Feature},
      {"StartFontMetrics 2.0\nMetricsSets 2\nEndFontMetrics\n", 0},
      {"StartFontMetrics 2.0\nMetricsSets\nEndFontMetrics\n", OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nFontBBox 1 2 3\nEndFontMetrics\n", OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nAscender\nEndFontMetrics\n", OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartCharMetrics 5\nC 1\nEndFontMetrics\n", OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartKernData\nStartKernPairs1 1\nEndKernData\nEndFontMetrics\n",
       OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartKernData\nStartKernPairs 1\nKPH <41> <56> 3\n"
       "EndKernPairs\nEndKernData\nEndFontMetrics\n",
       OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartKernData\nStartKernPairs 1\nKPX A\n", OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartKernData\nStartTrackKern 1\nTrackKern 1 2 3 4\n",
       OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartKernData\nStartTrackKern x\n", OB_Err_Syntax_Error},
      {"StartFontMetrics 2.0\nStartKernData\n", OB_Err_Syntax_Error},
      // A first key that is a prefix of "StartFontMetrics" is not it.
      {"Start 2.0\nEndFontMetrics\n", OB_Err_Unknown_File_Format},
      {"StartFontMetrics\x1A\nEndFontMetrics\n", OB_Err_Syntax_Error},  // 0x1A ends the text
  };
  for (const Case& c : cases) {
    // Nothing is lost by this reset, because the previous case ended with KernPairs null. A
    // TrackKerns array left by a failing case would lose its last pointer here and show in the
    // live count of TearDown.
    metrics_ = {};
    EXPECT_EQ(Read(c.text), c.error) << c.text;
    EXPECT_EQ(metrics_.NumKernPair, 0u);
    EXPECT_EQ(metrics_.KernPairs, nullptr);
  }
}

// Two pairs are announced and three follow. The third is an error, and the two already read are
// dropped with it.
TEST_F(AfmTest, TooManyPairsLeaveNoKerning) {
  EXPECT_EQ(Read("StartFontMetrics 2.0\nIsCIDFont true\nStartKernData\nStartKernPairs 2\n"
                 "KPX A V -80\nKPX V A -80\nKPX A A 1\nEndKernPairs\n"),
            OB_Err_Syntax_Error);
  EXPECT_EQ(metrics_.KernPairs, nullptr);
  EXPECT_EQ(metrics_.NumKernPair, 0u);
  // The text had set this to true before the error, so 0 shows that the whole record is cleared,
  // not just the pairs.
  EXPECT_EQ(metrics_.IsCIDFont, 0);
  // A count far beyond what the text can hold is no reason to allocate for it.
  EXPECT_EQ(Read("StartFontMetrics 2.0\nStartKernData\nStartKernPairs 2000000000\n"
                 "KPX A V -80\nEndKernPairs\nEndKernData\nEndFontMetrics\n"),
            0);
  // The stored count is the number of pairs read, not the number announced.
  EXPECT_EQ(metrics_.NumKernPair, 1u);
}

TEST_F(AfmTest, CharacterMetricsFailureKeepsKerning) {
  // A failure inside the character metrics is returned as it is.
  metrics_.IsCIDFont = 1;
  EXPECT_EQ(Read("StartFontMetrics 2.0\nStartCharMetrics 3\nC 1\n"), OB_Err_Syntax_Error);
  // The value set before the call survives, unlike after the kerning error in
  // TooManyPairsLeaveNoKerning.
  EXPECT_EQ(metrics_.IsCIDFont, 1);
}

// A shortened name gets the key it is the start of: "Asc" counts as "Ascender". Where several keys
// begin with the text one is chosen, so "C" is 7 although "CC" is 8. A text that matches nothing,
// or runs past a key as "EndFontMetricsX" does, gets 75, the same as "Comment", and can be passed
// over like one.
TEST_F(AfmTest, TokenizerTakesPrefixes) {
  struct Case {
    const char* text;
    OB_Int32 key;
  } cases[] = {
      {"Ascender", 0}, {"Asc", 0},
      {"C", 7},        {"CC", 8},
      {"KPX", 36},     {"KP", 34},
      {"Comment", 75}, {"XHeight", 73},
      {"W", 62},       {"StartKernPairs0", 51},
      {"Zzz", 75},     {"EndFontMetricsX", 75},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PS_AFM_Tokenize(c.text, static_cast<OB_UInt32>(strlen(c.text))), c.key) << c.text;
}

TEST_F(AfmTest, RefusedMemory) {
  const std::string text =
      "StartFontMetrics 2.0\nStartKernData\nStartKernPairs 1\nKPX A V -80\nEndKernPairs\n"
      "StartTrackKern 1\nTrackKern -1 6 0.5 72 -2\nEndTrackKern\nEndKernData\nEndFontMetrics\n";
  // Refuses the first, second and third allocation in turn.
  for (long n = 1; n <= 3; n++) {
    metrics_ = {};
    mem_.FailNth(n);
    EXPECT_EQ(Read(text), OB_Err_Out_Of_Memory) << n;
    mem_.FailNth(0);
    // Checked inside the loop, before TearDown frees anything: the parser itself must release what
    // it had already stored when a later allocation was refused.
    EXPECT_EQ(mem_.live, 0) << n;
  }
  metrics_ = {};
  // The same text reads without error once nothing is refused, so the failures above came from
  // memory alone.
  EXPECT_EQ(Read(text), 0);
  EXPECT_EQ(metrics_.NumTrackKern, 1u);
}

}  // namespace
