/*
 * Builds the application's main window and answers its messages until the run ends. Creation
 * stores the scene pointer in the window's user data, and later messages read it back from there.
 * The window procedure tries the private messages first, then those that must work without a
 * scene, then those that need one; what is left goes to DefWindowProc. The timers and start
 * requests set up during creation come back as messages through the same procedure. Titles, room
 * changes and the branching-undo question go out through a hook table that may be empty.
 */
#include "ui/panels/winproc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "camview/camview.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "image/fdemon.h"
#include "mesh/data/gmcache.h"
#include "panels/crankui.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenekeep.h"
#include "scene/scenesave.h"
#include "scene/shots/shotopen.h"
#include "scene/viewstate.h"
#include "script/listener.h"
#include "script/scripthooks.h"
#include "ui/analytics.h"
#include "ui/panels/langdlg.h"
#include "ui/actions.h"
#include "ui/help.h"
#include "ui/menuroute.h"
#include "ui/panels/autosave.h"
#include "ui/panels/playbar.h"
#include "ui/panels/playstep.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toolbar.h"
#include "ui/menuinit.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "ui/winlayout.h"

namespace {

constexpr const char* kCaption = "Quillmere";
constexpr int kUIBackground = 88, kUIText = 89;
// Menu command ids lie at 40000 or above, the bound by which OnCommand tells a menu command from
// an action.
constexpr int kIdmFileSave = 40003, kIdmHelpAbout = 40005, kIdmEditPrefs = 40006;
constexpr int kIddToolbar = 122, kIddPlayBar = 188, kIddSupport = 211, kIddSelector = 212, kIddUnredo = 213;
constexpr int kIddAskLanguage = 244;
// A script tool's command is this base plus its index, so the tool at index 2 is posted as 54002
// and OnCommand routes it as a menu command.
constexpr int kScriptToolBase = 54000;
// The platform layer tells a top-level window of its minimising (wParam 0)
// and restoring (1) with message 19.
constexpr UINT kMinimiseNotice = WM_QUERYOPEN;
// Dragging this corner is the one case in which WM_SIZING holds the window to the shot's aspect.
constexpr UINT WMSZ_BOTTOMRIGHT_ = 8;

// Members stay null until InstallMainWindowHooks runs, so a caller has to test the member before
// calling through it.
MainWindowHooks gHooks;

// Null until OnCreate has stored the pointer, so messages that arrive earlier in the window's
// creation are handled without a scene.
QilI* SceneOf(HWND hwnd) {
  return hwnd ? reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)) : nullptr;
}

// The cast to short restores the sign: 0xFFF6 becomes -10 rather than 65526. Screen coordinates
// are negative on a monitor left of or above the primary one.
short SignedLow(uintptr_t v) { return static_cast<short>(v & 0xFFFF); }
short SignedHigh(uintptr_t v) { return static_cast<short>((v >> 16) & 0xFFFF); }

bool Alive(HWND w) { return w && IsWindow(w); }

void UpdateTitle(QilI* scene) {
  if (gHooks.updateTitle && scene) gHooks.updateTitle(scene);
}

// The floating views may close one another while they are shown, hidden or
// enabled: work on a copy and skip the dead.
template <typename F>
void ForEachFloatingView(QilI* scene, F f) {
  // A view closed by f changes the scene's list, not the copy, so no entry is skipped. Alive is
  // tested just before each call because an earlier call may have closed a later view.
  const Tab<HWND>& list = scene->floatingViewList;
  Tab<HWND> copy;
  for (int i = 0; i < list.Count(); ++i) copy.Append(list[i]);
  for (int i = 0; i < copy.Count(); ++i)
    if (Alive(copy[i])) f(copy[i]);
}

// The width comes from r but the height is given apart, so that the one client rectangle serves
// both full-size children and the 12-pixel text lines. param reaches the child as lpCreateParams
// of its WM_CREATE.
HWND MakeChild(const char* cls, const char* title, DWORD style, const RECT& r, int height, HWND parent,
               void* param) {
  return CreateWindowEx(0, cls, title, style, r.left, r.top, r.right - r.left, height, parent, nullptr,
                        AppInstance, param);
}

// The scene travels as the lParam of WM_INITDIALOG, where the dialog procedure can pick it up.
HWND MakeBar(int templateId, DLGPROC proc, HWND main, QilI* scene) {
  return CreateDialogParam(AppInstance, templateId, main, proc, reinterpret_cast<LPARAM>(scene));
}

void Show(HWND w) {
  if (Alive(w)) ShowWindow(w, SW_SHOW);
}

const char* DpiModeName(int mode) {
  switch (mode) {
    case -2: return "Play dumb";
    case -1: return "Low DPI, small print";
    case 0: return "Auto";
    case 1: return "High DPI, big print";
    default: return "";
  }
}

// A backing scale of 1 counts as 96 DPI and 100 percent, so a scale of 1.5 is recorded as DPI 144
// and DPIFactor 150.
void RecordMonitorInfo(HWND hwnd) {
  const double scale = GetWindowBackingScale(hwnd);
  char dpi[32], factor[32], monitors[16];
  CFormat(dpi, sizeof dpi, "%g", scale * 96);
  CFormat(factor, sizeof factor, "%g", scale * 100);
  std::snprintf(monitors, sizeof monitors, "%d", CountActiveDisplays(32));
  AnalyticsFields fields;
  fields.Add("DPIMode", DpiModeName(PrefInt(kPrefDpiMode)));
  fields.Add("DPI", dpi);
  fields.Add("DPIFactor", factor);
  fields.Add("Platform", "Linux");
  fields.Add("Monitors", monitors);
  Analytics::Write(&TheAnalytics, "MonitorInfo", fields, nullptr);
}

// Start requests of the command line, posted so they run after creation.
void PostStartRequests(HWND hwnd) {
  // The message carries the pointer itself, not a copy, so the string must stay valid until the
  // queue delivers it. The import path below is passed in the same way.
  if (StartScriptFile) PostMessage(hwnd, WMU_RUNSCRIPT, 0, reinterpret_cast<LPARAM>(StartScriptFile));
  if (RunMenuScript) {
    for (int i = 0; i < ScriptToolCount(); ++i) {
      // The name must match exactly, case included. The first match is posted and ends the search;
      // an unknown name posts nothing.
      if (std::strcmp(ScriptToolName(i), RunMenuScript) != 0) continue;
      PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(kScriptToolBase + i), 0);
      break;
    }
  }
  if (StartImportFile) PostMessage(hwnd, WMU_IMPORTMESH, 0, reinterpret_cast<LPARAM>(StartImportFile));
}

void OnCreate(HWND hwnd, const CREATESTRUCT* cs) {
  // Set before the scene is looked at, so the global is valid even for a window created without
  // one.
  MainWindow = hwnd;
  TheSelectionReadout = UpdateSelectionReadout;
  QilI* scene = static_cast<QilI*>(cs ? cs->lpCreateParams : nullptr);
  if (!scene) return;
  scene->mainWindow = hwnd;
  // Must come before the children are created: messages they cause in this window find the scene
  // only through this slot.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
  {
    VuState state;
    VuCache::OpenWindowState(&TheVuCache, &state, kVuMainWindow, 0, 0, hwnd);
    RECT r{};
    GetClientRect(hwnd, &r);
    // The children start at the client's full size or at a fixed height; LayoutMainWindow gives
    // them their real places when the window is sized.
    scene->roomTabBar = MakeChild("TopTabber", "main top tab", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, r.bottom - r.top, hwnd,
                                  nullptr);
    scene->timeBar = MakeChild("TimeBar", "", kTimeBarStyle, r, r.bottom - r.top, hwnd, scene);
    scene->contentWindow = MakeChild("QuadView", "", WS_CHILD | WS_CLIPCHILDREN, r, r.bottom - r.top, hwnd, scene);
    scene->mainToolbar = MakeBar(kIddToolbar, ToolbarDlgProc, hwnd, scene);
    scene->unredoBar = MakeBar(kIddUnredo, UnredoDlgProc, hwnd, scene);
    scene->supportBar = MakeBar(kIddSupport, SupportDlgProc, hwnd, scene);
    scene->selectorBar = MakeBar(kIddSelector, SelectorDlgProc, hwnd, scene);
    scene->statusWindow = MakeChild("Textr", "", WS_CHILD, r, 12, hwnd, nullptr);
    if (scene->statusWindow)
      SendMessage(scene->statusWindow, WM_SETFONT,
                  reinterpret_cast<WPARAM>(PrefFont::Get(PrefFont{99, 100, 0, 1.0})), 0);
    scene->errorView = MakeChild("ErrorView", "", WS_CHILD, r, 12, hwnd, nullptr);
    SetCurrentFrame(scene, 0);
    scene->playBar = MakeBar(kIddPlayBar, PlayBarProc, hwnd, scene);
    // Show skips a window that could not be created, so one failed child does not stop the others
    // from appearing.
    for (HWND w : {scene->timeBar, scene->contentWindow, scene->playBar, scene->statusWindow, scene->errorView})
      Show(w);
    if (PrefInt(kPrefStartFullScreen)) ShowWindow(hwnd, SW_MAXIMIZE);
    SetPreferencesItem(kIdmEditPrefs);
    SetAboutAndQuitItems(kIdmHelpAbout, kCaption);
    DisableServicesItem();
    RestoreSceneViewState(scene, 0);
    // Prefetching ticks four times a second and the auto-save check runs every six seconds. Both
    // arrive as WM_TIMER and are told apart by id in OnTimer.
    SetTimer(hwnd, kPrefetchTimer, 250, nullptr);
    SetTimer(hwnd, kAutoSaveTimer, 6000, nullptr);
    PostStartRequests(hwnd);
    // Sets the frame to the value it already has, now that the play bar exists and the view state
    // has been restored.
    SetCurrentFrame(scene, scene->currentFrame);
    if (const int parlune = PrefInt(kPrefParlune)) LaunchParlune(scene, parlune == 2);
    DragAcceptFiles(hwnd, TRUE);
    RecordMonitorInfo(hwnd);
  }  // the main window's view state closes here
}

// The steps that can still call off the close come first: running playback is only asked to stop,
// and a 0 from AskSaveScene leaves everything as it was. Views are destroyed and preferences
// written only after that. Without a scene there is nothing to ask, and the window goes at once.
void OnClose(HWND hwnd, QilI* scene) {
  if (!scene) {
    DestroyWindow(hwnd);
    return;
  }
  if (scene->playState != 0) {
    scene->playState = 2;  // asks playback to stop; the window stays
    return;
  }
  if (AskSaveScene(scene) == 0) return;
  // Destroying a view may take it off the scene's list, so the loop runs over a copy, as
  // ForEachFloatingView does.
  Tab<HWND> views;
  for (int i = 0; i < scene->floatingViewList.Count(); ++i) views.Append(scene->floatingViewList[i]);
  for (int i = 0; i < views.Count(); ++i)
    if (Alive(views[i])) DestroyWindow(views[i]);
  if (TheWFPrefs) {
    TheWFPrefs->Begin(QM_BEGIN_TAG);
    // Has to be read while the window still exists. OnCreate reads the same preference at the next
    // start and maximises the window if it is set.
    TheWFPrefs->SetInt(IsZoomed(hwnd) ? 1 : 0, kPrefStartFullScreen);
    TheWFPStore->Accept("Start full-screen");
  }
  KillTimer(hwnd, kPrefetchTimer);
  DestroyWindow(hwnd);
}

// The closing notes and the wait of a tenth of a second are spent only when a listener client is
// connected. PostQuitMessage then ends the message loop, whichever way the window came to be
// destroyed.
void OnDestroy() {
  if (CountConnectedListenerClients() > 0) {
    UIEventNotes::Post(0, MainWindow, 9);
    UIEventNotes::Post(0, nullptr, -1);
    usleep(100 * 1000);  // lets the listener threads send the notes out
  }
  PostQuitMessage(0);
}

// Leaves unsaved work on disk without asking anyone. An untitled scene goes to the user folder; a
// named one is saved under the name ShutdownSaveName gives, with the user folder as the fallback.
// A scene without unsaved changes is left alone.
void OnEndSession(QilI* scene, HWND hwnd) {
  if (!scene) return;
  // A change left open (a form's preview kept beside the main window, a
  // drag) is given up: the work before it is kept, never skipped for it.
  scene->CancelOpenChange();
  if (scene->unsavedChanges == 0) return;
  // An untitled scene has no folder of its own: it is kept where the next
  // start offers it.
  if (scene->fileName.IsEmpty()) {
    KeepSceneInUserFolder(scene);
    return;
  }
  // A copy, because ShutdownSaveName writes its result over scene->fileName and the fallback below
  // needs the original name.
  const Str own = scene->fileName;
  ShutdownSaveName(own.Text(), &scene->fileName);
  // Sent, not posted: the save has finished when the call returns, so unsavedChanges can be tested
  // next to see whether it worked.
  SendMessage(hwnd, WM_COMMAND, kIdmFileSave, 0);
  // The save's failure went to the log (nobody waits at the end); the work
  // goes to the user folder instead.
  if (scene->unsavedChanges != 0) {
    scene->fileName = own;
    KeepSceneInUserFolder(scene);
  }
}

// Both times come from one reading of the clock, so a scene just started counts as saved at that
// moment.
void NoteSceneStart(QilI* scene) {
  scene->lastSaveTime = scene->lastSceneStartTime = MonotonicTicks();
}

// The cache is emptied before the new file is read. Backups, the recent-files list and the title
// are touched only if the open succeeded and kPrefIncOpen is set, while the view state is restored
// even after a failed open.
void OpenDroppedScene(QilI* scene, const Str& path) {
  scene->ResetCache();
  if (OpenAskedSceneFile(scene, path.Text(), 0)) {
    NoteOpenedSceneFile(scene, path.Text(), 0);
    if (PrefInt(kPrefIncOpen)) {
      RotateSceneBackups(scene);
      // Tested after the rotation, so the recent-files list never gets an empty entry.
      if (!scene->fileName.IsEmpty()) {
        AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", scene->fileName.Text(),
                     kPrefMRUFileCount);
        UpdateTitle(scene);
      }
    }
  }
  RestoreSceneViewState(scene, 0);
}

// An image, a sequence or a movie: a new scene with that shot.
void OpenDroppedShot(QilI* scene, HWND hwnd, const Str& path) {
  // The floating windows show the old scene, so they are closed before NewScene replaces it.
  VuCache::CloseAllFloatingWindows(&TheVuCache, scene);
  scene->ResetCache();
  ObjRef object;
  NewScene(&object, scene);
  // Building the new scene leaves no undo records: the dialog unit is
  // accepted inside the raised suppression and so not kept.
  scene->mondoDepth++;
  scene->DlgStart(QM_DLGSTART_TAG);
  // OpenShot takes a pointer to a changeable string, so it gets a copy of the caller's const path.
  Str shotPath = path;
  const int shot = scene->GetInt(A_OBJ, object.row, ObjF::Shot);
  if (OpenShot(scene, shot, hwnd, &shotPath, 0)) {
    scene->DlgAccept("opened shot", QM_DLGACCEPT_TAG);
    scene->InterpolateObjPath(object, 1, 1);
    scene->InterpolateObjFOV(object, 1, 1);
    SetActiveObject(scene, &object, 0);
    // No right-eye image was chosen with the file, so no stereo partner.
  } else {
    scene->DlgCancel(QM_DLGCANCEL_TAG);
    // A failed open may leave the first new scene half set up. A second NewScene replaces it, so
    // the user ends with an empty scene and not the one from before the drop.
    NewScene(&object, scene);
    SetActiveObject(scene, &object, 0);
  }
  // Pairs with the increment above on both branches. A return placed between the two would leave
  // undo recording suppressed for good.
  scene->mondoDepth--;
  // An empty name marks the scene as untitled, which is how OnEndSession decides where to keep it.
  scene->fileName.Set("");
  RestoreSceneViewState(scene, 0);
  RequestPreferenceScript(scene, kPrefFileNewScript);
}

// Takes ownership of the dropped string: it is freed on the refusal path and, once copied, on the
// normal one. A drop is refused while the window is disabled, during playback or under an input
// hold.
void OnDropFiles(HWND hwnd, QilI* scene, char* dropped) {
  if (!dropped) return;
  // A drop taken just before a client's lock comes due under it: it would
  // open a scene under the client's reads or its open change.
  if (!scene || !IsWindowEnabled(hwnd) || scene->playState != 0 || RefusedUnderInputHold()) {
    std::free(dropped);
    return;
  }
  Str path(dropped);
  std::free(dropped);
  Str drive, folder, name, ext;
  path.SplitPath(&drive, &folder, &name, &ext);
  if (AskSaveScene(scene) == 0) return;
  // The extension is compared without regard to case, so .QMF opens as a scene too. Any other
  // extension, or none, is tried as a shot.
  if (ext.CompareNoCase(".qmf") == 0) OpenDroppedScene(scene, path);
  else OpenDroppedShot(scene, hwnd, path);
  NoteSceneStart(scene);
}

// Disabling the main window for a modal dialog does not reach separate top-level windows, so they
// are switched here to match.
void OnEnable(QilI* scene, BOOL enable) {
  for (HWND panel : scene->panelWindows) {
    if (!Alive(panel)) continue;
    // A docked panel sits in a WS_CHILD parent and is skipped, since a disabled main window
    // already blocks input to its children.
    HWND parent = GetParent(panel);
    // A floating panel's own window (a missing parent counts the same).
    if (!parent || !(GetWindowLongPtr(parent, GWL_STYLE) & WS_CHILD)) {
      if (parent) EnableWindow(parent, enable);
    }
  }
  ForEachFloatingView(scene, [&](HWND w) { EnableWindow(w, enable); });
}

// Floating views are hidden and shown along with the main window. The solver dialog is only shown
// again here, never hidden.
void OnMinimiseNotice(QilI* scene, HWND hwnd, WPARAM restored) {
  UIEventNotes::Post(0, hwnd, restored ? 12 : 8);
  const int show = restored ? SW_SHOW : SW_HIDE;
  ForEachFloatingView(scene, [&](HWND w) { ShowWindow(w, show); });
  if (restored && Alive(scene->solverDialog)) ShowWindow(scene->solverDialog, SW_SHOW);
}

// The layout runs before the sizes are read, so the status text reports the content window as it
// now stands. A minimised window is not laid out at all, only noted.
void OnSize(HWND hwnd, QilI* scene, WPARAM kind) {
  if (kind == SIZE_MINIMIZED) {
    UIEventNotes::Post(0, hwnd, 8);
    return;
  }
  LayoutMainWindow(scene, nullptr);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT frame{}, content{};
  GetWindowRect(hwnd, &frame);
  if (Alive(scene->contentWindow)) GetClientRect(scene->contentWindow, &content);
  Str text;
  // The content size is given 6 pixels smaller each way than the client area: 1006 x 606 is
  // reported as 1000 x 600.
  text.Printf("Overall size: %d x %d  Content: %d x %d", static_cast<int>(frame.right - frame.left),
              static_cast<int>(frame.bottom - frame.top), static_cast<int>(content.right - content.left - 6),
              static_cast<int>(content.bottom - content.top - 6));
  ErrorLog::ShowStatus(TheErrorLog, text.Text());
  UIEventNotes::Post(0, hwnd, 7);
}

// Passes the wheel to the window under the pointer, whichever has the focus. The point arrives in
// screen coordinates and is converted to the target's client coordinates before it is sent on.
void OnWheel(WPARAM wParam, LPARAM lParam) {
  POINT p{SignedLow(static_cast<uintptr_t>(lParam)), SignedHigh(static_cast<uintptr_t>(lParam))};
  HWND target = WindowFromPoint(p);
  if (!target) return;
  ScreenToClient(target, &p);
  const int delta = ForwardedWheelDelta(wParam, PrefInt(kPrefReverseWheel) != 0);
  // The delta goes back into the high word above the key flags: -120 becomes 0xFF88 there.
  // Shifting as unsigned avoids shifting a negative number, and the signed casts carry the sign
  // into the wider WPARAM.
  const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(delta) << 16 | (wParam & 0xFFFF));
  // The mask keeps a negative x from overwriting y: x = -3 and y = 5 pack to 0x0005FFFD.
  const int32_t l = static_cast<int32_t>(static_cast<uint32_t>(p.y) << 16 | (static_cast<uint32_t>(p.x) & 0xFFFF));
  SendMessage(target, WMU_MOUSEWHEEL, static_cast<WPARAM>(static_cast<intptr_t>(w)), static_cast<LPARAM>(l));
}

// One view layout pane that is a camera view keeps the shot's aspect.
bool SinglePaneCameraView(QilI* scene) {
  if (!Alive(scene->contentWindow)) return false;
  HWND pane = GetWindow(scene->contentWindow, GW_CHILD);
  // A next sibling means the layout has more than one pane, and then no single aspect can rule the
  // window's size.
  if (!pane || GetWindow(pane, GW_HWNDNEXT)) return false;
  char cls[16] = {};
  GetClassName(pane, cls, sizeof cls);
  return std::strcmp(cls, "RadOr") == 0;
}

// The state is 1 from tick 0, turns 0 at tick 3, and becomes -1 at tick 4, when the timer is
// stopped. Ticks 1 and 2 change nothing but still redraw the views.
void OnFlashTick(HWND hwnd, QilI* scene) {
  const int n = scene->flashTicks++;
  if (n == 0) scene->flashState = 1;
  else if (n == 3) scene->flashState = 0;
  else if (n >= 4) {
    KillTimer(hwnd, kFlashTimer);
    scene->flashState = -1;
  }
  UpdateAllViews(scene, 0);
}

void OnTimer(HWND hwnd, QilI* scene, WPARAM id) {
  if (!scene) return;
  switch (id) {
    case kFlashTimer: OnFlashTick(hwnd, scene); break;
    case kPrefetchTimer: PrefetchDemon::Tick(scene); break;
    case kAutoSaveTimer: AutoSaveCheck(scene); break;
    default: break;
  }
}

// Ids 1 to 39999 are actions and those from 40000 up are menu commands; 0 belongs to neither and
// is reported. Notes 1 and 2 bracket the command, so a listener can tell its start from its end.
void OnCommand(HWND hwnd, QilI* scene, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
  if (id >= 40000) RouteMenuCommand(scene, id, code);
  else if (id > 0) DoAction(scene, id, 1);
  else AssertFail("WM_COMMAND with id 0");
  UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
}

// The import is one undo step, accepted on success and cancelled on failure. The mesh caches are
// flushed and the views redrawn in both cases.
void OnImportMesh(QilI* scene, const char* path) {
  scene->Begin(QM_BEGIN_TAG);
  int mesh = -1;
  if (ImportMeshFile(scene, path, &mesh, 0)) {
    scene->Accept("Mesh Import");
  } else {
    MessageBox(scene->mainWindow, "Couldn't import the mesh", kCaption, 48);
    scene->Cancel();
  }
  FlushMeshGLCaches();
  UpdateAllViews(scene, 0);
}

void OnAskLanguage(HWND hwnd) {
  Str before, after;
  TheWFPrefs->GetString(&before, kPrefTtLanguage);
  const int flagBefore = TheWFPrefs->GetInt(kPrefTtMenus);
  DialogBoxParam(AppInstance, kIddAskLanguage, hwnd, LanguageDlgProc, 0);
  TheWFPrefs->GetString(&after, kPrefTtLanguage);
  const int flagAfter = TheWFPrefs->GetInt(kPrefTtMenus);
  // A changed flag counts only if a language is set: with an empty language before and after,
  // switching the flag alone asks nothing.
  const bool changed = !(before == after.Text()) || (!after.IsEmpty() && flagAfter != flagBefore);
  if (!changed) return;
  if (MessageBox(hwnd,
                 "Language change will not take effect until the next time Quillmere starts. "
                 "Exit Quillmere now?",
                 kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
    PostQuitMessage(0);
}

void OnListenerStatus(QilI* scene) {
  if (!Alive(scene->supportBar)) return;
  SetParluneHighlight(scene->supportBar, CountActiveListenerClients());
}

// The private messages 3858 to 3878; false for a number not handled here.
bool OnPrivate(HWND hwnd, QilI* scene, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // These cases are reached even when the window has no scene; the ones in the second switch rely
  // on the test between the two.
  switch (msg) {
    case WMU_ASSERT: ReportWorkerAssert(reinterpret_cast<const char*>(lParam)); return true;
    case WMU_RELEASEFOCUS: SetFocus(nullptr); return true;
    case WMU_MESSAGEBOX:
      MessageBox(hwnd, reinterpret_cast<const char*>(lParam), kCaption, MB_TASKMODAL | MB_ICONEXCLAMATION);
      return true;
    case WMU_RUNSCRIPT: RequestScriptFile(scene, reinterpret_cast<const char*>(lParam)); return true;
    case WMU_UPDATETITLE: UpdateTitle(scene); return true;
    case WMU_ASKLANGUAGE: OnAskLanguage(hwnd); return true;
    case WMU_BUILDPOPUP: {
      // The menu is brought up to date before its handle is returned, so the sender gets it ready
      // to show.
      HMENU menu = GetMenu(hwnd);
      OnInitMenu(scene, menu);
      *result = reinterpret_cast<LRESULT>(menu);
      return true;
    }
    case WMU_OPENDOCUMENT:
      OpenHelpLink(reinterpret_cast<const char*>(lParam), 0);
      // The sender gives up the string with the message: it must come from malloc, and the sender
      // must not free it as well.
      std::free(reinterpret_cast<char*>(lParam));
      return true;
    default: break;
  }
  // Without a scene, a message in the private range is reported as handled with result 0, which
  // keeps null from the cases below.
  if (!scene) return msg >= WMU_LISTENERCOMMAND && msg <= WMU_OPENDOCUMENT;
  switch (msg) {
    case WMU_LISTENERCOMMAND:
      *result = ListenerMainCommand(scene, reinterpret_cast<ListenerClient*>(lParam), static_cast<int>(wParam));
      return true;
    case WMU_LISTENERHOLD:
      ListenerLockLoop(scene, reinterpret_cast<ListenerClient*>(lParam));
      return true;
    case WMU_LISTENERSTATUS: OnListenerStatus(scene); return true;
    case WMU_LISTENERSOLVE:
      RunSolveDialog(scene, static_cast<int>(wParam), static_cast<int>(lParam));
      return true;
    case WMU_IMPORTMESH: OnImportMesh(scene, reinterpret_cast<const char*>(lParam)); return true;
    case WMU_SAVEVIEWSTATE: SaveInterfaceState(scene); return true;
    case WMU_LOADVIEWSTATE: LoadInterfaceState(scene, 1); return true;
    case WMU_CHANGEROOM:
      if (gHooks.changeRoom) gHooks.changeRoom(scene, static_cast<int>(wParam), 0);
      return true;
    case WMU_UPDATEALLVIEWS: UpdateAllViews(scene, 0); return true;
    case WMU_ASKBRANCHINGUNDO:
      if (gHooks.askBranchingUndo) gHooks.askBranchingUndo(scene);
      return true;
    default: return false;
  }
}

// The click comes relative to the tab bar, while menus are placed in screen coordinates. A hook,
// if installed, replaces the built-in menu entirely.
void OnRoomTabMenu(QilI* scene, WPARAM wParam) {
  if (!Alive(scene->roomTabBar)) return;
  POINT p{SignedLow(wParam), SignedHigh(wParam)};
  ClientToScreen(scene->roomTabBar, &p);
  if (gHooks.roomTabMenu) return gHooks.roomTabMenu(scene, p);
  // The room commands reach the main window, whose dispatcher hands them to
  // a room manager with the tab that was right-clicked.
  HMENU menu = scene->rightClickMenus ? GetSubMenu(scene->rightClickMenus, kPopupTopTabber) : nullptr;
  if (menu) TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, scene->mainWindow, nullptr);
}

}  // namespace

void InstallMainWindowHooks(const MainWindowHooks& hooks) { gHooks = hooks; }

// Limits one message to a single notch either way: a delta of 360 gives 120, or -120 when
// reversed. Smaller deltas keep their size.
int ForwardedWheelDelta(WPARAM wParam, bool reversed) {
  const int delta = std::clamp<int>(SignedHigh(wParam), -120, 120);
  return reversed ? -delta : delta;
}

// Keeps the proposed width and moves only the bottom edge, so that the content area gets the
// shot's aspect. The height of all that surrounds the content is measured and added back
// unchanged.
void ConstrainToShotAspect(QilI* scene, RECT* p) {
  const int w = p->right - p->left, h = p->bottom - p->top;
  RECT a = *p;
  AdjustWindowRect(&a, WS_OVERLAPPEDWINDOW, TRUE);
  // AdjustWindowRect grows a client rectangle to its outer one, but p is already the outer one, so
  // the growth is subtracted instead. With w = 1000 and an adjusted width of 1016, the client is
  // 2000 - 1016 = 984 wide.
  RECT q{0, 0, 2 * w - (a.right - a.left), 2 * h - (a.bottom - a.top)};
  // q goes in as the client rectangle and is read afterwards as the content's place in it.
  LayoutMainWindow(scene, &q);
  q.top += 6;
  const int contentWidth = q.right - q.left;
  const double aspect = scene->GetShotAspect(scene->activeShot);
  // Written this way round so that a NaN aspect is turned away along with zero and negative ones,
  // before the division.
  if (!(aspect > 0)) return;
  // With content 960 wide and 560 high in a window 700 high, the surroundings take 140. An aspect
  // of 1.6 asks for a content height of 600, so the new height is 740.
  p->bottom = p->top + static_cast<int>(std::lround(contentWidth / aspect)) + (h - (q.bottom - q.top));
}

void ExpandToFit(QilI* scene) {
  if (!scene || !Alive(scene->mainWindow)) return;
  RECT r{};
  GetWindowRect(scene->mainWindow, &r);
  MoveWindow(scene->mainWindow, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  // A move onto the same frame need not resize the window: lay it out here.
  LayoutMainWindow(scene, nullptr);
  // Looked up after the layout, so the zoom works on the views as they are now placed.
  Tab<CamViewRef> views;
  FindCamViews(scene, &views);
  for (int i = 0; i < views.Count(); ++i)
    if (TheActionServices.zoomCamViewOfWindow) TheActionServices.zoomCamViewOfWindow(scene, views[i].window, 0);
}

// The order of the tests matters. WM_CREATE has to be handled above the null-scene test, because
// it is the message that stores the scene; cases below that test may use scene freely.
LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  QilI* scene = SceneOf(hwnd);
  LRESULT result = 0;
  if (msg >= WMU_LISTENERCOMMAND && msg <= WMU_OPENDOCUMENT && OnPrivate(hwnd, scene, msg, wParam, lParam, &result))
    return result;
  switch (msg) {
    case WM_CREATE: OnCreate(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam)); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_CLOSE: OnClose(hwnd, scene); return 0;
    case WM_PAINT: {
      // The BeginPaint and EndPaint pair marks the window as painted; without it WM_PAINT would
      // keep coming. Nothing is drawn here, since the background is filled on WM_ERASEBKGND.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 1;
    }
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(kUIBackground));
      return 1;
    }
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kUIText)));
      // The text background and the returned brush use the same preference colour, so the text
      // does not stand in a box of another shade.
      SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kUIBackground)));
      return reinterpret_cast<LRESULT>(GetPrefBrush(kUIBackground));
    case WM_TIMER: OnTimer(hwnd, scene, wParam); return 0;
    case WM_ENDSESSION:
      OnEndSession(scene, hwnd);
      // The system would end the process after its question; here the end
      // of the session ends the run as a close would, so the preferences
      // are still saved.
      if (wParam && IsWindow(hwnd)) DestroyWindow(hwnd);
      return 0;
    // The wParam is a plain path string here, not an HDROP, and OnDropFiles frees it.
    case WM_DROPFILES: OnDropFiles(hwnd, scene, reinterpret_cast<char*>(wParam)); return 0;
    case WM_MOUSEWHEEL: OnWheel(wParam, lParam); return 0;
    default: break;
  }
  if (!scene) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_MOVE: UIEventNotes::Post(0, hwnd, 7); return 0;
    case WM_SIZE: OnSize(hwnd, scene, wParam); return 0;
    case WM_ENABLE: OnEnable(scene, static_cast<BOOL>(wParam)); return 0;
    case kMinimiseNotice: OnMinimiseNotice(scene, hwnd, wParam); return 0;
    case WM_COMMAND: OnCommand(hwnd, scene, wParam); return 0;
    case WM_INITMENU: OnInitMenu(scene, reinterpret_cast<HMENU>(wParam)); return 0;
    case WM_SIZING:
      if (wParam != WMSZ_BOTTOMRIGHT_ || !SinglePaneCameraView(scene)) return 0;
      {
        RECT* proposed = reinterpret_cast<RECT*>(lParam);
        const RECT before = *proposed;
        ConstrainToShotAspect(scene, proposed);
        // Returns 1 only if the rectangle really changed, which tells the sender to use the
        // altered one.
        return std::memcmp(&before, proposed, sizeof before) != 0 ? 1 : 0;
      }
    case WMU_PLAYSTEP: return PlaybackStep(scene, wParam, lParam);
    case WMU_ROOMTABCLICK:
      if (gHooks.changeRoom) gHooks.changeRoom(scene, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WMU_ROOMTABMENU: OnRoomTabMenu(scene, wParam); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
