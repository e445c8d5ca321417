// Typed numbers read as the user's locale writes them, under C, en_US,
// de_DE and fr_FR taken from the environment as a desktop session gives
// them.
#include "core/typednumber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each test changes LC_ALL for the whole process, so the fixture saves it before and restores it
// after, also when a test skips halfway.
class TypedNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("LC_ALL");
    // An unset variable is kept apart from an empty one, because TearDown must unset the first and
    // set the second.
    had = previous != nullptr;
    // The text is copied, since a later setenv may invalidate the pointer getenv returned.
    if (had) kept = previous;
  }
  void TearDown() override {
    if (had)
      setenv("LC_ALL", kept.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  // The marks of a locale, or a skip when it is not installed.
  bool Use(const char* locale, NumberMarks* marks) {
    setenv("LC_ALL", locale, 1);
    *marks = UserNumberMarks();
    // A locale other than C that yields neither a decimal comma nor a group mark looks just like
    // C, which is taken to mean that it is not installed.
    return std::string(locale) == "C" || marks->decimal == ',' || marks->group != 0;
  }
  bool had = false;
  std::string kept;
};

// Doubles as the value set before each read, so one comparison shows both a refusal and that the
// output was left alone. No accepted case may expect this number.
constexpr double kRefused = -12345;

// A group of 0 means there is no one-char mark; the French space takes three bytes in UTF-8.
TEST_F(TypedNumberTest, TheLocalesMarksComeFromTheEnvironment) {
  const struct {
    const char* locale;
    char decimal, group;
  } cases[] = {
      {"C", '.', 0},
      {"en_US.UTF-8", '.', ','},
      {"de_DE.UTF-8", ',', '.'},
      {"fr_FR.UTF-8", ',', 0},  // a narrow no-break space
  };
  for (const auto& c : cases) {
    NumberMarks marks;
    if (!Use(c.locale, &marks)) GTEST_SKIP() << c.locale << " is not installed";
    EXPECT_EQ(marks.decimal, c.decimal) << c.locale;
    EXPECT_EQ(marks.group, c.group) << c.locale;
  }
}

// A mark that could be read as grouping is refused, not guessed at: German "1.500" might mean
// 1500, while "1.5" and "1.2345" cannot be grouped thousands and are read as decimals.
TEST_F(TypedNumberTest, ACommaIsADecimalMarkOnlyWhereTheLocaleWritesItSo) {
  const struct {
    const char* locale;
    const char* typed;
    TypedNumberForm form;
    double value;  // kRefused: refused, the value untouched
  } cases[] = {
      {"C", "1.5", TypedNumberForm::kAny, 1.5},
      {"C", "1,5", TypedNumberForm::kAny, kRefused},
      {"C", "1,500", TypedNumberForm::kAny, kRefused},
      {"C", "1e3", TypedNumberForm::kAny, 1000},
      {"C", "1 500", TypedNumberForm::kAny, kRefused},
      {"C", "@*2", TypedNumberForm::kAny, 8},
      {"C", "1.5", TypedNumberForm::kWhole, kRefused},
      {"C", "10/4", TypedNumberForm::kWhole, kRefused},
      {"C", "1e3", TypedNumberForm::kWhole, 1000},
      {"C", "-3", TypedNumberForm::kWhole, -3},
      {"C", "1e400", TypedNumberForm::kAny, kRefused},
      {"C", "", TypedNumberForm::kAny, kRefused},
      {"en_US.UTF-8", "1,500", TypedNumberForm::kAny, kRefused},
      {"en_US.UTF-8", "1,5", TypedNumberForm::kAny, kRefused},
      {"en_US.UTF-8", "1.5", TypedNumberForm::kAny, 1.5},
      {"en_US.UTF-8", "12", TypedNumberForm::kWhole, 12},
      {"de_DE.UTF-8", "1,5", TypedNumberForm::kAny, 1.5},
      {"de_DE.UTF-8", "1,500", TypedNumberForm::kAny, 1.5},  // the locale's own fraction
      {"de_DE.UTF-8", "1.500", TypedNumberForm::kAny, kRefused},
      {"de_DE.UTF-8", "2*1.500", TypedNumberForm::kAny, kRefused},
      {"de_DE.UTF-8", "1.500,5", TypedNumberForm::kAny, kRefused},
      {"de_DE.UTF-8", "1.5", TypedNumberForm::kAny, 1.5},
      {"de_DE.UTF-8", "1.2345", TypedNumberForm::kAny, 1.2345},
      {"de_DE.UTF-8", "@*0,5", TypedNumberForm::kAny, 2},
      {"de_DE.UTF-8", "1,5,5", TypedNumberForm::kAny, kRefused},
      {"de_DE.UTF-8", "2,0", TypedNumberForm::kWhole, 2},
      {"de_DE.UTF-8", "2,5", TypedNumberForm::kWhole, kRefused},
      {"fr_FR.UTF-8", "(2,25)", TypedNumberForm::kAny, 2.25},
      {"fr_FR.UTF-8", "1 500", TypedNumberForm::kAny, kRefused},
      {"fr_FR.UTF-8", "1\u202f500", TypedNumberForm::kAny, kRefused},
      {"fr_FR.UTF-8", "1,5", TypedNumberForm::kWhole, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
    NumberMarks marks;
    // The skip leaves the whole test, so cases listed after a missing locale do not run either;
    // the C cases come first.
    if (!Use(c.locale, &marks)) GTEST_SKIP() << c.locale << " is not installed";
    double value = kRefused;
    // The 4 is the current value that @ stands for: "@*2" gives 8 and German "@*0,5" gives 2.
    const bool taken = ReadTypedNumber(c.typed, 4, marks, c.form, &value);
    EXPECT_EQ(taken, c.value != kRefused);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
