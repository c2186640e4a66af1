/*
 * Checks the conversions between the thread locale's code page, UTF-16 and UTF-8, and the
 * searching and upper-casing built on the same character boundaries. A test first enters a locale,
 * since the same bytes mean different text under UTF-8 and GBK, and is skipped when that locale
 * cannot be made. The parameterised cases at the end run the search and the replacement over one
 * table of connection strings.
 */
#include "rtl/codepage.h"

#include <gtest/gtest.h>

#include <iostream>

#include "test_locale.h"

namespace {

using rtl::AnsiString;

// "数据" in the two code pages.
constexpr char kShujuUtf8[] = "\xE6\x95\xB0\xE6\x8D\xAE";
constexpr char kShujuGbk[] = "\xCA\xFD\xBE\xDD";

TEST(CodePageTest, CodeSetOfTheThreadsLocale) {
  struct Case {
    const char* locale;
    const char* codeset;
  };
  // The plain C and POSIX locales count as UTF-8 here, so text beyond ASCII still converts in a
  // process that has set no locale.
  for (const Case& c :
       {Case{"C", "UTF-8"}, Case{"POSIX", "UTF-8"}, Case{"C.UTF-8", "UTF-8"}, Case{"zh_CN.GBK", "GBK"}}) {
    SCOPED_TRACE(c.locale);
    vesk_test::ScopedThreadLocale locale(c.locale);
    // Skips one row where VESK_USE_LOCALE would skip the whole test, so the other locales are
    // still checked when GBK is missing.
    if (!locale.ok()) {
      std::cout << "locale " << c.locale << " is not available; its row is skipped\n";
      continue;
    }
    EXPECT_EQ(rtl::AnsiCodeSet(), c.codeset);
  }
}

TEST(CodePageTest, ConvertsThroughUtf8Locale) {
  VESK_USE_LOCALE(locale, "C.UTF-8");
  EXPECT_EQ(rtl::AnsiToUtf16(kShujuUtf8), u"数据");
  EXPECT_EQ(rtl::Utf16ToAnsi(u"数据").str(), kShujuUtf8);
  EXPECT_EQ(rtl::Ansi("数据").str(), kShujuUtf8);
  EXPECT_EQ(rtl::AnsiToUtf8(kShujuUtf8), kShujuUtf8);
  // Invalid bytes and lone surrogates are replaced, never dropped.
  EXPECT_EQ(rtl::AnsiToUtf16("a\xFF"
                             "b"),
            u"a\uFFFDb");
  EXPECT_EQ(rtl::AnsiToUtf16("a\xE6\x95"), u"a\uFFFD") << "cut off at the end";
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(rtl::Utf16ToAnsi(lone).str(), "a?b");
  // The expected text is split in two because a hex escape takes in every hex digit after it:
  // \xBDb would be read as one number.
  EXPECT_EQ(rtl::Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(CodePageTest, ConvertsThroughGbkLocale) {
  VESK_USE_LOCALE(locale, "zh_CN.GBK");
  EXPECT_EQ(rtl::AnsiToUtf16(kShujuGbk), u"数据");
  EXPECT_EQ(rtl::Utf16ToAnsi(u"数据").str(), kShujuGbk);
  EXPECT_EQ(rtl::Ansi("数据预处理出现异常！").str(),
            "\xCA\xFD\xBE\xDD\xD4\xA4\xB4\xA6\xC0\xED\xB3\xF6\xCF\xD6\xD2\xEC\xB3\xA3\xA3\xA1");
  EXPECT_EQ(rtl::AnsiToUtf8(kShujuGbk), kShujuUtf8);
  EXPECT_EQ(rtl::AnsiToUtf16("ab\x81"), u"ab\uFFFD") << "a lead byte without its trail byte";
  // Not in GBK: one '?' for the whole surrogate pair.
  EXPECT_EQ(rtl::Utf16ToAnsi(u"a\U0001F600b").str(), "a?b");
  EXPECT_EQ(rtl::Utf16ToUtf8(u"数据"), kShujuUtf8) << "UTF-8 output does not follow the locale";
}

TEST(CodePageTest, UpperCaseLeavesMultiByteCharactersAlone) {
  {
    // The inner block ends this locale before the GBK one is entered, so the two scopes do not
    // overlap.
    VESK_USE_LOCALE(locale, "C.UTF-8");
    EXPECT_EQ(rtl::AnsiUpperCase("master数据xyz").str(), "MASTER" + std::string(kShujuUtf8) + "XYZ");
  }
  VESK_USE_LOCALE(gbk, "zh_CN.GBK");
  // 0x81 0x6D is one character whose trail byte reads as 'm'; it must stay as it is.
  EXPECT_EQ(rtl::AnsiUpperCase("\x81mab\xCA\xFDz").str(), "\x81mAB\xCA\xFDZ");
  EXPECT_EQ(rtl::AnsiCharLength("\x81m"), 2u);
  EXPECT_EQ(rtl::AnsiCharLength("\x81"), 1u) << "cut off at the end";
}

// The connection string of the restored database: the first "master", in any letter case and only
// on a character boundary, becomes "vudidi".
struct ReplaceCase {
  const char* name;
  const char* locale;
  std::string text;
  std::string expected;
};

// GoogleTest finds this function by the type of its argument and prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class ReplaceMasterTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceMasterTest, ReplacesTheFirstMatchOnACharacterBoundary) {
  const ReplaceCase& c = GetParam();
  VESK_USE_LOCALE(locale, c.locale);
  EXPECT_EQ(rtl::ReplaceFirstIgnoreCase(c.text, "master", "vudidi").str(), c.expected);
  // The text before the match stays as it is, so the match in the input starts where "vudidi"
  // starts in the expected text: for "User ID=webmaster;..." at 8 + 3 = 11. An unchanged text
  // means no match. This holds because no input contains "vudidi" itself.
  const size_t expected_pos = c.text == c.expected ? std::string::npos : c.expected.find("vudidi");
  EXPECT_EQ(rtl::AnsiPosIgnoreCase(c.text, "MASTER"), expected_pos);
}

const std::string kProvider = "Provider=SQLOLEDB.1;Persist Security Info=False;";
// Ends on a whole character, so a 0x81 appended to it starts a new one and takes the following 'M'
// as its trail byte.
const std::string kGbkServer = std::string("Data Source=") + kShujuGbk;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceMasterTest,
    testing::Values(
        ReplaceCase{"Once", "C.UTF-8", kProvider + "Initial Catalog=master;Data Source=srv",
                    kProvider + "Initial Catalog=vudidi;Data Source=srv"},
        ReplaceCase{"UpperCase", "C.UTF-8", "Initial Catalog=MASTER;", "Initial Catalog=vudidi;"},
        ReplaceCase{"MixedCase", "C.UTF-8", "Initial Catalog=Master;", "Initial Catalog=vudidi;"},
        ReplaceCase{"TwiceFirstOnly", "C.UTF-8", "Initial Catalog=master;Application Name=master",
                    "Initial Catalog=vudidi;Application Name=master"},
        ReplaceCase{"InsideAnotherValue", "C.UTF-8", "User ID=webmaster;Initial Catalog=master",
                    "User ID=webvudidi;Initial Catalog=master"},
        ReplaceCase{"Absent", "C.UTF-8", "Initial Catalog=sales;Data Source=srv",
                    "Initial Catalog=sales;Data Source=srv"},
        ReplaceCase{"EmptyText", "C.UTF-8", "", ""},
        ReplaceCase{"AfterUtf8Characters", "C.UTF-8", std::string("Data Source=") + kShujuUtf8 + "master",
                    std::string("Data Source=") + kShujuUtf8 + "vudidi"},
        ReplaceCase{"AfterGbkCharacters", "zh_CN.GBK", kGbkServer + ";Initial Catalog=Master",
                    kGbkServer + ";Initial Catalog=vudidi"},
        // 0x81 'm' is one GBK character: the "master" that starts at its trail byte is no match.
        ReplaceCase{"GbkTrailByteIsNoMatch", "zh_CN.GBK", "User ID=\x81master;Initial Catalog=master",
                    "User ID=\x81master;Initial Catalog=vudidi"},
        ReplaceCase{"GbkTrailByteOnly", "zh_CN.GBK", kGbkServer + "\x81MASTER", kGbkServer + "\x81MASTER"},
        // The same bytes in UTF-8 are an invalid byte followed by plain letters.
        ReplaceCase{"Utf8InvalidByteBeforeMatch", "C.UTF-8", "User ID=\x81master", "User ID=\x81vudidi"}),
    [](const testing::TestParamInfo<ReplaceCase>& row) { return std::string(row.param.name); });

}  // namespace
