#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/base/globals.h"

namespace {
std::vector<std::string> Words(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "quillmere");
  Tab<char*> words;
  ArgumentWords(static_cast<int>(argv.size()), argv.data(), &words);
  std::vector<std::string> out;
  for (char* w : words) out.emplace_back(w);
  FreeWords(&words);
  return out;
}

TEST(ArgumentWords, EachArgumentStaysOneWordWhateverItHolds) {
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"a b", "-pin", "X.y"},
      {"./shot 12\" -start \"evil.tms"},
      {"/tmp/a\" -v \"b"},
      {"", "\"", "\"\"", " \t\r\n", "x\"y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Words(c), std::vector<std::string>(c.begin(), c.end()));
}

struct OptionLoopTest : testing::Test {
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    FreeWords(&tokens);
    FreeWords(&opts.pins);
  }
  static void Reset() {
    ScriptArgs.Clear();
    FreeWords(&ScriptFolders);
    BatchMode = 0;
    RunMenuScript = StartScriptFile = nullptr;
    DecodeModesOverride = -1;
  }
  // The words of `line` split at its blanks, as a shell would hand them over.
  const CommandLineOptions& Run(const char* line) {
    std::vector<std::string> split;
    std::string word;
    for (const char* p = line;; ++p) {
      if (*p && *p != ' ') {
        word += *p;
        continue;
      }
      if (!word.empty()) split.push_back(word);
      word.clear();
      if (!*p) break;
    }
    return RunWords(split);
  }
  const CommandLineOptions& RunWords(const std::vector<std::string>& words) {
    std::vector<const char*> argv{"quillmere"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    ArgumentWords(static_cast<int>(argv.size()), argv.data(), &tokens);
    RunOptionLoop(tokens, &opts);
    return opts;
  }
  std::vector<std::string> Args() {
    std::vector<std::string> out;
    for (char* a : ScriptArgs) out.emplace_back(a);
    return out;
  }
  Tab<char*> tokens;
  CommandLineOptions opts;
};

TEST_F(OptionLoopTest, PlusWordTakesOneFollowingWord) {
  auto opts = Run("+frame 12 shot.qmf");
  EXPECT_EQ(Args(), (std::vector<std::string>{"+frame", "12"}));
  EXPECT_STREQ(opts.startFile.Text(), "shot.qmf");
}

// A file name that holds quotes and the words of options is the start file
// and sets no option: no script named inside it runs, no version is printed.
TEST_F(OptionLoopTest, AFileNameHoldingOptionsIsOnlyTheStartFile) {
  for (const char* name : {"./shot 12\" -start \"evil.tms", "/tmp/a\" -v \"b", "x\" -b -run \"Tool",
                           "\" -port 5000 -pin abc \""}) {
    Reset();
    FreeWords(&tokens);
    const auto& got = RunWords({name});
    EXPECT_STREQ(got.startFile.Text(), name);
    EXPECT_FALSE(got.showVersion) << name;
    EXPECT_EQ(StartScriptFile, nullptr) << name;
    EXPECT_EQ(RunMenuScript, nullptr) << name;
    EXPECT_EQ(BatchMode, 0) << name;
    EXPECT_EQ(got.ports.Count(), 0) << name;
    EXPECT_TRUE(Args().empty()) << name;
  }
}

TEST_F(OptionLoopTest, LastPlainWordIsTheStartFile) {
  EXPECT_STREQ(Run("a.qmf b.qmf").startFile.Text(), "b.qmf");
}

TEST_F(OptionLoopTest, OptionWithoutItsArgumentGoesToScriptArgs) {
  auto opts = Run("x.qmf -run");
  EXPECT_EQ(RunMenuScript, nullptr);
  EXPECT_EQ(Args(), (std::vector<std::string>{"-run"}));
  EXPECT_STREQ(opts.startFile.Text(), "x.qmf");
}

TEST_F(OptionLoopTest, OptionsSetTheirGlobals) {
  auto opts = Run("-b -log L -mw -run Tool -start s.tms -scripts /s -port 5000 -pin abc "
                  "-decode_modes 7 -NSDocumentRevisionsDebugMode YES -other");
  EXPECT_EQ(BatchMode, 1);
  EXPECT_STREQ(RunMenuScript, "Tool");
  EXPECT_STREQ(StartScriptFile, "s.tms");
  ASSERT_EQ(ScriptFolders.Count(), 1);
  EXPECT_STREQ(ScriptFolders[0], "/s");
  ASSERT_EQ(opts.ports.Count(), 1);
  EXPECT_EQ(opts.ports[0], 5000);
  EXPECT_STREQ(opts.pins[0], "abc");
  EXPECT_EQ(DecodeModesOverride, 7);
  EXPECT_EQ(Args(), (std::vector<std::string>{"-other"}));
  EXPECT_TRUE(opts.startFile.IsEmpty());
  EXPECT_FALSE(opts.showVersion);
}

TEST_F(OptionLoopTest, RevisionsFlagNeedsYes) {
  auto opts = Run("-NSDocumentRevisionsDebugMode NO");
  EXPECT_EQ(Args(), (std::vector<std::string>{"-NSDocumentRevisionsDebugMode"}));
  EXPECT_STREQ(opts.startFile.Text(), "NO");
}

TEST_F(OptionLoopTest, VersionStopsTheLoop) {
  auto opts = Run("--version -b");
  EXPECT_TRUE(opts.showVersion);
  EXPECT_EQ(BatchMode, 0);
}

TEST_F(OptionLoopTest, PortWithoutPinStartsNoListener) {
  auto opts = Run("-port 5000 -pin a -l 5001");
  EXPECT_EQ(PairListeners(opts), 1);
}

TEST(StartFile, ExtensionRules) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"scene.qmf", ".qmf"},   {"/a/SCENE.QMF", ".QMF"}, {"frame.0001", ""},
      {"frame.", ""},          {"a.b/c", ""},            {"C:shot.dpx", ".dpx"},
      {"dir\\x.tms", ".tms"},  {"noext", ""},            {"v1.2a", ".2a"},
  };
  for (const auto& c : cases) {
    Str ext;
    StartFileExtension(c.path, &ext);
    EXPECT_STREQ(ext.Text(), c.ext) << c.path;
  }
}

TEST(ScriptPath, EmptyPiecesAreSkipped) {
  FreeWords(&ScriptFolders);
  AddScriptPathFolders("/a::/b:");
  ASSERT_EQ(ScriptFolders.Count(), 2);
  EXPECT_STREQ(ScriptFolders[0], "/a");
  EXPECT_STREQ(ScriptFolders[1], "/b");
  FreeWords(&ScriptFolders);
}

TEST(Version, LineHasTheBuildStamp) {
  Str line;
  VersionLine(&line);
  EXPECT_TRUE(std::regex_match(
      line.Text(),
      std::regex(R"(Quillmere 2025 aka 2502 \(2025\.2\.2068\), compiled [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\.\n)")))
      << line.Text();
}
}  // namespace
