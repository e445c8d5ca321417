// The Window, Script and Help menus' commands, and the File menu's batch
// and file-information commands.
#include <strings.h>

#include <cstring>

#include "app/appentry.h"
#include "app/batcher.h"
#include "app/fonehome.h"
#include "prefs/prefids.h"
#include "ui/help.h"
#include "app/menu_pvt.h"
#include "app/sceneinfo.h"
#include "app/termswindow.h"
#include "camview/camview.h"
#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "graph/editor/gredit.h"
#include "persp/perspect.h"
#include "panels/lenspanel.h"
#include "panels/lockctl.h"
#include "panels/pathfilter.h"
#include "panels/spinalpanel.h"
#include "panels/roomgr.h"
#include "panels/scriptbarmgr.h"
#include "panels/texpanel.h"
#include "panels/vtxcachedlg.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "script/listenersnoop.h"
#include "script/scripthooks.h"
#include "script/tmscatalog.h"
#include "script/tmsdrive.h"
#include "roto/dialogs/grnscrn.h"
#include "tools/axisctl.h"
#include "ui/carrier.h"
#include "ui/filedlg.h"
#include "ui/mousefilter.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toptabber.h"
#include "ui/viewrefresh.h"

namespace {

// Each menu choice lands in a small handler that takes the scene and an int, and the table at the
// end ties command ids to those handlers. Related handlers share a helper: Panel for the panels,
// FloatMode for the floating modes, Document for the manuals. Choices that would disturb playback
// stop it and do nothing more, so the user has to choose again. Update and web page commands work
// on the one shared TheUpdateInfo, and the assistant remembers its last start in gParluneStarted.
constexpr double kParluneRepeatSeconds = 4;

// These numbers must stay apart from the assistant's helper range 40530..40535: MenuCommandRuns
// answers true for that range before it looks for a handler, so an id placed there would be
// enabled even without a row in the table. IDM_LAUNCH_PARLUNE, 40526, lies just below it.
enum : int {
  IDM_WINDOW_TRACKER = 40026,
  IDM_WINDOW_SLIST = 40027,
  IDM_WINDOW_LENS = 40029,
  IDM_WINDOW_SOLVER = 40030,
  IDM_WINDOW_XYZ = 40031,
  IDM_WINDOW_FLOAT = 40033,
  IDM_WINDOW_LITE = 40067,
  IDM_WINDOW_FEATURE = 40070,
  IDM_WINDOW_ROTO = 40075,
  IDM_WINDOW_SUMM = 40079,
  IDM_HELP_HELPPDF = 40151,
  IDM_HELP_READMSG = 40152,
  IDM_HELP_FEATURES = 40153,
  IDM_HELP_CHECKNOW = 40154,
  IDM_HELP_INSTALL = 40155,
  IDM_HELP_TAMSELPDF = 40157,
  IDM_HELP_SUPPORT = 40158,
  IDM_HELP_WEBSITE = 40161,
  IDM_HELP_TUTORIAL = 40162,
  IDM_WINDOW_FLEX = 40215,
  IDM_WINDOW_FLOATCAM = 40231,
  IDM_WINDOW_CLICKON = 40240,
  IDM_LAUNCH_SOFTLOCK = 40243,
  IDM_LAUNCH_SPINAL = 40245,
  IDM_LAUNCH_GREDIT = 40268,
  IDM_WINDOW_SHOWTBAR = 40293,
  IDM_SCRIPT_USERSCR = 40318,
  IDM_SCRIPT_SYSSCR = 40319,
  IDM_WINDOW_NOPAN = 40327,
  IDM_WINDOW_FLTMANY = 40328,
  IDM_SCRIPT_MANAGER = 40337,
  IDM_LAUNCH_TEXTURE = 40348,
  IDM_LAUNCH_PERSP = 40376,
  IDM_LAUNCH_FILTERING = 40431,
  IDM_WINDOW_PHASE = 40480,
  IDM_HELP_PHASEPDF = 40494,
  IDM_SCRIPT_RUNPYTHON = 40501,
  IDM_HELP_LICENSE = 40516,
  IDM_WINDOW_PLANAR = 40518,
  IDM_WINDOW_PLANAR2ND = 40521,
  IDM_HELP_PLANARPDF = 40522,
  IDM_HELP_PYTHONPDF = 40523,
  IDM_HELP_CHANGESPDF = 40524,
  IDM_HELP_PARLUNEPDF = 40525,
  IDM_LAUNCH_PARLUNE = 40526,
  IDM_WINDOW_JEOTRACK = 40547,
  IDM_WINDOW_HIERVIEW = 40554,
  IDM_HELP_GEOHPDF = 40563,
  IDM_HELP_CAMCALIB = 40606,
  IDM_LAUNCH_AXISCTL = 40611,
  IDM_LAUNCH_ADVLENS = 40615,
  IDM_LAUNCH_GRNSCRN = 40741,
  IDM_HELP_ANAGUIDEPDF = 40747,
  IDM_LAUNCH_VTXCACHE = 40751,
  IDM_HELP_VIEWLOGS = 40805,
};

// ---- Window: panels ----

void Panel(QilI* scene, int index) {
  // The panel changes first and the tabs are updated after it, so the tabs are refreshed against
  // the panel now shown and not the one before.
  CarrierShowPanel(scene, index);
  UpdateRoomTabs(scene);
}
// The number is the panel's index, which these one-line handlers exist to supply. Index 1 has no
// command here, while 10 and 15 go through PanelWithRoom.
void PanelTracker(QilI* s, int) { Panel(s, 0); }
void PanelCoords(QilI* s, int) { Panel(s, 2); }
void PanelLens(QilI* s, int) { Panel(s, 3); }
void PanelSolver(QilI* s, int) { Panel(s, 4); }
void Panel3D(QilI* s, int) { Panel(s, 5); }
void PanelLights(QilI* s, int) { Panel(s, 6); }
void PanelFeature(QilI* s, int) { Panel(s, 7); }
void PanelRoto(QilI* s, int) { Panel(s, 8); }
void PanelSummary(QilI* s, int) { Panel(s, 9); }
void PanelPhase(QilI* s, int) { Panel(s, 11); }
void PanelPlanar(QilI* s, int) { Panel(s, 12); }
void PanelPlanar2(QilI* s, int) { Panel(s, 13); }
void PanelGeoH(QilI* s, int) { Panel(s, 14); }

// Flexes and Hierarchy have no room of their own in the factory set.
void PanelWithRoom(QilI* scene, const char* room, int index, const char* missing) {
  // The room is looked up by name, and a negative result means there is none. The user then gets
  // the advice in `missing` and the current panel stays as it was, because the return comes before
  // Panel.
  RoomMgr rooms(scene, -1);
  if (rooms.FindRoom(room) < 0) {
    MessageBox(scene->mainWindow, missing, "Quillmere", MB_OK | MB_ICONINFORMATION);
    return;
  }
  Panel(scene, index);
}
void PanelFlex(QilI* s, int) {
  // The name searched for and the name in the message have to agree, or a user who follows the
  // advice would be refused again.
  PanelWithRoom(s, "Flex", 10, "Add a room named Flex to enable this. Right-click in the room area at top.");
}
void PanelHierarchy(QilI* s, int) {
  PanelWithRoom(s, "Hierarchy", 15, "Add a room named Hierarchy to enable this.Right-click in the room area at top.");
}

// Mode 1 comes from FloatOne and mode 2 from FloatMany. While the scene plays, the choice only
// stops playback and the mode is left alone; a second choice then sets it.
void FloatMode(QilI* scene, int mode) {
  if (scene->playState == 1) {
    StopPlayback(scene);
    return;
  }
  CarrierSetFloatMode(scene, mode);
  UpdateAllViews(scene, 0);
}
void FloatOne(QilI* s, int) { FloatMode(s, 1); }
void FloatMany(QilI* s, int) { FloatMode(s, 2); }
// Unlike the floating modes, this closes the panel even while the scene plays.
void NoPanel(QilI* s, int) { CarrierClosePanel(s); }

// ---- Window: tool panels and floating views ----

void SoftLock(QilI* s, int) {
  // The event is sent before the toggle and without looking at the window's state, so a choice
  // that closes the window sends it too. The other toggled panels below follow the same order.
  MenuEvent("LaunchSoftLock");
  ToggleLockControlsWindow(s);
}
void Filtering(QilI* s, int) {
  MenuEvent("LaunchFiltering");
  TogglePathFilterWindow(s);
}
void AdvancedLens(QilI* s, int) {
  MenuEvent("LaunchAdvancedLens");
  ToggleAdvLensPanel(s);
}
void TexturePanel(QilI* s, int) {
  MenuEvent("LaunchTextureEditor");
  ToggleTexturePanel(s);
}
void VertexCache(QilI* s, int) {
  MenuEvent("LaunchVertexCache");
  ToggleVertexCacheDialog(s);
}
void ScreenKeying(QilI* s, int) {
  MenuEvent("GreenScreen");
  // This opens and does not toggle, so choosing the command again calls the open function again.
  OpenGreenScreenDialog(s);
}
void Spinal(QilI* s, int) {
  MenuEvent("LaunchSpinal");
  ToggleSpinalPanel(s);
}
void AxisControl(QilI* s, int) {
  MenuEvent("LaunchAxisControl");
  OpenConstrainedPointsView(s);
}
void GraphEditor(QilI* s, int) {
  MenuEvent("LaunchGraphEditor");
  LaunchFloatingGredit(s);
}
void Perspective(QilI* s, int) {
  MenuEvent("LaunchPerspective");
  OpenFloatingPerspective(s);
}

// Playback is handled as in FloatMode: the first choice during play only stops it, and no view
// opens until the command is chosen again.
void FloatingCamera(QilI* scene, int) {
  if (scene->playState == 1) {
    StopPlayback(scene);
    return;
  }
  OpenCameraView(scene);
  UpdateAllViews(scene, 0);
}
// A set scene->timeBar stands for "shown", so the call passes 0 to hide the bar and 1 to show it.
void TimeBarShown(QilI* scene, int) { ShowTimeBar(scene, scene->timeBar ? 0 : 1); }
// Flips one global for the whole program; no scene is touched and nothing is redrawn.
void ClickOnClickOff(QilI*, int) { StickyButtonsEnabled = !StickyButtonsEnabled; }

// The assistant starts at most once in four seconds: a second choice soon
// after the first is taken as the same one.
double gParluneStarted = -1e9;
void Parlune(QilI* scene, int) {
  // The time comes through a replaceable function pointer, so the repeat rule can be driven by
  // another clock.
  const double now = ParluneClockSeconds();
  // With a start at 100.0, a choice at 103.9 is dropped and one at 104.0 goes through. A dropped
  // choice does not move gParluneStarted, so the wait runs from the last accepted choice. The
  // initial -1e9 lets the first choice pass.
  if (now - gParluneStarted < kParluneRepeatSeconds) return;
  MenuEvent("LaunchParlune");
  // Set for both outcomes below, so bringing back a linked assistant's window also starts the
  // four-second wait.
  gParluneStarted = now;
  // A linked assistant is there already, perhaps closed to the dock (its
  // close box only minimises it while linked): its window comes back
  // rather than a second assistant starting.
  if (CountActiveListenerClients() == 0)
    LaunchParlune(scene, -1);
  else
    ListenerShowParlune();
}

// ---- Script ----

void UserScripts(QilI* scene, int) { OpenScriptFolder(scene, 1); }
// The second argument picks the folder: 0 here, 1 for the user's scripts, and 3 for the logs in
// ViewLogs.
void SystemScripts(QilI* scene, int) { OpenScriptFolder(scene, 0); }
void RunScript(QilI* scene, int) {
  Str path;
  const MenuServices& s = TheMenuServices();
  // The tests run left to right, so a chooser that was not installed is never called. A cancelled
  // dialog and an empty path end the command just as quietly, before the event is sent.
  if (!s.chooseFile || !s.chooseFile(scene, "Select Script to Run", "Any Script", "", &path) || path.IsEmpty()) return;
  MenuEvent("RunScriptDirect");
  RunScriptFile(scene, path.Text());
  // The views are redrawn afterwards because a script may have changed the scene.
  UpdateAllViews(scene, 0);
}
void ScriptBarManager(QilI* s, int) {
  MenuEvent("ScriptBarManager");
  CreateScriptToolbarManager(s, s->mainWindow);
}

// ---- Help ----

void Document(const char* event, int index) {
  // The index selects the document. The handlers below use 0 to 10 except 3, which License opens
  // itself because it needs a fallback.
  MenuEvent(event);
  OpenHelpDocument(index);
}
void UserManual(QilI*, int) { Document("OpenUserManual", 0); }
void PlanarManual(QilI*, int) { Document("OpenPlanarTrackingManual", 4); }
void GeoHManual(QilI*, int) { Document("OpenGeometricHierarchyManual", 8); }
void AnamorphicManual(QilI*, int) { Document("OpenAnamorphicsManual", 10); }
void CalibrationManual(QilI*, int) { Document("OpenCameraCalibrationManual", 9); }
void PhaseManual(QilI*, int) { Document("OpenPhaseManual", 2); }
void ParluneManual(QilI*, int) { Document("OpenParluneManual", 7); }
void TamselManual(QilI*, int) { Document("OpenTamselManual", 1); }
void PythonManual(QilI*, int) { Document("OpenPythonManual", 5); }
void ChangeList(QilI*, int) { Document("OpenChangeList", 6); }
// Where no program opens the agreement, its text shows in our own window.
constexpr int kLicenseDocument = 3;  // "Product License Agreement.rtf"
void License(QilI*, int) {
  MenuEvent("OpenLicense");
  Str path;
  HelpDocumentPath(kLicenseDocument, &path);
  // Each step runs only if the one before it failed: first the outside program, then our own
  // window, and last the message that the file could not be opened.
  if (!OpenHelpLink(path.Text(), 0) && !ShowTermsWindow(path.Text())) SayNotOpened(path.Text());
}

void Messages(QilI* scene, int) {
  MenuEvent("ReadMessages");
  ReadMessages(&TheUpdateInfo, scene->supportBar);
}
void Suggestions(QilI*, int) { SuggestFeatures(&TheUpdateInfo); }
// The logs are reached through the script folder opener, with folder number 3.
void ViewLogs(QilI* scene, int) { OpenScriptFolder(scene, 3); }
// The number selects the page to open: 2 here, 5 for the tutorials and 4 for the web site.
void Support(QilI*, int) { OpenWebPage(&TheUpdateInfo, 2); }
void Tutorials(QilI*, int) { OpenWebPage(&TheUpdateInfo, 5); }
void WebSite(QilI*, int) { OpenWebPage(&TheUpdateInfo, 4); }

void CheckNow(QilI* scene, int) {
  const char* text;
  // The returned status picks the message. The default case takes every value other than 0, 1 and
  // 2, so `text` is set on all paths before the message box uses it.
  switch (CheckMessagesTimestamp(&TheUpdateInfo, scene->supportBar, 1)) {
    case 0:
      text = "You are using the latest build of Quillmere. Earlier builds stay available in the downloads area of "
             "the Kestrune support site.";
      break;
    case 1: text = "Downloading latest build."; break;
    case 2: text = "You are ready to install the new build."; break;
    default:
      text = "The update status could not be determined. Please check the downloads area of the Kestrune support "
             "site.";
      break;
  }
  MessageBox(scene->mainWindow, text, "Quillmere Update", MB_OK | MB_ICONINFORMATION);
}

// The steps run from the cheapest refusal to the final act, and a refusal at any of them leaves
// the program running.
void Install(QilI* scene, int) {
  if (scene->playState == 1) {
    StopPlayback(scene);
    return;
  }
  // InstallUpdated is called twice: with 0 here as a gate, before the user is asked anything, and
  // with 1 below once everything is agreed. A false result here ends the command at once.
  if (!InstallUpdated(&TheUpdateInfo, 0)) return;
  // The unsaved scene is dealt with before the install question, since a successful install ends
  // the program. Cancelling the save cancels the install.
  if (!AskSaveScene(scene)) return;
  if (MessageBox(scene->mainWindow, "Ready to install new version?", "QuillmereUpdate", MB_OKCANCEL | MB_ICONQUESTION) !=
      IDOK)
    return;
  MenuEvent("InstallNewVersionFromMenu");
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  // Stores 1 when the main window is maximized and 0 otherwise, including when there is no window.
  // This has to happen before the quit below, while the window can still be asked.
  TheWFPrefs->SetInt(scene->mainWindow && IsZoomed(scene->mainWindow) ? 1 : 0, kPrefStartFullScreen);
  TheWFPStore->Accept("Open full-screen");
  // The program quits only if the install call succeeds. PostQuitMessage just queues the quit, so
  // this handler still returns normally to the message loop.
  if (InstallUpdated(&TheUpdateInfo, 1)) PostQuitMessage(0);
}

}  // namespace

// Ticks times seconds per tick gives seconds. A monotonic source keeps the four-second rule
// unaffected by changes to the system clock.
double (*ParluneClockSeconds)() = [] { return MonotonicTicks() * SecondsPerTick(); };

// The row with id 0 and a null handler marks the end and must stay last; rows added after it would
// not be found by a search that stops there.
const MenuHandlerRow kServiceMenuHandlers[] = {
    {IDM_WINDOW_TRACKER, PanelTracker},
    {IDM_WINDOW_SLIST, PanelCoords},
    {IDM_WINDOW_LENS, PanelLens},
    {IDM_WINDOW_SOLVER, PanelSolver},
    {IDM_WINDOW_XYZ, Panel3D},
    {IDM_WINDOW_LITE, PanelLights},
    {IDM_WINDOW_FEATURE, PanelFeature},
    {IDM_WINDOW_ROTO, PanelRoto},
    {IDM_WINDOW_SUMM, PanelSummary},
    {IDM_WINDOW_PHASE, PanelPhase},
    {IDM_WINDOW_PLANAR, PanelPlanar},
    {IDM_WINDOW_PLANAR2ND, PanelPlanar2},
    {IDM_WINDOW_JEOTRACK, PanelGeoH},
    {IDM_WINDOW_FLEX, PanelFlex},
    {IDM_WINDOW_HIERVIEW, PanelHierarchy},
    {IDM_WINDOW_FLOAT, FloatOne},
    {IDM_WINDOW_FLTMANY, FloatMany},
    {IDM_WINDOW_NOPAN, NoPanel},
    {IDM_LAUNCH_SOFTLOCK, SoftLock},
    {IDM_LAUNCH_FILTERING, Filtering},
    {IDM_LAUNCH_ADVLENS, AdvancedLens},
    {IDM_LAUNCH_TEXTURE, TexturePanel},
    {IDM_LAUNCH_VTXCACHE, VertexCache},
    {IDM_LAUNCH_GRNSCRN, ScreenKeying},
    {IDM_LAUNCH_SPINAL, Spinal},
    {IDM_WINDOW_FLOATCAM, FloatingCamera},
    {IDM_LAUNCH_AXISCTL, AxisControl},
    {IDM_LAUNCH_GREDIT, GraphEditor},
    {IDM_LAUNCH_PERSP, Perspective},
    {IDM_WINDOW_SHOWTBAR, TimeBarShown},
    {IDM_WINDOW_CLICKON, ClickOnClickOff},
    {IDM_LAUNCH_PARLUNE, Parlune},
    {IDM_SCRIPT_USERSCR, UserScripts},
    {IDM_SCRIPT_SYSSCR, SystemScripts},
    {IDM_SCRIPT_RUNPYTHON, RunScript},
    {IDM_SCRIPT_MANAGER, ScriptBarManager},
    {IDM_HELP_HELPPDF, UserManual},
    {IDM_HELP_PLANARPDF, PlanarManual},
    {IDM_HELP_GEOHPDF, GeoHManual},
    {IDM_HELP_ANAGUIDEPDF, AnamorphicManual},
    {IDM_HELP_CAMCALIB, CalibrationManual},
    {IDM_HELP_PHASEPDF, PhaseManual},
    {IDM_HELP_PARLUNEPDF, ParluneManual},
    {IDM_HELP_TAMSELPDF, TamselManual},
    {IDM_HELP_PYTHONPDF, PythonManual},
    {IDM_HELP_CHANGESPDF, ChangeList},
    {IDM_HELP_LICENSE, License},
    {IDM_HELP_READMSG, Messages},
    {IDM_HELP_FEATURES, Suggestions},
    {IDM_HELP_VIEWLOGS, ViewLogs},
    {IDM_HELP_SUPPORT, Support},
    {IDM_HELP_TUTORIAL, Tutorials},
    {IDM_HELP_WEBSITE, WebSite},
    {IDM_HELP_CHECKNOW, CheckNow},
    {IDM_HELP_INSTALL, Install},
    {0, nullptr},
};
