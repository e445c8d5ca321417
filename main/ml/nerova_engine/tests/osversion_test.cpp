/*
 * Checks where the OS version text comes from: the environment variable wins, then os_version_text
 * in the settings file, then 10.0. The fixture clears the variable before each test and restores
 * it after, so a value from the shell cannot decide a result. The tests rewrite nerova_engine.json
 * between calls, so getOsxVersion has to read it anew instead of keeping its first answer.
 */
#include "ml/nerova_engine/osversion.h"

#include <cstdlib>

#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

struct OsVersion : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    const char* v = std::getenv("VRL_ML_OVERRIDE_OSX_VERSION");
    // Copied at once, since the pointer from getenv may not survive the unsetenv below. nullopt
    // keeps "was not set" apart from "was set to an empty text".
    saved = v ? std::optional<std::string>(v) : std::nullopt;
    unsetenv("VRL_ML_OVERRIDE_OSX_VERSION");
  }
  void TearDown() override {
    if (saved) setenv("VRL_ML_OVERRIDE_OSX_VERSION", saved->c_str(), 1);
    else unsetenv("VRL_ML_OVERRIDE_OSX_VERSION");
    EngineTest::TearDown();
  }
  std::optional<std::string> saved;
};

TEST_F(OsVersion, OverrideWinsAndIsLogged) {
  // The file names another version, so 11.7 can only have come from the variable.
  writeConfig(R"j({"os_version_text": "Version 14.0 (Build 23A344)"})j");
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "11.7", 1);
  EXPECT_EQ(CoreML::getOsxVersion(), "11.7");
  EXPECT_EQ(logger.taken(), (std::vector<std::string>{
                                "[NerovaEngine_coreml] [W] Detected OSX version overridden with "
                                "VRL_ML_OVERRIDE_OSX_VERSION environment variable: 11.7"}));
  // Being set is what counts: an empty value still beats the 14.0 in the file.
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "", 1);
  EXPECT_EQ(CoreML::getOsxVersion(), "");  // passed on unchanged
}

TEST_F(OsVersion, SystemTextGivesTheWordAfterTheFirstBlank) {
  // The version ends at the second blank or at the end of the text; "14.5" has no blank and comes
  // back whole.
  const struct {
    const char* text;
    const char* version;
  } cases[] = {{"Version 14.0 (Build 23A344)", "14.0"}, {"Version 13.4.1 (Build 22F82)", "13.4.1"},
               {"Version 15.1", "15.1"}, {"14.5", "14.5"}, {"Version 12.0 (Linux)", "12.0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CoreML::versionFromVersionText(c.text), c.version) << c.text;
    writeConfig(std::string("{\"os_version_text\": \"") + c.text + "\"}");
    EXPECT_EQ(CoreML::getOsxVersion(), c.version) << c.text;
  }
  EXPECT_TRUE(logger.taken().empty());
}

TEST_F(OsVersion, NoVersionTextGivesTenAndABrokenSettingsFileIsNamed) {
  writeConfig("{}");
  EXPECT_EQ(CoreML::getOsxVersion(), "10.0");
  writeConfig(R"({"os_version_text": ""})");
  EXPECT_EQ(CoreML::getOsxVersion(), "10.0");
  std::filesystem::remove(dir / "nerova_engine.json");
  EXPECT_EQ(CoreML::getOsxVersion(), "10.0");
  // Cut off after the colon. A file that exists but does not parse is an error, whereas a missing
  // one gives 10.0.
  writeConfig("{\"os_version_text\": ");
  EXPECT_NE(errorOf([] { CoreML::getOsxVersion(); }).find("nerova_engine.json: "), std::string::npos);
  writeConfig(R"({"os_version_text": 12})");
  EXPECT_NE(errorOf([] { CoreML::getOsxVersion(); }).find("\"os_version_text\" is not a text"), std::string::npos);
}

}  // namespace
