// The preferred language, as a tag from the POSIX locale variables.
#include "platform/message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct LocaleCase {
  const char* locale;
  const char* tag;
};

const LocaleCase kCases[] = {
    {"en_US.UTF-8", "en-US"},
    {"en_GB", "en-GB"},
    {"de_DE@euro", "de-DE"},
    {"de_DE.ISO-8859-15@euro", "de-DE"},
    {"ca_ES.UTF-8@valencia", "ca-ES"},
    {"pt_BR.utf8", "pt-BR"},
    {"es_419", "es-419"},
    {"ja", "ja"},
    {"fr.UTF-8", "fr"},
    {"EN_us", "en-US"},
    {"C", ""},
    {"POSIX", ""},
    {"C.UTF-8", ""},
    {"C.utf8", ""},
    {"", ""},
    {".UTF-8", ""},
    {"@euro", ""},
    {"en_", ""},
    {"_US", ""},
    {"en-US", ""},  // not a locale name
    {"/etc/passwd", ""},
};

TEST(PreferredLanguage, TagsFromLocaleNames) {
  for (const LocaleCase& c : kCases) EXPECT_EQ(LanguageTagFromLocale(c.locale), c.tag) << c.locale;
  EXPECT_EQ(LanguageTagFromLocale(nullptr), "");
}

// GLib rereads the variables when they change, so the answer follows them.
class PreferredLanguageEnv : public testing::Test {
protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::string(v) : std::string("\x01"));
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i] == "\x01") {
        unsetenv(kNames[i]);
      } else {
        setenv(kNames[i], saved_[i].c_str(), 1);
      }
    }
  }
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::string> saved_;
};

TEST_F(PreferredLanguageEnv, TheFirstVariableThatIsSetDecides) {
  setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_NE(GetPreferredLanguage(), nullptr);
  EXPECT_STREQ(GetPreferredLanguage(), "de-DE");
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_STREQ(GetPreferredLanguage(), "en-US");
  setenv("LANGUAGE", "fr_CA:de", 1);
  EXPECT_STREQ(GetPreferredLanguage(), "fr-CA");
}

// The C locale states no language, so none is preferred; a language named
// after it still is.
TEST_F(PreferredLanguageEnv, NoVariableMeansTheCLocaleAndNoLanguage) {
  EXPECT_EQ(GetPreferredLanguage(), nullptr);
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(GetPreferredLanguage(), nullptr);
  setenv("LANGUAGE", "en_GB:C", 1);
  EXPECT_STREQ(GetPreferredLanguage(), "en-GB");
}

}  // namespace
