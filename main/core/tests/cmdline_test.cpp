#include "core/cmdline.h"

#include <glob.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/base/listenerpin.h"
#include "testing/testutil.h"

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
  // Another run of the loop in the same case.
  void Fresh() {
    Reset();
    FreeWords(&tokens);
    FreeWords(&opts.pins);
    opts.ports.Clear();
    opts.startFile.Empty();
    opts.showVersion = false;
    opts.problems.clear();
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

// Whether some problem said holds `part`.
bool Said(const CommandLineOptions& opts, const std::string& part) {
  for (const std::string& p : opts.problems)
    if (p.find(part) != std::string::npos) return true;
  return false;
}

// "--" ends the options: each word after it is a file name, the last one
// the start file, each earlier one said; a script among several is not
// started (said).
TEST_F(OptionLoopTest, DoubleDashEndsTheOptions) {
  const struct {
    std::vector<std::string> words;
    const char* startFile;
    int problems;
  } cases[] = {
      {{"--", "-v"}, "-v", 0},
      {{"--", "--version"}, "--version", 0},
      {{"--", "--"}, "--", 0},
      {{"-b", "--", "-start"}, "-start", 0},
      {{"--", "-start", "evil.tms"}, "", 2},
      {{"--", "-port", "5000", "-pin", "p"}, "p", 3},
      {{"+frame", "--", "x.qmf"}, "x.qmf", 0},  // the "+" word's value
  };
  for (const auto& c : cases) {
    Fresh();
    const auto& got = RunWords(c.words);
    const std::string line = testing::PrintToString(c.words);
    EXPECT_STREQ(got.startFile.Text(), c.startFile) << line;
    EXPECT_FALSE(got.showVersion) << line;
    EXPECT_EQ(StartScriptFile, nullptr) << line;
    EXPECT_EQ(got.ports.Count(), 0) << line;
    EXPECT_EQ(static_cast<int>(got.problems.size()), c.problems) << line;
    for (size_t i = 1; c.problems && i < c.words.size(); ++i)
      EXPECT_TRUE(Said(got, "\"" + c.words[i] + "\"")) << line << ": " << c.words[i];
  }
  EXPECT_EQ(Args(), (std::vector<std::string>{"+frame", "--"}));
}

// Of several file names the last is the start file: each earlier one is
// said, naming the one that replaced it. A script is started only when it is
// the one name given: the last of a folder's names may be any script.
TEST_F(OptionLoopTest, ALaterNameReplacesAnEarlierOne) {
  const struct {
    std::vector<std::string> words;
    const char* startFile;
    std::vector<std::string> said;
  } cases[] = {
      {{"a.qmf", "b.qmf"},
       "b.qmf",
       {"\"a.qmf\" was not opened: Quillmere opens one file at a time, and the last one named, \"b.qmf\", "
        "replaces it."}},
      {{"a.qmf", "b.qmf", "c.qmf"}, "c.qmf", {"\"a.qmf\" was not opened", "\"b.qmf\" was not opened"}},
      {{"a.qmf", "-run", "Tool", "b.obj"}, "b.obj", {"\"a.qmf\" was not opened"}},
      {{"shot.qmf", "tool.tms"}, "", {"\"shot.qmf\" was not opened", "\"tool.tms\" was not run"}},
      {{"tool.tms"}, "tool.tms", {}},
      {{"tool.PY", "b.qmf"}, "b.qmf", {"\"tool.PY\" was not opened"}},
  };
  for (const auto& c : cases) {
    Fresh();
    const auto& got = RunWords(c.words);
    const std::string line = testing::PrintToString(c.words);
    EXPECT_STREQ(got.startFile.Text(), c.startFile) << line;
    EXPECT_EQ(got.problems.size(), c.said.size()) << line << ": " << testing::PrintToString(got.problems);
    for (const std::string& part : c.said) EXPECT_TRUE(Said(got, part)) << line << ": " << part;
  }
}

// An option that takes a value, left without one at the end, is a word for
// the scripts, as any other word that begins with "-": nothing is said.
TEST_F(OptionLoopTest, AnOptionWithoutItsValueIsAWordForTheScripts) {
  for (const char* option : {"-log", "-run", "-start", "-scripts", "-port", "-l", "-pin", "-decode_modes"}) {
    Fresh();
    const auto& got = RunWords({"x.qmf", option});
    EXPECT_EQ(Args(), std::vector<std::string>{option});
    EXPECT_TRUE(got.problems.empty()) << option << ": " << testing::PrintToString(got.problems);
    EXPECT_STREQ(got.startFile.Text(), "x.qmf") << option;
    EXPECT_EQ(StartScriptFile, nullptr) << option;
    EXPECT_EQ(RunMenuScript, nullptr) << option;
    EXPECT_EQ(ScriptFolders.Count(), 0) << option;
    EXPECT_EQ(got.ports.Count() + got.pins.Count(), 0) << option;
  }
}

// `quillmere *` in a folder holding "-start" and "evil.tms": the shell hands
// over both names, and neither is taken for an option: nothing runs.
TEST_F(OptionLoopTest, AGlobOfAFolderHoldingOptionNamesRunsNothing) {
  const std::string folder = testing::TempDir() + "cmdline_glob";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const char* name : {"-start", "evil.tms"}) std::ofstream(folder + "/" + name) << "x";
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  ASSERT_EQ(chdir(folder.c_str()), 0);
  glob_t g{};
  ASSERT_EQ(glob("*", 0, nullptr, &g), 0);
  const std::vector<std::string> words(g.gl_pathv, g.gl_pathv + g.gl_pathc);
  globfree(&g);
  const auto& got = RunWords(words);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(words, (std::vector<std::string>{"-start", "evil.tms"}));
  EXPECT_EQ(StartScriptFile, nullptr);
  EXPECT_TRUE(got.startFile.IsEmpty()) << got.startFile.Text();
  EXPECT_TRUE(Said(got, "\"-start\" is taken as a file name"));
  EXPECT_TRUE(Said(got, "\"-start\" was not opened"));
  EXPECT_TRUE(Said(got, "\"evil.tms\" was not run"));
  std::filesystem::remove_all(folder);
}

// What an option or a name refuses is said, and taken for nothing: a
// listener pair keeps its place, so the next pair's PIN stays its own.
TEST_F(OptionLoopTest, RefusedWordsAreSaidAndTakeNothing) {
  const std::string folder = testing::TempDir() + "cmdline_folder";
  std::filesystem::create_directories(folder);
  const struct {
    std::vector<std::string> words;
    const char* said;
    int usablePort;  // the one listener started, or 0
  } cases[] = {
      {{""}, "An empty word (argument 1)", 0},
      {{"-start", ""}, "-start needs a value", 0},
      {{folder}, "is a folder, not a file", 0},
      {{"-start", folder}, "is a folder, not a script", 0},
      {{"-port", "abc", "-pin", "p"}, "not \"abc\"", 0},
      {{"-port", "65536", "-pin", "p"}, "not \"65536\"", 0},
      {{"-port", "", "-pin", "p"}, "-port needs a value", 0},
      {{"-port", "5000", "-pin", ""}, "-pin needs a value", 0},
      {{"-l", "x1", "-pin", "a", "-port", "5001", "-pin", "b"}, "not \"x1\"", 5001},
      {{"-decode_modes", "7x"}, "-decode_modes needs a whole number", 0},
  };
  for (const auto& c : cases) {
    Fresh();
    const auto& got = RunWords(c.words);
    const std::string line = testing::PrintToString(c.words);
    EXPECT_TRUE(Said(got, c.said)) << line << ": " << testing::PrintToString(got.problems);
    EXPECT_EQ(got.problems.size(), 1u) << line << ": " << testing::PrintToString(got.problems);
    EXPECT_EQ(StartScriptFile, nullptr) << line;
    EXPECT_EQ(RunMenuScript, nullptr) << line;
    EXPECT_EQ(DecodeModesOverride, -1) << line;
    EXPECT_TRUE(Args().empty()) << line;
    EXPECT_TRUE(got.startFile.IsEmpty() || std::string(got.startFile.Text()) == "x.qmf") << line;
    int usable = 0;
    for (int i = 0; i < PairListeners(got); ++i)
      if (ListenerPairUsable(got, i)) usable = got.ports[i];
    EXPECT_EQ(usable, c.usablePort) << line;
    if (c.usablePort) {
      EXPECT_STREQ(got.pins[1], "b") << line;
    }
  }
  std::filesystem::remove_all(folder);
}

// Many names (a glob of a big folder): each replaced one is said, and the
// last is the start file.
TEST_F(OptionLoopTest, EachOfManyNamesIsSaid) {
  std::vector<std::string> words;
  for (int i = 0; i < 10000; ++i) words.push_back("shot" + std::to_string(i) + ".qmf");
  const auto& got = RunWords(words);
  EXPECT_EQ(std::string(got.startFile.Text()), words.back());
  ASSERT_EQ(got.problems.size(), words.size() - 1);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    ASSERT_EQ(got.problems[i].rfind("\"" + words[i] + "\" was not opened", 0), 0u)
        << got.problems[i];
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

// Every path the command line names is made absolute from the current
// folder as the program starts, as typed otherwise ("./" pieces left out):
// the start file, the -start script and each script folder.
TEST_F(OptionLoopTest, PathsTheCommandLineNamesAreMadeAbsolute) {
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  const std::string cwd = here;
  const struct {
    std::vector<std::string> words;
    std::string startFile, startScript, scriptFolder;
  } cases[] = {
      {{"s.qmf"}, cwd + "/s.qmf", "", ""},
      {{"./sub/s.qmf"}, cwd + "/sub/s.qmf", "", ""},
      {{"../s.qmf"}, cwd + "/../s.qmf", "", ""},
      {{"/abs/s.qmf"}, "/abs/s.qmf", "", ""},
      {{"-start", "t.tms", "-scripts", "mine"}, "", cwd + "/t.tms", cwd + "/mine"},
      {{"-start", "/t.tms", "-scripts", "/mine"}, "", "/t.tms", "/mine"},
  };
  for (const auto& c : cases) {
    Fresh();
    RunWords(c.words);
    MakeCommandLinePathsAbsolute(&opts);
    const std::string line = testing::PrintToString(c.words);
    EXPECT_EQ(opts.startFile.Text(), c.startFile) << line;
    EXPECT_EQ(StartScriptFile ? std::string(StartScriptFile) : "", c.startScript) << line;
    EXPECT_EQ(ScriptFolders.Count() ? std::string(ScriptFolders[0]) : "", c.scriptFolder) << line;
  }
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

// The PIN a starter hands over in the environment (the assistant's
// "launch quillmere") pairs with the port that has none, a typed one goes
// first, and it is gone from the environment for what the program starts.
// In a child: the handed PIN is the process's.
TEST_F(OptionLoopTest, APinHandedOverInTheEnvironmentPairsWithThePortThatHasNone) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("QUILLMERE_PIN", "Handed_pin12", 1);
    TakeHandedPin();
    if (std::getenv("QUILLMERE_PIN")) _exit(1);
    const CommandLineOptions& got = Run("-l 5000 -port 5001 -pin typed");
    if (PairListeners(got) != 2 || std::string(got.pins[0]) != "typed" || std::string(got.pins[1]) != "Handed_pin12")
      _exit(2);
    _exit(0);
  }
  EXPECT_EQ(WaitForChild(child, 20), 0);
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

TEST(StartFile, KindByExtensionWithoutRegardToCase) {
  const struct {
    const char* ext;
    StartFileKind kind;
  } cases[] = {
      {".qmf", StartFileKind::kScene},  {".QMF", StartFileKind::kScene},  {".tms", StartFileKind::kScript},
      {".Py", StartFileKind::kScript},  {".plu", StartFileKind::kScript}, {".fbx", StartFileKind::kImport},
      {".OBJ", StartFileKind::kImport}, {".pts", StartFileKind::kImport}, {".png", StartFileKind::kOther},
      {".mov", StartFileKind::kOther},  {"", StartFileKind::kOther},     {".qmf2", StartFileKind::kOther},
  };
  for (const auto& c : cases) {
    Str ext;
    ext.Set(c.ext);
    EXPECT_EQ(KindOfStartFile(ext), c.kind) << c.ext;
  }
}

// A start file the start does not open (a shot's frame) is said, present or
// not, with why it could not have been read besides.
TEST(StartFile, OneThatIsNotOpenedIsSaidWithWhy) {
  const std::string folder = testing::TempDir() + "cmdline_startfile";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/gone");
  std::ofstream(folder + "/shot_0001.png") << "x";
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  const struct {
    std::string path;
    bool fromGoneFolder;
    const char* why;  // "" none
  } cases[] = {
      {folder + "/shot_0001.png", false, ""},
      {folder + "/shot_0002.png", false, "There is no such file."},
      {"shot_0001.png", true, "The folder it is named from, the current one, is gone."},
      {folder + "/shot.0001", false, "There is no such file."},
  };
  for (const auto& c : cases) {
    if (c.fromGoneFolder) {
      ASSERT_EQ(chdir((folder + "/gone").c_str()), 0);
      ASSERT_EQ(rmdir((folder + "/gone").c_str()), 0);
    }
    Str msg;
    StartFileNotOpened(c.path.c_str(), c.path.c_str(), &msg);
    ASSERT_EQ(chdir(here), 0);
    const std::string said = msg.Text();
    EXPECT_EQ(said.rfind("\"" + c.path + "\" was not opened:", 0), 0u) << said;
    EXPECT_NE(said.find("a shot is opened with File > New"), std::string::npos) << said;
    if (*c.why) {
      EXPECT_NE(said.find(c.why), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("There is no"), std::string::npos) << said;
      EXPECT_EQ(said.find("is gone"), std::string::npos) << said;
    }
  }
  std::filesystem::remove_all(folder);
}

// A word of 128 KiB (the longest argument Linux passes) is shown cut, on a
// whole character, and the text around it stays.
TEST(StartFile, AHugeNameIsShownCut) {
  std::string accented(1023, 'a');  // its two-byte characters straddle the bound
  for (int i = 0; i < 20000; ++i) accented += "\xc3\xa9";
  for (const std::string& name : {std::string(128 * 1024, 'a'), accented}) {
    Str msg;
    StartFileNotOpened(name.c_str(), name.c_str(), &msg);
    const std::string said = msg.Text();
    EXPECT_LT(said.size(), 1024u + 400u);
    const size_t end = said.find("...\" was not opened: There is no such file.");
    ASSERT_NE(end, std::string::npos) << said.substr(0, 80);
    const std::string shown = said.substr(1, end - 1);
    EXPECT_EQ(shown, name.substr(0, shown.size()));
    EXPECT_NE(static_cast<unsigned char>(name[shown.size()]) & 0xC0, 0x80) << "a character cut in two";
    EXPECT_GE(shown.size(), 1023u);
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
