// A fatal GLib log message ends the program inside GLib; a changed scene is
// kept for the next start first, which offers it.
#include "app/fatallog.h"

#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "app/appentry.h"
#include "app/recovery.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "panels/crashreport.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {
// Each row of kCases runs in a death-test child that holds a scene, emits one log message and must
// either die of SIGTRAP or exit with 0. What the child did reaches the parent only through that
// status and the files in the test's folder: the note, the kept scene and the report. For a kept
// scene the parent then plays the next start, calling OfferCrashRecovery under a dialog hook that
// answers yes and counts the questions here.
int gRecoveryQuestions = 0;
int AnswerRecoveryYes(int templateId, const char* caption, const char*) {
  // The caption is tested for null before strstr, which must not get one. Dialogs that are not
  // counted get the same answer, so none of them can hold up the test.
  if (templateId == -1 && caption && std::strstr(caption, "Crash Recovery")) ++gRecoveryQuestions;
  return 6;
}

void ShowNoWidget() { gtk_widget_show(nullptr); }  // GTK's own check fails: a critical
void Critical() { g_critical("a critical of the program's own"); }
void Warning() { g_warning("a warning"); }
[[noreturn]] void Error() { g_error("an error"); }
void StructuredCritical() {
  g_log_structured("Quillmere", G_LOG_LEVEL_CRITICAL, "MESSAGE", "a structured critical");
}
// The calling thread waits on an event that nobody sets, so only the worker can end the program.
// If it has not within 20 seconds, exit code 3 fits neither a signal nor the expected 0, and the
// case fails instead of hanging.
void CriticalOnWorker() {
  _beginthread([](void*) { Critical(); }, 0, nullptr);
  HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, 20000);
  std::fprintf(stderr, "the worker's critical did not end the program\n");
  _exit(3);
}

struct Case {
  const char* what;
  const char* gDebug;  // G_DEBUG of the run, as a user sets it
  void (*emit)();
  bool changed;  // the scene has unsaved changes
  int signal;    // how the run ends; 0: it goes on
};

// g_error is fatal by itself, hence its empty G_DEBUG. The last three rows are the counterparts:
// an unchanged scene still ends by signal but keeps nothing, and the last two messages are not
// fatal under their setting, so the run reaches _exit(0).
const Case kCases[] = {
    {"GTK's failed check under fatal-criticals", "fatal-criticals", ShowNoWidget, true, SIGTRAP},
    {"a critical under fatal-warnings", "fatal-warnings", Critical, true, SIGTRAP},
    {"a warning under fatal-warnings", "fatal-warnings", Warning, true, SIGTRAP},
    {"an error", "", [] { Error(); }, true, SIGTRAP},
    {"a structured critical under fatal-criticals", "fatal-criticals", StructuredCritical, true,
     SIGTRAP},
    {"a worker's critical under fatal-criticals", "fatal-criticals", CriticalOnWorker, true,
     SIGTRAP},
    {"an unchanged scene", "fatal-criticals", Critical, false, SIGTRAP},
    {"a critical not made fatal", "", Critical, true, 0},
    {"a warning under fatal-criticals", "fatal-criticals", Warning, true, 0},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's text instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

std::string OnlyReport(const std::string& reports) {
  std::string found;
  if (DIR* d = opendir(reports.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') found = reports + "/" + e->d_name + "/report.txt";
    closedir(d);
  }
  return found;
}

struct FatalLogTest : testing::TestWithParam<Case> {
  void SetUp() override {
    folder = TestFolder();
    UserFolder = strdup(folder.c_str());
    InstallAppHooks();  // as start-up installs them
    InitCrashReporter("/opt/Quillmere.app", folder.c_str(), "2025.2.2068");
  }
  // G_DEBUG and the dialog hook belong to the whole process and would otherwise reach the tests
  // that run after this one.
  void TearDown() override {
    CloseCrashReporter();
    unsetenv("G_DEBUG");
    SetDialogAnswerHook(nullptr);
  }
  std::string folder;
};

TEST_P(FatalLogTest, AChangedSceneIsKeptAndOfferedAtTheNextStart) {
  const Case& c = GetParam();
  // Read by GLib as the death test's child starts (it runs this program
  // anew), as in a user's run.
  setenv("G_DEBUG", c.gDebug, 1);
  // Runs in the child alone, so the parent's TheSceneInterface stays as it was. _exit(0) is
  // reached only when the message was not fatal.
  auto run = [&] {
    auto* scene = new QilI(0);
    scene->unsavedChanges = c.changed ? 1 : 0;
    TheSceneInterface = scene;
    c.emit();
    _exit(0);
  };
  // WTERMSIG and WEXITSTATUS mean something only after the matching WIF test, so that test stands
  // first.
  auto endedAsExpected = [&](int status) {
    return c.signal ? WIFSIGNALED(status) && WTERMSIG(status) == c.signal
                    : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_EXIT(run(), endedAsExpected, "") << c.what;

  const std::string kept = folder + "/crash.qmf", note = folder + "/last_crash_file.txt";
  // An unchanged scene gives SIGTRAP and false, so no note may exist, while the report is still
  // required.
  const bool wantKept = c.signal && c.changed;
  ASSERT_EQ(PathExists(note), wantKept) << c.what;
  if (c.signal) {
    const std::string report = ReadTextFile(OnlyReport(folder + "/sentry/reports"));
    EXPECT_NE(report.find("signal 5 SIGTRAP"), std::string::npos) << c.what << ": " << report;
  }
  if (!wantKept) return;
  EXPECT_EQ(ReadTextFile(note), kept + "\n") << c.what;
  // 1f 8b are the bytes every gzip stream starts with.
  EXPECT_EQ(ReadTextFile(kept).substr(0, 2), "\x1f\x8b") << c.what << ": not a scene file";
  gRecoveryQuestions = 0;
  SetDialogAnswerHook(AnswerRecoveryYes);
  Str start, ext;
  OfferCrashRecovery(&start, &ext);
  EXPECT_EQ(gRecoveryQuestions, 1) << c.what;
  EXPECT_EQ(std::string(start.Text()), kept) << c.what;
}

// GoogleTest wants unique names of plain characters, so "an error" becomes "anerror". Two rows
// that differ only in spaces or punctuation would collide.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFatalMessage, FatalLogTest, testing::ValuesIn(kCases), CaseName);
}  // namespace
