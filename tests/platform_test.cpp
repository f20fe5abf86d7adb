// Number reading, words, the target's float conversion and the configuration table.
#include "config.h"
#include "platform.h"
#include "text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Reading starts at the very first character: an optional single sign, then digits up to the first
// other character, so "12abc" gives 12 and "64\r" gives 64. Leading blanks are not skipped, text
// without digits gives 0, and values outside int saturate at the nearer end instead of wrapping.
TEST(ParseNumberTest, IntegersFromLeadingCharacters) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"12abc", 12},
      {"64\r", 64},
      {"abc", 0},
      {"", 0},
      {" 5", 0},
      {"\t5", 0},
      {"--5", 0},
      {"-", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

// The FEN counters read with narrow bounds: the exact value clamped, also from far beyond.
TEST(ParseNumberTest, IntegersClampedToGivenBounds) {
  // The bound itself must pass unchanged while 100000001, one beyond it, is clamped. The
  // twenty-digit text exceeds even 64 bits, so accumulating first and clamping afterwards would
  // wrap.
  constexpr int LIMIT = 100000000;
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"7", 7},
      {"-100000000", -LIMIT},
      {"100000001", LIMIT},
      {"-999999999999", -LIMIT},
      {"99999999999999999999", LIMIT},
      {"x", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseInt(c.text, -LIMIT, LIMIT), c.value) << '"' << c.text << '"';
}

// An exponent without digits is dropped and the mantissa kept, so "1e+" is 1. The words inf and
// nan and hexadecimal notation are not numbers here: "0x10" stops at the x and gives 0. Overflow
// saturates at DBL_MAX, so a caller never receives an infinity from these texts.
TEST(ParseNumberTest, FloatingPointFromLeadingCharacters) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"32", 32.0},       {"0.5", 0.5},         {".5", 0.5},      {"5.", 5.0},   {"-1.25", -1.25},
      {"+2", 2.0},        {"1e3", 1000.0},      {"1.5E-1", 0.15}, {"1e", 1.0},   {"1e+", 1.0},
      {"2.5x", 2.5},      {"64\r", 64.0},       {"abc", 0.0},     {"", 0.0},     {".", 0.0},
      {"-", 0.0},         {"inf", 0.0},         {"nan", 0.0},     {"0x10", 0.0}, {" 5", 0.0},
      {"1e999", DBL_MAX}, {"-1e999", -DBL_MAX},
  };
  // This comparison tolerates a few units in the last place, so "1.5E-1" need not match the
  // literal 0.15 bit for bit.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.value) << '"' << c.text << '"';
}

// Derived figures: Windows rounds to the nearest integer (halves away from zero), Linux
// truncates toward zero; both saturate.
TEST(TargetToIntTest, RoundsOnWindowsAndTruncatesOnLinux) {
  struct Case {
    double x;
    int rounded;    // Windows
    int truncated;  // Linux
  };
  const Case cases[] = {
      {0.0, 0, 0},
      {0.4, 0, 0},
      {0.5, 1, 0},
      {2.5, 3, 2},
      {-0.5, -1, 0},
      {-2.7, -3, -2},
      {1677721.6, 1677722, 1677721},  // 32 MB of 20-byte hash entries
      {199999.99, 200000, 199999},
      {1e12, INT_MAX, INT_MAX},
      {-1e12, INT_MIN, INT_MIN},
      {2147483647.4, INT_MAX, INT_MAX},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
  };
  // Only the column of the platform being built is checked. The halves tell the two rules apart:
  // 2.5 gives 3 or 2, and -0.5 gives -1 or 0. NaN must give 0 on both.
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(TargetToInt(c.x), c.rounded) << c.x;
#else
    EXPECT_EQ(TargetToInt(c.x), c.truncated) << c.x;
#endif
  }
}

// Whatever kind of page a block gets (ordinary, or large where the system grants them), it is
// zeroed and starts on a cache line, every byte of it is writable, and it goes back through the
// same size. A few bytes over a huge page is the size that needs a second one.
TEST(LargePagesTest, BlocksAreZeroedAlignedAndWholeOfEverySize) {
  constexpr size_t HUGE = size_t(2) << 20;
  for (size_t bytes : {size_t(0), size_t(1), size_t(100), HUGE - 1, HUGE, HUGE + 16, 3 * HUGE}) {
    auto* block = static_cast<unsigned char*>(AllocateLargePages(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << bytes;
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0u) << bytes;
    std::memset(block, 0xA5, bytes);
    FreeLargePages(block, bytes);
  }
  FreeLargePages(nullptr, HUGE);
}

// Words are cut at spaces only; a handler reads them by index and the raw text from a word on.
TEST(WordsTest, SplitsAtSpacesOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"go", {"go"}},
      {"  setoption  name Hash   value 64 ", {"setoption", "name", "Hash", "value", "64"}},
      {"a\tb c\r", {"a\tb", "c\r"}},
      {"%s %n", {"%s", "%n"}},
  };
  // One object serves all the cases, so each Split must fully replace the words, count and text
  // left by the one before.
  static Words words;
  for (const Case& c : cases) {
    words.Split(c.text);
    // Fatal on a mismatch, because the loop below indexes the expected words by the actual count.
    ASSERT_EQ(words.Count(), int(c.words.size())) << '"' << c.text << '"';
    for (int i = 0; i < words.Count(); ++i) EXPECT_EQ(words[i], c.words[size_t(i)]);
    // An index past the last word or below zero gives null, which lets a handler test for a
    // missing argument without checking the count first.
    EXPECT_EQ(words[words.Count()], nullptr);
    EXPECT_EQ(words[-1], nullptr);
    // Cutting the words must leave the complete line readable, blanks included.
    EXPECT_STREQ(words.Text(), c.text);
  }
  words.Split("position  fen 8/8 w -  moves e2e4");
  // From returns the uncut remainder, so the double blank before "moves" survives. The line has
  // seven words, indexes 0 to 6; From(7) is one past the end and gives an empty string, where the
  // index operator gives null.
  EXPECT_STREQ(words.From(2), "8/8 w -  moves e2e4");
  EXPECT_STREQ(words.From(7), "");

  // A line of single letters holds the most words; a longer text is cut.
  std::string most;
  for (int i = 0; i < Words::MAX_WORDS; ++i) most += "x ";
  words.Split((most + "beyond").c_str());
  EXPECT_EQ(words.Count(), Words::MAX_WORDS);
  EXPECT_EQ(strlen(words.Text()), size_t(Words::MAX_CHARS));

  // In place, with a bound on the words stored; the rest of the text is left alone.
  char text[] = " key  value more";
  char* found[2];
  ASSERT_EQ(SplitWords(text, found, 2), 2);
  EXPECT_STREQ(found[0], "key");
  EXPECT_STREQ(found[1], "value");
  // "value" takes five characters and its terminator one, so offset 6 is where the unsplit rest
  // begins.
  EXPECT_STREQ(found[1] + 6, "more");
}

// Each test writes its own file and loads it into the global g_config, which the lookup functions
// read.
class ConfigTest : public ::testing::Test {
protected:
  void TearDown() override {
    // With an error code the removal does not throw when the file was never written. Resetting the
    // count empties the table, so no entry leaks into the next test.
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
    g_config.m_used = 0;
  }
  void Read(const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadConfig opens it. Binary mode keeps the line ends exactly as given.
    std::ofstream(m_path, std::ios::binary) << content;
    ReadConfig(m_path.c_str());
  }
  // The process id keeps test processes running at the same time from sharing a file.
  std::string m_path = (std::filesystem::temp_directory_path() /
                        ("vorkin-config-" + std::to_string(getpid()) + ".ini"))
                           .string();
};

TEST_F(ConfigTest, LookupsFollowTheFileSyntax) {
  const std::string longKey(300, 'K');
  const std::string longValue(300, '7');
  // The "Key" line has no newline of its own: after 4 + 508 = 512 characters the remainder is
  // taken as a new line, which is why "Next" is found with 4.
  Read(
      "HashMB  16\n"
      "UCI_Elo 1800\n"
      "UCI_Elo 2000\n"
      "Tab\t5\n"
      "Crlf 7\r\n"
      "hashmb 64\n"
      "Lone\n"
      "Lone 3\n"
      "Multi 4 5 6\n"
      "Text abc\n"
      "Fraction 2.75mb\n" +
      longKey + " 5\n" + "LongValue " + longValue + "\n" + "Key " + std::string(508, 'x') +
      "Next 4\n" + "Last 9");
  struct Case {
    std::string key;
    int intValue;  // GetConfigInt with default -1
  };
  // Names are case-sensitive and the first of two equal names wins. A tab does not separate, and a
  // name without a value is not stored, so the later "Lone 3" answers. A stored value that is no
  // number gives 0, not the default.
  const Case cases[] = {
      {"HashMB", 16},  {"UCI_Elo", 1800},
      {"Tab", -1},     {"Tab\t5", -1},
      {"Crlf", 7},     {"hashmb", 64},
      {"Lone", 3},     {"Multi", 4},
      {"Text", 0},     {"Fraction", 2},
      {"Missing", -1}, {longKey.substr(0, CONFIG_MAX_TEXT), 5},
      {longKey, -1},   {"LongValue", INT_MAX},  // 256 digits kept, clamped
      {"Next", 4},     {"Last", 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetConfigInt(c.key.c_str(), -1), c.intValue) << c.key.substr(0, 20);

  EXPECT_DOUBLE_EQ(GetConfigDouble("HashMB", 32.0), 16.0);
  EXPECT_DOUBLE_EQ(GetConfigDouble("Fraction", 32.0), 2.75);
  EXPECT_DOUBLE_EQ(GetConfigDouble("Missing", 32.0), 32.0);
  EXPECT_DOUBLE_EQ(GetConfigDouble("Text", 32.0), 0.0);

  // The carriage return stays part of the value; stored texts are cut at 256 characters.
  auto text = [](const std::string& key) {
    for (int i = 0; i < g_config.m_used; ++i)
      if (key == g_config.m_entries[i].m_key) return std::string(g_config.m_entries[i].m_text);
    return std::string("<absent>");
  };
#ifdef _WIN32
  EXPECT_EQ(text("Crlf"), "7");  // the text-mode read of the C library drops it there
#else
  EXPECT_EQ(text("Crlf"), "7\r");
#endif
  EXPECT_EQ(text("LongValue"), longValue.substr(0, CONFIG_MAX_TEXT));
  EXPECT_EQ(text("Key"), std::string(CONFIG_MAX_TEXT, 'x'));
}

// Of 300 lines the first 256 are stored, Key0 to Key255; later ones are dropped and overwrite
// nothing.
TEST_F(ConfigTest, TableNeverGrowsBeyondItsCapacity) {
  std::string content;
  for (int i = 0; i < 300; ++i)
    content += "Key" + std::to_string(i) + " " + std::to_string(i) + "\n";
  Read(content);
  EXPECT_EQ(g_config.m_used, CONFIG_MAX_ENTRIES);
  EXPECT_EQ(GetConfigInt("Key255", -1), 255);
  EXPECT_EQ(GetConfigInt("Key256", -1), -1);
}

TEST_F(ConfigTest, MissingFileGivesDefaults) {
  Read("WriteLog 1\n");
  // The table already holds WriteLog from the first read. A failed open must clear it, otherwise
  // the old value 1 would be returned below.
  ReadConfig((m_path + ".absent").c_str());
  EXPECT_EQ(g_config.m_used, 0);
  EXPECT_EQ(GetConfigInt("WriteLog", 0), 0);
  EXPECT_DOUBLE_EQ(GetConfigDouble("HashMB", 32.0), 32.0);
}

}  // namespace
