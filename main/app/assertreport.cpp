// The assertion report and the crash-recovery save, installed as the
// assertion entry's report. It is the last thing the process does: it saves
// what can be saved, leaves a note for the next start and stops with a trap
// that the crash reporter records.
#include "app/assertreport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/assert.h"
#include "core/crashtrail.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/str.h"
#include "panels/panels_standin.h"
#include "panels/prefbrush_standin.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "ui/undoui_standin.h"

// The main window handles this private message by calling AssertFail with
// the text in lParam on the main thread.
constexpr UINT WMU_ASSERT = 3871;
constexpr int kAssertDialog = 145;
constexpr int kAssertText = 1314;
constexpr int kSaveFirst = 6, kJustStop = 7;

namespace {
std::atomic<bool> gFailing{false};

// Cuts `s` to at most `max` bytes without splitting a UTF-8 character.
size_t Utf8Cut(const char* s, size_t max) {
  size_t n = std::strlen(s);
  if (n <= max) return n;
  while (max > 0 && (static_cast<unsigned char>(s[max]) & 0xC0) == 0x80) --max;
  return max;
}

void CloseOpenChange(Scene& db) {
  if (db.holding == 2)
    db.MondoCancel();
  else if (db.holding)
    db.Cancel();
}

bool FileExistsNow(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Whether a file can be created or replaced at `path`, without damaging a
// file that is already there.
bool CanWriteAt(const char* path) {
  bool existed = FileExistsNow(path);
  FILE* f = std::fopen(path, "ab");
  if (!f) return false;
  std::fclose(f);
  if (!existed) std::remove(path);
  return true;
}

void RecoveryPathFor(QilI* scene, Str* out) {
  out->Empty();
  Str source = scene->fileName;
  if (source.IsEmpty()) source = scene->firstShotFile;
  if (source.IsEmpty()) return;
  Str drive, folder, name, ext;
  source.SplitPath(&drive, &folder, &name, &ext);
  name.Append("_recovered");
  out->MakePath(nullptr, folder.Text(), name.Text(), "qmf");
  if (!CanWriteAt(out->Text())) out->Empty();
}

void UserFolderFile(Str* out, const char* name, const char* ext) {
  out->MakePath(nullptr, UserFolder ? UserFolder : "", name, ext);
}

// Writes "last_crash_file.txt" naming the recovery file; a partial note is
// removed so the next start is never pointed at a wrong file.
bool WriteCrashNote(const Str& recovered) {
  Str note;
  UserFolderFile(&note, "last_crash_file.txt", nullptr);
  FILE* f = std::fopen(note.Text(), "wb");
  if (!f) return false;
  bool ok = std::fprintf(f, "%s%s", recovered.Text(), "\n") > 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(note.Text());
  return ok;
}

void SaveForRecovery(QilI* scene) {
  Str crumb;
  crumb.Printf("Save requested, holding flag %d", scene->holding);
  AddBreadcrumb(crumb.Text(), 0);
  CloseOpenChange(*scene);

  Str path;
  RecoveryPathFor(scene, &path);
  if (path.IsEmpty()) UserFolderFile(&path, "crash", "qmf");
  int saved = Scene::WriteFile(scene, path.Text(), 0);
  if (!saved) {
    // The scene's own folder took the test but not the file: the user folder
    // is the last place left.
    Str fallback;
    UserFolderFile(&fallback, "crash", "qmf");
    if (fallback != path.Text()) {
      path = fallback;
      saved = Scene::WriteFile(scene, path.Text(), 0);
    }
  }
  if (!saved) {
    Str why;
    why.Printf("The crash recovery file could not be written.\r%s", IoErrorText());
    AddBreadcrumb("Crash file save failed.", 1);
    MessageBox(MainWindow, why.Text(), "Quillmere Crash File Not Saved",
               MB_TASKMODAL | MB_ICONHAND);
    return;
  }
  if (!WriteCrashNote(path)) AddBreadcrumb("Crash note not written.", 1);
  AddBreadcrumb("Crash file saved ok.", 0);
  MessageBox(MainWindow, path.Text(), "Quillmere Crash File Saved",
             MB_TASKMODAL | MB_ICONEXCLAMATION);
}

void WriteRedactedCopy(QilI* scene) {
  Str crumb;
  crumb.Printf("Sentry save, holding flag %d", scene->holding);
  AddBreadcrumb(crumb.Text(), 0);
  CloseOpenChange(*scene);
  Str path;
  UserFolderFile(&path, "redacted_crash", "qmf");
  WriteRedactedScene(scene, path.Text());
}

[[noreturn]] void Stop() {
  AddBreadcrumb("About to intentionally crash.", 0);
  __builtin_trap();
}
}  // namespace

INT_PTR AssertDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      AdjustDialogOnOpen(dlg, kAssertDialog);
      SendMessage(GetDlgItem(dlg, kAssertText), WM_SETTEXT, 0, lParam);
      UIEventNotes::Post(kAssertDialog, dlg, 4);
      return 1;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam & 0xFFFF);
      if (id == IDCANCEL || id == kSaveFirst || id == kJustStop || id == 1316) EndDialog(dlg, id);
      return 0;
    }
    case WM_DESTROY:
      UIEventNotes::Post(kAssertDialog, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      return HandlePrefColourMessage(dlg, msg, wParam, &answer) ? answer : 0;
    }
  }
}

namespace {
[[noreturn]] void ReportAssertion(const char* text) {
  // A worker hands the report to the main thread and waits there; the main
  // thread ends the process. Should the send come back (no main window any
  // more), the report is made here.
  if (IsWindow(MainWindow) && !IsOwnerThread(MainWindow))
    SendMessage(MainWindow, WMU_ASSERT, 0, reinterpret_cast<LPARAM>(text));

  // An assertion raised while the report itself runs (inside a save, say)
  // goes straight to the stop instead of asking again.
  if (gFailing.exchange(true)) Stop();

  AddBreadcrumb(text, 1);
  static const char kHead[] = "Sorry, imminent crash detected:\r";
  static const char kTail[] = "\r \rWrite file for crash recovery before halting?";
  char question[Str::kFormatMax];
  size_t room = sizeof question - sizeof kHead - sizeof kTail;
  std::snprintf(question, sizeof question, "%s%.*s%s", kHead,
                static_cast<int>(Utf8Cut(text, room)), text, kTail);

  MessageBeep(0);
  INT_PTR answer = DialogBoxParam(AppInstance, kAssertDialog, MainWindow, AssertDlgProc,
                                  reinterpret_cast<LPARAM>(question));
  // A question that could not be shown saves: nothing is lost by saving.
  if (answer == -1) answer = kSaveFirst;
  std::fprintf(stderr, "%s\n", question);

  if (answer == kSaveFirst && TheSceneInterface) SaveForRecovery(TheSceneInterface);
  if (TheSceneInterface) WriteRedactedCopy(TheSceneInterface);
  Stop();
}

void AlertBeforeEnd(const char* text, const char* caption) {
  MessageBox(MainWindow, text, caption, MB_TASKMODAL | MB_ICONHAND);
}
}  // namespace

void InstallAssertionReport() { InstallAssertReport({ReportAssertion, AlertBeforeEnd}); }
