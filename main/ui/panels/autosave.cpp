#include "ui/panels/autosave.h"

#include <atomic>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "ui/menuroute.h"
#include "ui/shortcut.h"
#include "ui/panels/winproc.h"

namespace {

constexpr int kIdmFileSave = 40003;
constexpr UINT kQuestionType = 0x23;  // Yes/No/Cancel, question icon

std::atomic<int> gEntries{0};

uint64_t Now() { return TheAutoSaveClock(); }

// Leaves the entry count as it found it on every way out.
struct Entry {
  Entry() : first(gEntries.fetch_add(1) + 1 == 1) {}
  ~Entry() { gEntries.fetch_sub(1); }
  bool first;
};

double SecondsSince(uint64_t ticks) {
  return static_cast<double>(Now() - ticks) * SecondsPerTick();
}

// The later of the save commands' clock and the auto-save's own.
uint64_t LastSaveTime(const QilI* s) { return s->lastSaveTime > s->autoSaveTime ? s->lastSaveTime : s->autoSaveTime; }

bool FocusIsText() {
  HWND focus = GetFocus();
  char name[32] = {};
  if (focus) GetClassName(focus, name, sizeof name);
  return AsciiCaseCompare(name, "REdit") == 0 || AsciiCaseCompare(name, "EDIT") == 0;
}

// A client of the command connection that holds the lock has the scene
// (and the main thread's loop): a question would hold its UNLOCK until the
// user answered, and a save could take its change half made.
bool UserIsBusy(QilI* s) {
  return (s->mainWindow && !IsWindowEnabled(s->mainWindow)) || IsModalRunning() || s->holding != 0 ||
         GetCapture() != nullptr || s->playState != 0 || FocusIsText() || IsMenuActive() ||
         ListenerLockOwner() != nullptr;
}

void SetAutosaveEnable(int value) {
  TheWFPrefs->Begin(QM_BEGIN_TAG);
  TheWFPrefs->SetInt(value, kPrefAutosaveEnable);
  TheWFPStore->Accept("Auto-save preset");
}

// The first save that falls due asks; false when this tick saves nothing.
bool AskToUseAutoSave(QilI* s) {
  const int answer = MessageBox(
      s->mainWindow,
      "Do you want to use auto-save (like a phone app)? If not, the file is saved only upon your request. "
      "Either way, see Auto-Save in the  manual and the large Save/Export area of Edit/Preferences",
      "Quillmere", kQuestionType);
  if (answer == IDYES) {
    SetAutosaveEnable(1);
    return true;
  }
  if (answer == IDNO) SetAutosaveEnable(0);
  s->autoSaveTime = Now();
  return false;
}

bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

}  // namespace

AutoSaveClockFn TheAutoSaveClock = MonotonicTicks;

void UntitledSceneName(Str* out) {
  const char* folder = UserFolder ? UserFolder : "";
  out->MakePath(nullptr, folder, "untitled", ".qmf");
  for (int n = 2; FileExists(out->Text()) && n < 100000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "untitled%d", n);
    out->MakePath(nullptr, folder, name, ".qmf");
  }
}

void AutoSaveCheck(QilI* s) {
  Entry entry;
  if (!entry.first || !s || !TheWFPrefs) return;
  const int mode = PrefInt(kPrefAutosaveEnable);
  if (mode == 0) return;
  int minutes = PrefInt(kPrefAutosaveMinutes);
  if (minutes < 2) minutes = 1;
  if (SecondsSince(LastSaveTime(s)) < minutes * 60.0) return;
  if (s->unsavedChanges == 0) {
    s->autoSaveTime = Now();
    return;
  }
  if (UserIsBusy(s)) return;  // tried again at the next tick
  if (mode == 2 && !AskToUseAutoSave(s)) return;
  ErrorLog::ShowStatus(TheErrorLog, "Auto-save beginning");
  if (s->fileName.IsEmpty()) {
    const int untitled = PrefInt(kPrefAutosaveAsk);
    if (untitled == 0) return;
    if (untitled == 2) {
      UntitledSceneName(&s->fileName);
      if (s->mainWindow) SendMessage(s->mainWindow, WMU_UPDATETITLE, 0, 0);
    } else if (TheAlertSound) {
      TheAlertSound();  // the save asks for a name as File Save does
    }
  }
  const uint64_t t0 = Now();
  RouteMenuCommand(s, kIdmFileSave, 0);
  if (s->unsavedChanges != 0) {
    // The save refused, failed or was cancelled at its question (its box
    // said why): no word of success.
    ErrorLog::ShowStatus(TheErrorLog, "Auto-save did not save the scene");
  } else {
    char text[64];
    CFormat(text, sizeof text, "Auto-save completed, %.3lf sec", SecondsSince(t0));
    ErrorLog::ShowStatus(TheErrorLog, text);
  }
  s->autoSaveTime = Now();
}
