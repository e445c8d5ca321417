// The main menu's dispatch rule, the dynamic id ranges and the About box.
#include "app/menu.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/appentry.h"
#include "app/fonehome.h"
#include "app/menu_pvt.h"
#include "app/undomenu.h"
#include "core/base/buildinfo.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/version.h"
#include "panels/crashreport.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/viewstate.h"
#include "ui/analytics.h"
#include "ui/panels/tbar.h"
#include "ui/viewrefresh.h"

namespace {

MenuServices gServices = StandardMenuServices();

// One slot per static id 40001..40808; filled once from the handler lists of
// the menus.
struct HandlerTable {
  MenuHandler slots[kLastMenuCommand - kFirstMenuCommand + 1] = {};
  HandlerTable() {
    for (const MenuHandlerRow* rows :
         {kFileMenuHandlers, kViewMenuHandlers, kEditMenuHandlers, kShotMenuHandlers, kNoteMenuHandlers,
          kServiceMenuHandlers, kOtherMenuHandlers})
      for (const MenuHandlerRow* r = rows; r->id; ++r) slots[r->id - kFirstMenuCommand] = r->handler;
  }
};
HandlerTable& Handlers() {
  static auto& table = *new HandlerTable();
  return table;
}

void ChangeToObject(QilI* scene, int k) {
  if (k >= scene->GetCount(A_OBJ)) return;
  const int oldStart = scene->GetInt(A_SHOT, scene->activeShot, ShotF::Start);
  const int oldEnd = scene->GetInt(A_SHOT, scene->activeShot, ShotF::Stop);
  const int playStart = scene->playStart;
  Str name;
  scene->GetString(&name, A_OBJ, k, ObjF::Name);
  Str label;
  label.Printf("Change to %s", name.Text());
  scene->Begin(QM_BEGIN_TAG);
  Tab<int> selected;
  scene->GetSelectedList(&selected, 0);
  ObjRef obj{k};
  SetActiveObject(scene, &obj, 0);
  for (int i = 0; i < selected.Count(); ++i) scene->SetSelected(selected[i], 1);
  scene->Accept(label.Text());
  ComputeTimeBarScale(scene);
  UpdateMainTitle(scene);
  if (scene->GetInt(A_SHOT, scene->activeShot, ShotF::Start) == oldStart &&
      scene->GetInt(A_SHOT, scene->activeShot, ShotF::Stop) == oldEnd)
    scene->playStart = playStart;
  else
    ComputeTimeBarScale(scene);
  UpdateMainTitle(scene);
  UpdateAllViews(scene, 0);
}

// A deleted recent file is skipped without a word and stays listed; one
// that is no regular file or cannot be read is said, as every skip is.
bool Readable(const char* path) {
  FILE* f = OpenRegularFile(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

void OpenRecentScene(QilI* scene, int i) {
  FlushTrackingRepeats();
  StopPlayback(scene);
  if (!TheWFPrefs || i >= TheWFPrefs->GetListCount(PREF_MRU_FILES)) return;
  Str path;
  GetMRUSceneFile(i, &path);
  if (path.IsEmpty() || !Readable(path.Text())) return;
  // The changed scene is offered for saving first, as File > Open does.
  if (!AskSaveScene(scene)) return;
  AskUpdateConsent();
  scene->ResetCache();
  if (!OpenAskedSceneFile(scene, path.Text(), 0)) return;
  if (PrefInt(kPrefIncOpen)) RotateSceneBackups(scene);
  if (!scene->fileName.IsEmpty())
    AddToMRUList(kMRUSceneList, kMRUSceneType, scene->fileName.Text(), kPrefMRUFileCount);
  RestoreSceneViewState(scene, 0);
  SetSaveClocks(scene, true);
}

// Recent exporters and scripts: the entry's name is looked up among the
// installed scripts of `kind` by case-free menu name.
void RunRecentScript(QilI* scene, int kind, int i) {
  if (!TheWFPrefs || i >= TheWFPrefs->GetListCount(kind == 0 ? PREF_MRU_EXPORTERS : PREF_MRU_SCRIPTS)) return;
  Str wanted;
  if (kind == 0) GetMRUExporter(i, &wanted);
  else GetMRUScript(i, &wanted);
  if (wanted.IsEmpty()) return;
  Str name;
  for (int k = 0; gServices.scriptName && gServices.scriptName(kind, k, &name); ++k) {
    if (AsciiCaseCompare(name.Text(), wanted.Text()) != 0) continue;
    if (gServices.runScriptMenuCommand)
      gServices.runScriptMenuCommand(scene, (kind == 0 ? kExporterBase : kToolBase) + k);
    return;
  }
  MessageBox(scene->mainWindow, kind == 0 ? "Exporter no longer available." : "Script no longer available.",
             "Quillmere", MB_OK | MB_ICONWARNING);
}

void FlipSafeArea(QilI* scene, int i) {
  scene->ui.safeMask ^= int64_t{1} << (i % 64);
  UpdateAllViews(scene, 0);
}

void RunDynamic(QilI* scene, int id) {
  if (id >= kObjectListBase && id < 51000) return ChangeToObject(scene, id - kObjectListBase);
  if (id >= kExporterBase && id < 55000) {
    if (gServices.runScriptMenuCommand) gServices.runScriptMenuCommand(scene, id);
    return;
  }
  if (id >= kSafeAreaBase && id < 51200) return FlipSafeArea(scene, id - kSafeAreaBase);
  if (id >= kScriptBarBase && id < 51300) {
    if (gServices.runScriptBar) gServices.runScriptBar(scene, id - kScriptBarBase);
    return;
  }
  if (id >= kUndoHistoryBase && id < 51500) return UndoRedoToMenuItem(scene, id);
  if (id >= kRecentSceneBase && id < 51080) return OpenRecentScene(scene, id - kRecentSceneBase);
  if (id >= kRecentExporterBase && id < 51090) return RunRecentScript(scene, 0, id - kRecentExporterBase);
  if (id >= kRecentScriptBase && id < 51100) return RunRecentScript(scene, 2, id - kRecentScriptBase);
  if (id >= kCreationObjectBase && id < 56100) {
    ChooseCreationObject(scene, 14 + id - kCreationObjectBase, 0x1);
    if (gServices.createObject) gServices.createObject(scene, 14 + id - kCreationObjectBase);
  }
}

}  // namespace

void ShowAboutBox(QilI* scene, int) {
  Str text;
  AboutBoxText(&text);
  MessageBox(scene->mainWindow, text.Text(), "Quillmere Acknowledgements", MB_OK);
}

std::vector<std::string>& MenuEvents() {
  static auto& events = *new std::vector<std::string>();
  return events;
}

namespace {
// Only the latest operations are kept: a long session must not grow it.
constexpr size_t kMenuEventsKept = 256;
void NoteMenuEvent(std::string text) {
  std::vector<std::string>& events = MenuEvents();
  if (events.size() >= kMenuEventsKept) events.erase(events.begin());
  events.push_back(std::move(text));
}
}  // namespace

void MenuEvent(const char* operation) {
  Analytics::Event(&TheAnalytics, "Menu", "Operation", operation);
  NoteMenuEvent(operation);
}

void MenuRecord(const char* operation, const AnalyticsFields& more) {
  AnalyticsFields fields;
  fields.Add("Operation", operation);
  std::string text = operation;
  for (const auto& [key, value] : more.fields) {
    fields.AddText(key.c_str(), value.c_str());
    text += " " + key + "=" + value;
  }
  Analytics::Write(&TheAnalytics, "Event", fields, "Menu");
  NoteMenuEvent(std::move(text));
}

void UsageEvent(const char* type, const char* key, const char* value) {
  Analytics::Event(&TheAnalytics, type, key, value);
  NoteMenuEvent(key && value ? std::string(type) + " " + key + "=" + value : std::string(type));
}

void InstallMenuServices(const MenuServices& services) { gServices = services; }
const MenuServices& TheMenuServices() { return gServices; }

MenuHandler FindMenuHandler(int id) {
  if (id < kFirstMenuCommand || id > kLastMenuCommand) return nullptr;
  return Handlers().slots[id - kFirstMenuCommand];
}

void OverrideMenuHandler(int id, MenuHandler handler) {
  if (id >= kFirstMenuCommand && id <= kLastMenuCommand) Handlers().slots[id - kFirstMenuCommand] = handler;
}

int CountMenuHandlers() {
  int n = 0;
  for (MenuHandler h : Handlers().slots) n += h != nullptr;
  return n;
}

void StopPlayback(QilI* scene) {
  if (scene->playState != 0) scene->playState = 2;
}

void SetSaveClocks(QilI* scene, bool both) {
  const uint64_t now = MonotonicTicks();
  scene->lastSaveTime = now;
  if (both) scene->openTime = now;
}

namespace {

constexpr int kIdmUndo = 40008, kIdmRedo = 40009;

bool KeepsKeyboardPlace(int id) {
  return id == kIdmUndo || id == kIdmRedo || (id >= kUndoHistoryBase && id < kUndoHistoryBase + 100);
}

// Where the keyboard was before a command took the focus away: the control,
// or the control a typing field of its own (a spinner's) stood in, which
// taking the focus closes.
struct KeyboardPlace {
  HWND focus = GetFocus();
  HWND holder = focus ? GetParent(focus) : nullptr;

  bool Usable(HWND w) const {
    return w && IsWindow(w) && IsShownWindow(w) && IsWindowEnabled(w) && (GetWindowLong(w, GWL_STYLE) & WS_CHILD);
  }
  HWND Top() const {
    for (HWND w = Usable(focus) ? focus : holder; w && IsWindow(w); w = GetParent(w))
      if (!(GetWindowLong(w, GWL_STYLE) & WS_CHILD)) return w;
    return nullptr;
  }
  // Undo and redo: back where the user was, unless the command gave the
  // keyboard to a shown control of its own.
  void PutBack() const {
    if (GetFocus() && IsShownWindow(GetFocus())) return;
    for (HWND w : {focus, holder}) {
      if (Usable(w)) {
        FocusShownControl(Top(), w);
        return;
      }
    }
  }
  // Any other command (a room changed, a window closed, a choice from a
  // list): where the keyboard had a place, it keeps one the user sees, the
  // one it had when that is still shown.
  void KeepShown(HWND main) const {
    if (!focus && !holder) return;
    HWND now = GetFocus();
    if (now && IsShownWindow(now) && (GetWindowLong(now, GWL_STYLE) & WS_CHILD)) return;
    HWND top = Top();
    if (!top) top = main;
    if (top) FocusShownControl(top, Usable(focus) ? focus : Usable(holder) ? holder : nullptr);
  }
};

}  // namespace

void OnMenuCommand(QilI* scene, int id, int source) {
  if (!scene) return;
  const KeyboardPlace place;
  // Taking the focus enters what is being typed before the command runs.
  SetFocus(nullptr);
  if (id > 0) AddUIBreadcrumb("click", id);
  if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
    if (MenuHandler h = FindMenuHandler(id)) h(scene, source);
    else RunRightClickCommand(scene, id);
  } else {
    RunDynamic(scene, id);
  }
  // Undo and redo leave the keyboard where the user was, so the next Tab
  // goes on from there.
  if (KeepsKeyboardPlace(id)) place.PutBack();
  else place.KeepShown(scene->mainWindow);
}

void AboutBoxText(Str* out) {
  out->Printf(
      "%s %s Build %s 64-bit\r"
      "Compiled %s (%s).\r"
      "\r"
      "Partly based on the following: GTK, Cairo and Pango; Mesa (OpenGL through EGL); FFmpeg; "
      "LibRaw; OpenEXR and Imath; libjpeg, libpng and libtiff; expat; FreeType and the DejaVu fonts.\r"
      "\r"
      "Thanks to all contributors!",
      kProductName, kVersionYear, kVersionFull, kBuildDate, kBuildIdentifier);
}
