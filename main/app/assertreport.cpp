// The assertion report and the crash-recovery save, installed as the
// assertion entry's report. It is the last thing the process does: it saves
// what can be saved, leaves a note for the next start and stops with a trap
// that the crash reporter records.
#include "app/assertreport.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/crashtrail.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "core/base/str.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dialog.h"
#include "platform/endsignal.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "scene/redact.h"
#include "scene/scenekeep.h"
#include "ui/uieventnotes.h"

// The main window handles this private message by calling AssertFail with
// the text in lParam on the main thread.
constexpr UINT WMU_ASSERT = 3871;
constexpr int kAssertDialog = 145;
constexpr int kAssertText = 1314;
constexpr int kSaveFirst = 6, kJustStop = 7;

namespace {
// How far the one report of the process has come. Each step after the
// question runs at most once, whichever call reaches it.
enum ReportPhase { kIdle, kAsking, kSaving, kRedacting, kStopping };
std::atomic<int> gPhase{kIdle};

// The open question: its text, the dialog showing it, the reports that came
// in meanwhile and the answer once given. Main thread only.
const char* gReportText = "";
HWND gQuestionDlg = nullptr;
int gMoreReports = 0;
INT_PTR gAnswer = 0;

// Cuts `s` to at most `max` bytes without splitting a UTF-8 character.
size_t Utf8Cut(const char* s, size_t max) {
  size_t n = std::strlen(s);
  if (n <= max) return n;
  while (max > 0 && (static_cast<unsigned char>(s[max]) & 0xC0) == 0x80) --max;
  return max;
}

void SaveForRecovery(QilI* scene) {
  Str crumb;
  crumb.Printf("Save requested, holding flag %d", scene->holding);
  AddBreadcrumb(crumb.Text(), 0);
  scene->CancelOpenChange();

  Str path;
  if (!KeepForCrashRecovery(scene, &path)) {
    Str why;
    why.Printf("The crash recovery file could not be written.\r%s", IoErrorText());
    MessageBox(MainWindow, why.Text(), "Quillmere Crash File Not Saved",
               MB_TASKMODAL | MB_ICONHAND);
    return;
  }
  MessageBox(MainWindow, path.Text(), "Quillmere Crash File Saved",
             MB_TASKMODAL | MB_ICONEXCLAMATION);
}

void WriteRedactedCopy(QilI* scene) {
  Str crumb;
  crumb.Printf("Sentry save, holding flag %d", scene->holding);
  AddBreadcrumb(crumb.Text(), 0);
  scene->CancelOpenChange();
  Str path;
  UserFolderFile(&path, "redacted_crash", "qmf");
  WriteRedactedScene(scene, path.Text());
}

[[noreturn]] void Stop() {
  gPhase = kStopping;
  AddBreadcrumb("About to intentionally crash.", 0);
  __builtin_trap();
}

void ComposeQuestion(char* out, size_t size) {
  static const char kHead[] = "Sorry, imminent crash detected:\r";
  static const char kTail[] = "\r \rWrite file for crash recovery before halting?";
  char more[96] = "";
  if (gMoreReports == 1)
    std::snprintf(more, sizeof more, "\r \r1 more report came from another thread meanwhile.");
  else if (gMoreReports > 1)
    std::snprintf(more, sizeof more, "\r \r%d more reports came from other threads meanwhile.",
                  gMoreReports);
  size_t room = size - sizeof kHead - sizeof kTail - std::strlen(more);
  std::snprintf(out, size, "%s%.*s%s%s", kHead, static_cast<int>(Utf8Cut(gReportText, room)),
                gReportText, more, kTail);
}

// The steps after the answer, from the first one not yet begun.
[[noreturn]] void FinishReport() {
  if (gPhase < kSaving) {
    gPhase = kSaving;
    if (gAnswer == kSaveFirst && TheSceneInterface) SaveForRecovery(TheSceneInterface);
  }
  if (gPhase < kRedacting) {
    gPhase = kRedacting;
    if (TheSceneInterface) WriteRedactedCopy(TheSceneInterface);
  }
  Stop();
}

// Another assertion on the main thread while the report runs: one raised by
// something the question's loop ran waits for the answer and then finishes
// the report itself (the first call is below it and cannot resume); one
// raised by the save itself skips what is left of the save.
[[noreturn]] void ReenterReport(const char* text) {
  AddBreadcrumb(text, 1);
  if (gPhase == kAsking) {
    while (gAnswer == 0 && IsWindow(gQuestionDlg) && IsWindowVisible(gQuestionDlg))
      g_main_context_iteration(nullptr, TRUE);
    if (gAnswer == 0) gAnswer = kSaveFirst;  // ended unanswered: saving loses nothing
  }
  FinishReport();
}

void ReportFromWorker(const char* text);

LRESULT ReportOnMainThread(void* text) {
  ReportFromWorker(static_cast<const char*>(text));
  return 0;
}

// A worker's report goes to the main thread, through the main window when
// there is one, else straight to the thread (start-up, batch runs and
// shutdown have none). The main thread ends the process; this thread stays
// blocked until then.
[[noreturn]] void ForwardToMainThread(const char* text) {
  if (IsWindow(MainWindow)) SendMessage(MainWindow, WMU_ASSERT, 0, reinterpret_cast<LPARAM>(text));
  // The window may have gone before the send was delivered.
  if (gPhase == kIdle) CallOnMainThread(ReportOnMainThread, const_cast<char*>(text));
  for (;;) pause();
}

// A worker's report, on the main thread.
void ReportFromWorker(const char* text) {
  if (gPhase == kIdle) AssertFail(text);
  // A report runs already (two workers failed at once): this one is counted
  // in its question, and its worker waits for the end the first one makes.
  AddBreadcrumb(text ? text : "", 1);
  ++gMoreReports;
  if (gPhase == kAsking && IsWindow(gQuestionDlg)) {
    char question[Str::kFormatMax];
    ComposeQuestion(question, sizeof question);
    SetDlgItemText(gQuestionDlg, kAssertText, question);
  }
}
}  // namespace

INT_PTR AssertDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      gQuestionDlg = dlg;
      AdjustDialogOnOpen(dlg, kAssertDialog);
      SendMessage(GetDlgItem(dlg, kAssertText), WM_SETTEXT, 0, lParam);
      UIEventNotes::Post(kAssertDialog, dlg, 4);
      return 1;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam & 0xFFFF);
      if (id == IDCANCEL || id == kSaveFirst || id == kJustStop || id == 1316) {
        gAnswer = id;
        EndDialog(dlg, id);
      }
      return 0;
    }
    case WM_DESTROY:
      if (gQuestionDlg == dlg) gQuestionDlg = nullptr;
      UIEventNotes::Post(kAssertDialog, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      return HandlePrefColourMessage(dlg, msg, wParam, &answer) ? answer : 0;
    }
  }
}

namespace {
// An end signal (SIGTERM, SIGHUP and the rest) while the question is open
// answers it as its dismissal does. The question may have come from the
// session's end itself (a check failing in the shutdown save), where the
// program's own watch of the signals is still running and would hear no
// second one: this watch is the question's own.
void DismissOnEndSignal(int) {
  AddBreadcrumb("Terminated while asking.", 1);
  if (gQuestionDlg && IsWindow(gQuestionDlg)) SendMessage(gQuestionDlg, WM_COMMAND, IDCANCEL, 0);
}

[[noreturn]] void ReportAssertion(const char* text) {
  if (!IsMainThread()) ForwardToMainThread(text);
  if (gPhase != kIdle) ReenterReport(text);
  gPhase = kAsking;
  gReportText = text;

  AddBreadcrumb(text, 1);
  char question[Str::kFormatMax];
  ComposeQuestion(question, sizeof question);
  MessageBeep(0);
  const bool watching = WatchEndSignalsWhileAsking(DismissOnEndSignal);
  INT_PTR answer = DialogBoxParam(AppInstance, kAssertDialog, MainWindow, AssertDlgProc,
                                  reinterpret_cast<LPARAM>(question));
  if (watching) StopWatchingEndSignals();
  // A question that could not be shown (no display) saves: nothing is lost
  // by saving.
  if (answer == -1) answer = kSaveFirst;
  if (gAnswer == 0) gAnswer = answer;
  ComposeQuestion(question, sizeof question);
  std::fprintf(stderr, "%s\n", question);
  FinishReport();
}

void AlertBeforeEnd(const char* text, const char* caption) {
  MessageBox(MainWindow, text, caption, MB_TASKMODAL | MB_ICONHAND);
}
}  // namespace

void InstallAssertionReport() { InstallAssertReport({ReportAssertion, AlertBeforeEnd, ReportFromWorker}); }
