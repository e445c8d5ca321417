// Numbers and names read and written alike whatever the process locale
// says: a German one writes "0,5", a Turkish one folds "I" to a dotless i.
#include "core/base/localefree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/str.h"
#include "testing/localetest.h"
#include "testing/testutil.h"

namespace {

TEST(LocaleFree, NumbersAreTheCFormInEveryLocale) {
  for (const char* locale : kTestLocales) {
    ProcessLocale in(locale);
    char text[64];
    CFormat(text, sizeof text, "%g|%.3f|%.15le", 1.25, 2.5, -0.5);
    EXPECT_STREQ(text, "1.25|2.500|-5.000000000000000e-01") << locale;
    EXPECT_EQ(CAtof("0.5"), 0.5) << locale;
    char* end = nullptr;
    EXPECT_EQ(CStrtod("23.976 SETPBRATE1", &end), 23.976) << locale;
    EXPECT_STREQ(end, " SETPBRATE1") << locale;
    double x = 0, y = 0;
    EXPECT_EQ(CScan("[1.5,-0.25]", "[%lg,%lg]", &x, &y), 2) << locale;
    EXPECT_EQ(x, 1.5) << locale;
    EXPECT_EQ(y, -0.25) << locale;
    const std::string path = MakeTempDir("localefree") + "/n.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    CPrint(f, "%.2f\n", 0.75);
    std::fclose(f);
    EXPECT_EQ(ReadTextFile(path), "0.75\n") << locale;
    f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CScanFile(f, "%lg", &x), 1) << locale;
    std::fclose(f);
    EXPECT_EQ(x, 0.75) << locale;
    Str shown;
    shown.Printf("%g %.2f", 0.5, 1.25);
    EXPECT_STREQ(shown.Text(), "0.5 1.25") << locale;
    // The calling thread's own locale is back after each call.
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0,5") << locale << ": the process locale itself is not changed";
  }
}

TEST(LocaleFree, OnlyAsciiLettersFoldInEveryLocale) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {".TIF", ".tif", 0},
      {"IMPORT", "import", 0},
      {"shot_0001.TIFF", "SHOT_0001.tiff", 0},
      {"\xC4\xB0", "i", 1},         // a Turkish dotted capital I is no "i"
      {"\xC3\x89", "\xC3\xA9", -1},  // "\u00C9" and "\u00E9" differ: bytes past ASCII stay as they are
      {"a", "B", -1},
      {"ab", "a", 1},
      {"", "", 0},
  };
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    for (const auto& c : cases) {
      const int got = AsciiCaseCompare(c.a, c.b);
      EXPECT_EQ((got > 0) - (got < 0), c.sign) << locale << ": " << c.a << " " << c.b;
    }
    EXPECT_EQ(AsciiCaseCompareN("SHOT.TIF", "shot.png", 5), 0) << locale;
    EXPECT_NE(AsciiCaseCompareN("SHOT.TIF", "shot.png", 6), 0) << locale;
    EXPECT_EQ(AsciiLower('I'), 'i') << locale;
    EXPECT_EQ(AsciiUpper('i'), 'I') << locale;
    EXPECT_EQ(AsciiLower(0xC4), 0xC4) << locale;
  }
}

TEST(LocaleFree, AsciiCaseFindFoldsOnlyAsciiLetters) {
  const char* text = "Image SIZE in \xC4\xB0nches";
  const struct {
    const char* part;
    int at;  // -1: not found
  } cases[] = {
      {"image", 0}, {"size", 6}, {"IN", 11}, {"", 0}, {"nches", 16},
      {"i\xCC\x87", -1},  // an "i" and a combining dot is not the dotted capital
      {"inches", -1},      // nor is a plain "i"
      {"sizes", -1},
  };
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    for (const auto& c : cases) {
      const char* found = AsciiCaseFind(text, c.part);
      EXPECT_EQ(found ? static_cast<int>(found - text) : -1, c.at) << locale << ": " << c.part;
    }
    EXPECT_EQ(AsciiCaseFind("", ""), std::string("")) << locale;
    EXPECT_EQ(AsciiCaseFind("", "a"), nullptr) << locale;
  }
}

}  // namespace
