// Crash reporting: set-up, breadcrumbs, consent and the report a crash leaves.
#include "panels/crashreport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "panels/crashlayer/crashlayer.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

namespace {
// The reply AnswerConsent gives to the consent question: 6 means Yes and 7 means No, as the rows
// of the consent test use them.
int gConsentAnswer = 6;
int gQuestions = 0;
// Recognises the consent question by template id -1 and a phrase of its text, so gQuestions counts
// that question alone. Other dialogs get 1 and are not counted. The null test must come before
// strstr, which needs a real string.
int AnswerConsent(int templateId, const char*, const char* text) {
  if (templateId == -1 && text && std::strstr(text, "Can you help us all out")) {
    ++gQuestions;
    return gConsentAnswer;
  }
  return 1;
}

std::string Breadcrumbs() {
  char buf[16384];
  CrashBreadcrumbLines(buf, sizeof buf);
  return buf;
}

// Gives the path of an entry under reports, or an empty string when the folder is missing or holds
// nothing. Names starting with a dot are skipped, which covers "." and "..". readdir promises no
// order and the last name read wins, so the callers use this where a single report is expected.
std::string FirstReport(const std::string& db) {
  std::string reports = db + "/reports";
  DIR* d = opendir(reports.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') found = reports + "/" + e->d_name;
  closedir(d);
  return found;
}

struct CrashReportTest : testing::Test {
  void SetUp() override {
    folder = TestFolder();
    // The folder globals get heap copies of their own and do not point into the fixture's string.
    UserFolder = strdup(folder.c_str());
    LogsFolder = strdup(folder.c_str());
    // Both files must exist before InitCrashReporter runs: the start has to remove the old scene,
    // while analytics.txt has to survive and turn up later inside the reports.
    WriteTextFile(folder + "/redacted_crash.qmf", "left over from an older crash");
    WriteTextFile(folder + "/analytics.txt", "session");
    InitCrashReporter("/opt/Quillmere.app", folder.c_str(), "2025.2.2068");
    InstallCrashTrail(kCrashReporterTrail);  // as start-up does
  }
  void TearDown() override { CloseCrashReporter(); }
  std::string folder;
};

TEST_F(CrashReportTest, StartMakesTheDatabaseAndDropsAnOldRedactedScene) {
  EXPECT_TRUE(PathExists(folder + "/sentry"));
  EXPECT_FALSE(PathExists(folder + "/redacted_crash.qmf"));
}

TEST_F(CrashReportTest, BreadcrumbsCarryTheirKind) {
  // The second argument picks the kind: 0 gives "default|log|info" and 1 gives
  // "error|error|error".
  AddBreadcrumb("Begin() at main/x.cpp::12", 0);
  AddBreadcrumb("boom", 1);
  AddUIBreadcrumb("click", 40001);
  AddUIBreadcrumb("start", 1192);  // a control of the layout manager
  // Covers both fallbacks at once: a null action is written as "unknown", and an id without a
  // known name as "id 12345".
  AddUIBreadcrumb(nullptr, 12345);
  std::string crumbs = Breadcrumbs();
  EXPECT_NE(crumbs.find("default|log|info|Begin() at main/x.cpp::12\n"), std::string::npos);
  EXPECT_NE(crumbs.find("error|error|error|boom\n"), std::string::npos);
  EXPECT_NE(crumbs.find("user|click|info|IDM_FILE_NEW\n"), std::string::npos);
  EXPECT_NE(crumbs.find("user|start|info|IDC_VM_SPLITH\n"), std::string::npos) << crumbs;
  EXPECT_NE(crumbs.find("user|unknown|info|id 12345\n"), std::string::npos) << crumbs;
}

// The reporter as a build with a report server configures it.
void RestartWithAServer(const std::string& folder) {
  // The fixture's SetUp has already started the reporter, so that one is closed before another is
  // set up on the same database folder.
  sentry_close();
  sentry_options_t* opts = sentry_options_new();
  sentry_options_set_dsn(opts, "https://key@127.0.0.1/1");
  sentry_options_set_database_path(opts, (folder + "/sentry").c_str());
  sentry_options_set_require_user_consent(opts, 1);
  // A failed ASSERT returns from this helper only; the calling test runs on.
  ASSERT_EQ(sentry_init(opts), 0);
}

TEST_F(CrashReportTest, AFreshPreferenceHoldsNoAnswer) {
  WFPStore::Create();
  EXPECT_EQ(TheWFPrefs->GetInt(499), -1);
  SetDialogAnswerHook(AnswerConsent);
  gQuestions = 0;
  // No server (this build's default): nothing to ask about, nothing given.
  AskCrashReportConsent(1);
  EXPECT_EQ(gQuestions, 0);
  EXPECT_EQ(TheWFPrefs->GetInt(499), -1);
  EXPECT_EQ(CrashUserConsent(), -1);
  // The hook is global, so it is taken out again before another test can be answered by it.
  SetDialogAnswerHook(nullptr);
}

// The rows share one reporter and their order matters, because consent carries over from row to
// row. The row with preference 2 expects consent 0 only because the row before it, with preference
// 0, left it there.
TEST_F(CrashReportTest, ConsentFollowsThePreference) {
  RestartWithAServer(folder);
  WFPStore::Create();
  SetDialogAnswerHook(AnswerConsent);
  struct Case {
    int pref, answer, wantQuestions, wantPref, wantConsent;
  } cases[] = {
      {-1, 6, 1, 1, 1},  // asked once, Yes gives consent
      {-1, 7, 1, 0, 0},  // No revokes it
      {1, 7, 0, 1, 1},   // already given: no question
      {0, 6, 0, 0, 0},
      {2, 6, 0, 2, 0},   // other values leave the reporter as it was
      {-1, kNoAnswer, 1, 0, 0},  // nobody to answer: the default is No
  };
  for (const auto& c : cases) {
    // The preference is written between Begin and Accept of the store. SetInt takes the value
    // first and the preference number second, so this stores c.pref under 499.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.pref, 499);
    TheWFPStore->Accept("Test consent");
    gConsentAnswer = c.answer;
    gQuestions = 0;
    AskCrashReportConsent(1);
    EXPECT_EQ(gQuestions, c.wantQuestions) << c.pref;
    EXPECT_EQ(TheWFPrefs->GetInt(499), c.wantPref) << c.pref;
    EXPECT_EQ(CrashUserConsent(), c.wantConsent) << c.pref;
  }
  SetDialogAnswerHook(nullptr);
}

TEST_F(CrashReportTest, ATrapLeavesAReportWithBreadcrumbsAndAttachments) {
  // EXPECT_EXIT runs the block in a child process, so the trap does not end the test program. What
  // the child had in memory is lost with it, and the checks below read only what it left on disk.
  // The scene is written here and not in SetUp because the reporter's start deletes a file of that
  // name.
  EXPECT_EXIT(
      {
        AddBreadcrumb("About to intentionally crash.", 0);
        WriteTextFile(folder + "/redacted_crash.qmf", "anonymised");
        __builtin_trap();
      },
      testing::KilledBySignal(SIGILL), "");
  std::string report = FirstReport(folder + "/sentry");
  ASSERT_FALSE(report.empty());
  std::string text = ReadTextFile(report + "/report.txt");
  EXPECT_NE(text.find("signal 4 SIGILL"), std::string::npos) << text;
  EXPECT_NE(text.find("release quillmere@2502.2068_d0a017b53"), std::string::npos);
  EXPECT_NE(text.find("About to intentionally crash."), std::string::npos);
  EXPECT_NE(text.find("backtrace:"), std::string::npos);
  EXPECT_EQ(ReadTextFile(report + "/redacted_crash.qmf"), "anonymised");
  EXPECT_EQ(ReadTextFile(report + "/analytics.txt"), "session");
}

// Every fault of signal(7) that ends a process with a core leaves a report
// naming it, and the process still ends by that signal.
struct CrashSignal {
  int number;
  const char* name;
};
// Googletest finds this overload by argument lookup and prints a failing parameter as its signal
// name instead of raw bytes.
void PrintTo(const CrashSignal& sig, std::ostream* out) { *out << sig.name; }

// Adds a parameter to the crash fixture, so SetUp and TearDown run anew for each signal.
struct CrashSignalTest : CrashReportTest, testing::WithParamInterface<CrashSignal> {};

TEST_P(CrashSignalTest, LeavesAReportAndEndsByItself) {
  const CrashSignal& sig = GetParam();
  // A handler that wrote the report and then called exit would fail here, since KilledBySignal
  // accepts only a death by that same signal.
  EXPECT_EXIT(raise(sig.number), testing::KilledBySignal(sig.number), "");
  const std::string report = FirstReport(folder + "/sentry");
  ASSERT_FALSE(report.empty());
  // For SIGILL this is "signal 4 SIGILL" and a line end; the line end keeps a longer name from
  // matching.
  const std::string line = "signal " + std::to_string(sig.number) + " " + sig.name + "\n";
  EXPECT_NE(ReadTextFile(report + "/report.txt").find(line), std::string::npos);
}

// The last argument names each instance after its signal. Googletest needs these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryCrashSignal, CrashSignalTest,
    testing::Values(CrashSignal{SIGILL, "SIGILL"}, CrashSignal{SIGTRAP, "SIGTRAP"},
                    CrashSignal{SIGABRT, "SIGABRT"}, CrashSignal{SIGBUS, "SIGBUS"},
                    CrashSignal{SIGFPE, "SIGFPE"}, CrashSignal{SIGSEGV, "SIGSEGV"}),
    [](const testing::TestParamInfo<CrashSignal>& info) { return std::string(info.param.name); });

// A captured event (an undo-stack fault, say) writes a report of its own and
// the program goes on; two in one second do not share a folder.
TEST_F(CrashReportTest, ACapturedEventLeavesAReportOfItsOwn) {
  AddBreadcrumb("before the event", 0);
  // No death test is needed, because capturing an event returns to the caller. The two calls
  // follow each other directly, so they normally fall within the same second.
  CaptureCrashEvent("DlgStackError", "dlgstart < 0 with non-empty dlgStack");
  CaptureCrashEvent("DlgStackError", "second");
  EXPECT_STREQ(LastCrashEvent(), "DlgStackError: second");
  std::vector<std::string> reports;
  if (DIR* d = opendir((folder + "/sentry/reports").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') reports.push_back(folder + "/sentry/reports/" + e->d_name);
    closedir(d);
  }
  ASSERT_EQ(reports.size(), 2u);
  // The texts are joined because readdir may list the two folders in either order; the checks need
  // not know which report holds which event.
  std::string texts;
  for (const std::string& r : reports) texts += ReadTextFile(r + "/report.txt");
  EXPECT_NE(texts.find("event DlgStackError: dlgstart < 0 with non-empty dlgStack\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("event DlgStackError: second\n"), std::string::npos);
  EXPECT_NE(texts.find("before the event"), std::string::npos);
  EXPECT_EQ(texts.find("signal "), std::string::npos);
}

// Keeps the nine permission bits. A path that cannot be read gives 0, which differs from every
// expected mode below, so a missing file fails its case too.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

// A report holds the usage data and a scene: its files are the user's
// alone, in folders only the user can open, also where an older run made
// the folders open to all.
TEST_F(CrashReportTest, AReportIsTheUsersAlone) {
  // The reporter is closed while the folders are opened up to 0755, and the start that follows has
  // to bring them back to 0700.
  CloseCrashReporter();
  chmod((folder + "/sentry").c_str(), 0755);
  mkdir((folder + "/sentry/reports").c_str(), 0755);
  chmod((folder + "/analytics.txt").c_str(), 0600);
  InitCrashReporter("/opt/Quillmere.app", folder.c_str(), "2025.2.2068");
  EXPECT_EXIT(
      {
        WriteTextFile(folder + "/redacted_crash.qmf", "anonymised");
        __builtin_trap();
      },
      testing::KilledBySignal(SIGILL), "");
  const std::string report = FirstReport(folder + "/sentry");
  ASSERT_FALSE(report.empty());
  const struct {
    std::string path;
    unsigned mode;
  } kCases[] = {{folder + "/sentry", 0700},
                {folder + "/sentry/reports", 0700},
                {report, 0700},
                {report + "/report.txt", 0600},
                {report + "/analytics.txt", 0600},
                {report + "/redacted_crash.qmf", 0600}};
  for (const auto& c : kCases) EXPECT_EQ(c.mode, ModeOf(c.path)) << c.path;
}
}  // namespace
