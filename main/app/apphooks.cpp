// Small message hooks of the start-up code: the key hook of SendMessage, the
// mouse remapping of the views, the menus' command relay, the main title;
// and the hooks through which the lower libraries reach the ones above.
#include "app/appentry.h"
#include "app/batcher.h"
#include "app/fonehome.h"
#include "app/menu_pvt.h"
#include "app/menureach.h"
#include "prefs/prefids.h"
#include "ui/panels/viewport.h"
#include "app/undomenu.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/assertreport.h"
#include "app/fatallog.h"
#include "app/shotservices.h"
#include "app/scenehooks.h"
#include "core/base/alloc.h"
#include "core/base/crashtrail.h"
#include "core/dlgstr.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "core/usagerecord.h"
#include "core/base/version.h"
#include "image/imgbuffer.h"
#include "image/colormapmgr.h"
#include "image/fetchspec.h"
#include "image/framecache.h"
#include "image/qtmovieout.h"
#include "image/saveseq.h"
#include "image/saveseqshot.h"
#include "lens/calimapcache.h"
#include "lens/correctedrect.h"
#include "lens/pointbelongs.h"
#include "scene/lens/advlens.h"
#include "mesh/creation.h"
#include "mesh/meshautolink.h"
#include "mesh/meshcustom.h"
#include "mesh/meshray.h"
#include "mesh/meshlinks.h"
#include "mesh/data/meshsel.h"
#include "camview/meshoverlay.h"
#include "geoh/access/geohfields.h"
#include "mesh/data/meshrow.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "mesh/texextract.h"
#include "camview/camlasso.h"
#include "camview/camlayers.h"
#include "duzeruzur/uvmapwrite.h"
#include "duzeruzur/vtxcache.h"
#include "geoh/geohchannels.h"
#include "geoh/geohdrawgl.h"
#include "geoh/geohrig.h"
#include "geoh/jeotrack.h"
#include "geoh/jeoreplace.h"
#include "geoh/geohweightmap.h"
#include "graph/chanobject.h"
#include "interchange/abccache.h"
#include "interchange/abcwriter.h"
#include "interchange/filmbox.h"
#include "interchange/filmimp.h"
#include "mesh/meshvtxdel.h"
#include "panels/duzeruzurcmd.h"
#include "panels/workerprogress.h"
#include "panels/texpanel.h"
#include "panels/vtxcachedlg.h"
#include "panels/crankui.h"
#include "panels/crashreport.h"
#include "panels/finalizedlg.h"
#include "panels/holdtoolui.h"
#include "panels/moviesettings.h"
#include "panels/solview.h"
#include "panels/preffont.h"
#include "panels/advlensmembers.h"
#include "panels/advlenspanel.h"
#include "panels/lenspanel.h"
#include "panels/coordpanel.h"
#include "panels/coordpick.h"
#include "panels/lightpanel.h"
#include "panels/summpan.h"
#include "panels/rotomember.h"
#include "script/rotopick.h"
#include "panels/rotopan.h"
#include "panels/flexmouse.h"
#include "panels/flexpan.h"
#include "panels/xyzpanel.h"
#include "panels/phasepanel.h"
#include "panels/phaseview.h"
#include "panels/solvepan.h"
#include "panels/solvetables.h"
#include "panels/spinal.h"
#include "panels/spinalpanel.h"
#include "phase/autoplacecmd.h"
#include "phase/interface/applytransform.h"
#include "phase/interface/phase.h"
#include "ui/panels/playback.h"
#include "panels/quadview.h"
#include "panels/stillsettings.h"
#include "image/exr.h"
#include "image/jpeg.h"
#include "panels/prefsapply.h"
#include "panels/roomgr.h"
#include "persp/blipmask.h"
#include "persp/burn/burnin.h"
#include "persp/panels/perttip.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "app/perspshotimage.h"
#include "app/perspwiring.h"
#include "persp/perspsample.h"
#include "persp/pertexture.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prefs/prefsdata.h"
#include "prefs/upgrade.h"
#include "prefs/dialogs/wfpmgr.h"
#include "prefs/wfprefs.h"
#include "prefs/dialogs/wfproject.h"
#include "prep/frameprep.h"
#include "prep/window/prepsetmgr.h"
#include "prep/prepshot.h"
#include "prep/window/prepui.h"
#include "roto/blipkey.h"
#include "roto/greenkey.h"
#include "roto/greenmatte.h"
#include "roto/dialogs/grnscrn.h"
#include "roto/access/rotoaccess.h"
#include "roto/rotolayer.h"
#include "roto/rotomatte.h"
#include "roto/rotooverlay.h"
#include "tracker/blipdisplay.h"
#include "tracker/blipmax.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/dialogs/shotdlg.h"
#include "scene/shots/shotimages.h"
#include "scene/stabilizer.h"
#include "camview/camgroup.h"
#include "camview/camview.h"
#include "camview/camviewmeshes.h"
#include "camview/meshhit.h"
#include "camview/solidmesh.h"
#include "camview/camhooks.h"
#include "camview/contour.h"
#include "geoh/contourtopo.h"
#include "camview/camdisplays.h"
#include "camview/camroto.h"
#include "mesh/data/gmcache.h"
#include "camview/camlasso.h"
#include "camview/camlayers.h"
#include "panels/crankui.h"
#include "script/sceneinterchange.h"
#include "script/scripthooks.h"
#include "app/scripttools.h"
#include "script/updaterlog.h"
#include "scene/dialogs/namedlg.h"
#include "solver/posttextures.h"
#include "solver/solvereport.h"
#include "tracker/hierdrop.h"
#include "tracker/hierview.h"
#include "tools/axisctl.h"
#include "tracker/panels/vidudawnd.h"
#include "planar/planartrack.h"
#include "panels/planaroverlay.h"
#include "panels/planaroptions.h"
#include "panels/planarpanel.h"
#include "panels/geohpanel.h"
#include "ui/selectionnotes.h"
#include "tracker/trackeredit.h"
#include "tracker/trackframe.h"
#include "tracker/predict.h"
#include "tracker/tracktrackers.h"
#include "ui/actions.h"
#include "ui/menuinit.h"
#include "ui/analytics.h"
#include "ui/carrier.h"
#include "ui/keymgr.h"
#include "ui/keymgrdlg.h"
#include "ui/panels/lister.h"
#include "ui/timescrub.h"
#include "ui/panels/notedlg.h"
#include "ui/panels/oglmovabletexts.h"
#include "scene/shots/shotopen.h"
#include "scene/shots/shottiming.h"
#include "ui/shortcut.h"
#include "tracker/panels/featpan.h"
#include "tracker/panels/cleanupdlg.h"
#include "tracker/panels/coaclosedlg.h"
#include "tracker/panels/coalescedlg.h"
#include "tracker/panels/fruitdlg.h"
#include "tracker/fruitful.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toolbar.h"
#include "ui/viewrefresh.h"
#include "script/sceneservices.h"
#include "ui/mousefilter.h"
#include "ui/menuroute.h"
#include "ui/panels/toptabber.h"
#include "ui/vucache.h"
#include "ui/winlayout.h"
#include "ui/panels/winproc.h"
#include "panels/duzeruzurpan.h"
#include "panels/stereopan.h"
#include "phase/phduzeruzur.h"
#include "interchange/objfilter.h"
#include "panels/saveseqdlg.h"
#include "script/dialoggraphics.h"
#include "app/listenerui.h"
#include "script/listenersnoop.h"
#include "ml/trainingupload.h"
#include "ui/panels/translate.h"
#include "script/aprilthing.h"
#include "script/text/shownname.h"
#include "script/trainingdata.h"


namespace {

// A spline's roto layer as the blip assignment's mask.
BlipMask RotoBlipMask(QilI* scene, int spline, int frame) {
  // The mask answers for this spline at this one frame, since the layer is made for both. A null
  // layer gives an empty mask, so a caller has to test the mask before calling it.
  std::shared_ptr<scene::IRotoLayer> layer = MakeRotoLayer(scene, spline, frame);
  if (!layer) return nullptr;
  // The lambda holds its own shared reference to the layer, which keeps the layer alive as long as
  // any copy of the mask exists.
  return [layer](double u, double v) { return layer->Contains(u, v); };
}

// Set when AltRemap has changed a button press. It makes the matching release change too, even if
// Alt was let go while the button was down.
bool gAltRemapped = false;
// Each latch is true while StickyButtons treats that button as held, though the user's finger may
// have left it. They are shared by all windows, so the state follows the mouse from one window to
// the next.
bool gLeftLatch = false, gMiddleLatch = false;

// Decides by exact window class name whether sticky clicks apply. A window of a new class gets
// ordinary button behaviour until its class name is added to the list.
bool IsStickyClass(HWND hwnd) {
  static const char* const kClasses[] = {"RadOr", "TrackerView", "Viewport", "Perspect",
                                         "Spinner"};
  Str name;
  GetClassNameStr(hwnd, &name);
  name.SetAt(127, 0);
  for (const char* c : kClasses)
    if (name == c) return true;
  return false;
}

// Alt plus the left button becomes the middle button, and Alt plus the right button becomes the
// left one. Only the message number changes; the key flags in wParam stay as they came.
void AltRemap(UINT* msg) {
  // GetKeyState returns a negative value while the key is down. The condition needs Alt just for
  // the press, so a press made without Alt goes through unchanged.
  if ((*msg == WM_LBUTTONDOWN || *msg == WM_RBUTTONDOWN) && GetKeyState(VK_MENU) < 0) {
    *msg = *msg == WM_LBUTTONDOWN ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    // Remembered so that press and release stay a pair. With Alt+left, WM_LBUTTONDOWN goes out as
    // WM_MBUTTONDOWN and the later WM_LBUTTONUP as WM_MBUTTONUP; otherwise a view would see a
    // middle press that never ends.
    gAltRemapped = true;
  } else if (gAltRemapped && (*msg == WM_LBUTTONUP || *msg == WM_RBUTTONUP)) {
    *msg = *msg == WM_LBUTTONUP ? WM_MBUTTONUP : WM_LBUTTONUP;
    gAltRemapped = false;
  }
}

// One click presses a button, the next releases it.
int StickyButtons(HWND hwnd, UINT* msg, WPARAM* wParam, LPARAM* lParam) {
  // The message numbers run move, left, right, middle, each button with down, up and double-click.
  // The two ranges therefore take in the move and the left and middle buttons and leave out the
  // right button and the wheel.
  bool relevant = (*msg >= WM_MOUSEMOVE && *msg <= WM_LBUTTONDBLCLK) ||
                  (*msg >= WM_MBUTTONDOWN && *msg <= WM_MBUTTONDBLCLK);
  // A result of 1 lets the message go on, perhaps rewritten; 0 tells the caller to drop it.
  if (!relevant) return 1;
  if (!IsStickyClass(hwnd)) {
    // Passing over a window without sticky behaviour drops both latches, so a button is not still
    // taken as held when the mouse comes back to a view.
    gLeftLatch = gMiddleLatch = false;
    return 1;
  }
  switch (*msg) {
    case WM_MOUSEMOVE:
      // The physical button is already up, so Windows leaves its flag out of wParam. It is put
      // back here, or the view would take the move for plain hovering and not for a drag.
      if (gLeftLatch) *wParam |= MK_LBUTTON;
      if (gMiddleLatch) *wParam |= MK_MBUTTON;
      return 1;
    case WM_LBUTTONDOWN:
      // The second click turns into the release, but just when this window holds the mouse
      // capture. If the capture has gone elsewhere, the drag is over for this window, and the
      // click starts a new press with the latch left set.
      if (gLeftLatch && GetCapture() == hwnd) {
        *msg = WM_LBUTTONUP;
        gLeftLatch = false;
      } else {
        // The first click goes on as a normal press and sets the latch. From here on, moves carry
        // the button flag until the next click. For example, down, up, move, down reaches the view
        // as down, move with the button held, up.
        gLeftLatch = true;
      }
      return 1;
    case WM_MBUTTONDOWN:
      // The middle button follows the same scheme with its own latch, so the two buttons can be
      // held independently.
      if (gMiddleLatch && GetCapture() == hwnd) {
        *msg = WM_MBUTTONUP;
        gMiddleLatch = false;
      } else {
        gMiddleLatch = true;
      }
      return 1;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
      // The physical release is swallowed, since the release the view gets is made from the next
      // press. Letting it through would end the drag at once.
      return 0;
    case WM_LBUTTONDBLCLK:
      // A quick second click arrives as a double-click and not as a press, so the case above never
      // sees it. The pending release is sent first, to let the view finish the held press before
      // it handles the double-click.
      if (gLeftLatch) {
        SendMessage(hwnd, WM_LBUTTONUP, *wParam, *lParam);
        gLeftLatch = false;
      }
      return 1;
    case WM_MBUTTONDBLCLK:
      // Same order for the middle button: the release is sent synchronously and is finished before
      // the double-click goes on.
      if (gMiddleLatch) {
        SendMessage(hwnd, WM_MBUTTONUP, *wParam, *lParam);
        gMiddleLatch = false;
      }
      return 1;
    default:
      return 1;
  }
}

// The file name without folder (a drive prefix skipped) and last extension.
void SceneTitle(const Str& fileName, Str* out) {
  // A scene without a file name still needs something to show in the title bar.
  if (fileName.IsEmpty()) {
    out->Set("untitled");
    return;
  }
  const char* p = fileName.Text();
  // Testing p[0] first keeps the look at p[1] inside the string. The prefix is skipped for names
  // such as "C:shot.ext", which have a drive but no slash to cut at.
  if (p[0] && p[1] == ':') p += 2;
  const char* slash = std::strrchr(p, '/');
  const char* back = std::strrchr(p, '\\');
  // Both kinds of slash may occur in one path, so the later one counts. In "C:/jobs\bridge.v2.ext"
  // the backslash wins and the title becomes "bridge.v2".
  if (back && (!slash || back > slash)) slash = back;
  // The folder has to go before the dot is looked for. Otherwise "C:/v1.2/bridge" would be cut at
  // the dot in the folder name.
  if (slash) p = slash + 1;
  // Just the last extension is removed. A name that starts with its only dot, such as ".ext",
  // gives an empty title.
  const char* dot = std::strrchr(p, '.');
  int n = dot ? static_cast<int>(dot - p) : static_cast<int>(std::strlen(p));
  // Longer names are cut to 255 characters.
  if (n > 255) n = 255;
  out->SetMidC(p, 0, n);
}
}  // namespace

// Offers a key press to the shortcut table before normal dispatch. True means that a shortcut used
// it and the caller should not pass it on. Keys pressed before the scene interface exists, and
// messages other than WM_KEYDOWN, come back false; that includes the WM_SYSKEYDOWN which Windows
// sends for Alt combinations.
bool PreTranslateKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
  if (msg != WM_KEYDOWN || !TheSceneInterface) return false;
  // Shift and Ctrl on their own are not counted as key presses, so Ctrl+S adds one and not two.
  // The count goes up whether or not a shortcut takes the key.
  if (wParam != VK_SHIFT && wParam != VK_CONTROL) KeyPressCount++;
  // The key manager is a shared object, so its scene is borrowed for this one lookup and put back
  // after it. A return added between the two assignments would leave the wrong scene behind.
  QilI* previous = TheKeyMgr.scene;
  TheKeyMgr.scene = TheSceneInterface;
  bool consumed = HandleShortcutKey(&TheKeyMgr, hwnd, static_cast<int>(wParam)) != 0;
  TheKeyMgr.scene = previous;
  return consumed;
}

// Entry point of the mouse remapping; both parts depend on their own enable switch. Message and
// wParam may be changed in place, so a caller has to go on with the changed values, and a result
// of 0 means that the message is to be dropped.
int FilterMouseMessage(HWND hwnd, UINT* msg, WPARAM* wParam, LPARAM* lParam) {
  // The Alt step runs first so that the sticky step sees the translated button. With both on, an
  // Alt+left click sets the middle latch and not the left one.
  if (AltRemapEnabled) AltRemap(msg);
  if (StickyButtonsEnabled) return StickyButtons(hwnd, msg, wParam, lParam);
  return 1;
}

void RelayCommandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The context is noted before the send, because SendMessage returns after the command has
  // already been handled. Other messages are relayed without a note.
  if (msg == WM_COMMAND) NoteCommandContext(hwnd, msg, wParam, lParam);
  SendMessage(hwnd, msg, wParam, lParam);
}

// Builds the text as scene file, product with version and build, active object, then shot, with "
// (360VR)" added when the lowest bit of the VR mode is set. A result too long for `size` is cut
// and still terminated. The scene must not be null here; UpdateMainTitle tests for that.
void ComposeMainTitle(QilI* scene, char* out, int size) {
  Str title, product, shot;
  SceneTitle(scene->fileName, &title);
  product.Printf("%s %s (build %d)", kProductName, kVersionFull, kVersionNumber);
  shot = scene->activeShotName;
  if (shot.Len() >= 260) shot.SetAt(259, 0);  // the shot name field holds under 260 bytes
  // GetDisplayName is given a writable buffer and its size, so the shot name is copied out and the
  // scene's own name stays untouched.
  char display[1024];
  std::snprintf(display, sizeof display, "%s", shot.Text());
  GetDisplayName(display, sizeof display);
  Str line;
  // The strings returned by ShownName are temporaries that live until the end of this statement.
  // Their c_str() pointers are good inside this Printf but must not be kept for later.
  line.Printf("%s - %s - %s - %s%s", ShownName(title.Text()).c_str(), product.Text(),
              ShownName(scene->activeObjectName.Text()).c_str(), ShownName(display).c_str(),
              (scene->activeShotVrMode & 1) ? " (360VR)" : "");
  std::snprintf(out, static_cast<size_t>(size), "%s", line.Text());
}

// Callable at any stage of start-up: with no scene nothing happens, and with a scene but no main
// window just the text is skipped. The function is also handed to several libraries as their title
// hook, so its signature is shared with them.
void UpdateMainTitle(QilI* scene) {
  if (!scene) return;
  char title[Str::kFormatMax];
  ComposeMainTitle(scene, title, sizeof title);
  if (scene->mainWindow) SetWindowText(scene->mainWindow, title);
  ShowEditedMark(scene);
}

namespace {
void ReloadFactoryRoomsOf(int source) {
  // This manager works on the given source without a scene. The other room helpers here pass a
  // scene and -1 instead.
  RoomMgr rooms(nullptr, source);
  rooms.ReloadFactoryRooms();
}

// The time bar's frame-to-pixel mapping taken again from the active shot.
void RefitTimeBar(QilI* scene) {
  // The mapping is computed before the repaint is asked for, so the time bar is drawn with the new
  // scale. The scale is updated even if there is no time bar window yet.
  ComputeTimeBarScale(scene);
  if (scene->timeBar) InvalidateRect(scene->timeBar, nullptr, TRUE);
}


// Lens maps come from the calibration map cache and colour maps from the
// colour-map list; frames go through the preparation pipeline.
FetchServicesHook FrameServices() {
  // The two fill calls receive the whole structure, so the fields set by hand come after them and
  // are the ones that stay.
  FetchServicesHook hook;
  FillLensMapServices(&hook);
  FillColorMapServices(&hook);
  hook.lensIsIdentity = AdvLensIsIdentity;
  hook.preprocess = PrepareFrameHook;
  return hook;
}

void CurrentRoomName(QilI* scene, Str* out) {
  RoomMgr rooms(scene, -1);
  rooms.GetCurrentRoomName(out);
}

// The scene parameter is unused and is there to fit the layout hook's signature.
int RoomTabsWidth(QilI*, HWND bar) { return TopTabber::TotalWidth(TopTabberOf(bar), bar); }

void ChangeToRoomTab(QilI* scene, int index, int panelOnly) {
  {
    // The inner block ends the manager's life before the tabs are refreshed, so its destructor has
    // run by the time UpdateRoomTabs looks at the rooms.
    RoomMgr rooms(scene, -1);
    rooms.ChangeRoom(index, panelOnly);
  }
  UpdateRoomTabs(scene);
}

// These small handlers share the signature that kOtherMenuHandlers needs. Their int parameter goes
// unused, because each one serves a single command.
void OpenPresetManagerCmd(QilI* scene, int) { OpenPresetManager(scene, scene->mainWindow); }
void EditKeyboardMapCmd(QilI* scene, int) { EditKeyboardMap(scene); }
constexpr int IDM_EDIT_KEYMGR = 40076;
void ProjectSelectorCmd(QilI* scene, int) {
  // The dialog is modal, so the handler returns after it has closed. The scene travels as the
  // dialog's init parameter, where the dialog procedure finds it in the lParam of WM_INITDIALOG.
  DialogBoxParam(AppInstance, kProjectDialog, scene->mainWindow, ProjectDialogProc, reinterpret_cast<LPARAM>(scene));
}
void NoFloatingPanelsCmd(QilI* scene, int) { CarrierSetFloatMode(scene, 0); }
void AddManyMoreTrackersCmd(QilI* scene, int) {
  // The event is recorded before the work starts, so it is logged even if the user then cancels.
  // The other handlers that record an event keep the same order.
  MenuEvent("AddManyMore");
  AddManyMoreTrackers(scene, scene->activeObject.row, scene->currentFrame, LastLassoXY(scene->camDrag),
                      scene->mainWindow);
}
void HoldToolCmd(QilI* scene, int) {
  UsageEvent("LaunchHoldTool");
  OpenHoldTool(scene);
}
void CleanupTrackersCmd(QilI* scene, int) { CleanupCommand(scene); }
void CoalesceNearbyCmd(QilI* scene, int) {
  MenuEvent("CoalesceTrackers");
  CoalesceNearbyTrackers(scene, scene->activeObject.row, scene->mainWindow);
}
void CoalesceClosestCmd(QilI* scene, int) {
  MenuEvent("CoalesceClosest");
  OpenCoalesceClosest(scene);
}
void SolverOutputCmd(QilI* scene, int) {
  UsageEvent("LaunchSolverOutput");
  OpenSolverOutput(scene);
}
void HierarchyViewCmd(QilI* scene, int) {
  UsageEvent("LaunchHierarchyView");
  OpenHierarchyView(scene);
}
void LaunchRivadAduroCmd(QilI* scene, int) {
  UsageEvent("LaunchRivadAduro");
  LaunchRivadAduro(scene);
}
// The Hierarchy View's UI fonts: the preference face and size (99, 100).
HFONT HierViewFont(int style) { return PrefFont::Get(PrefFont{99, 100, style, 1.0}); }
// The camera view's titles, notes and names: the same fonts.
HFONT CamViewFont(bool bold) { return HierViewFont(bold ? 1 : 0); }

// Window > Floating Phase View (IDM_LAUNCH_PHASE).
constexpr int kLaunchPhaseView = 40612;
void OpenPhaseViewCmd(QilI* scene, int) {
  UsageEvent("LaunchPhaseEditor");
  OpenPhaseViewWindow(scene);
}

// The View menu's safe-areas submenu label, translated like other texts.
NamedToolTip TheSafeAreaMenuText("menu.safe.areas", "Safe Areas");

// The main window's WM_COMMAND for ids from 40000 up.
void MainWindowMenuCommand(HWND, int command) { OnMenuCommand(TheSceneInterface, command, kCommandFromMenu); }

// The error log's messages and the views' status texts go to the main
// window's status line. A send, not a post: from a worker it waits until the
// main thread has shown the text, so the text may live on the caller's stack.
void ShowInMainStatusLine(const char* text) {
  // The scene pointer is read once and tested. Texts that arrive before the status window exists
  // are dropped without a trace.
  QilI* scene = TheSceneInterface;
  if (scene && scene->statusWindow) SendMessage(scene->statusWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Each listed mesh gets the new parent (position only when there is one)
// and keeps where it is at the current frame.
void SetListedMeshesFar(QilI* scene, int parent) {
  // The count is read once and the selection is walked by index, so nothing in the loop may change
  // the multi-selection. An empty selection does nothing.
  for (int i = 0, n = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection); i < n; ++i) {
    const int mesh = scene->GetInt(A_SCENE, ScnF::MultiSelection, i);
    Transform world;
    // The world transform has to be read before the parent changes. Read afterwards, it would
    // already include the new parent, and the mesh would jump.
    GetMeshWorldTransform(scene, mesh, scene->currentFrame, &world);
    SetMeshParent(scene, mesh, parent);
    // A parent of 0 or more turns position-only parenting on; a negative one, meaning no parent,
    // turns it off. Both parent settings are made before the world transform is written back, so
    // that it is converted under the final parenting.
    SetMeshPositionOnlyParenting(scene, mesh, parent >= 0);
    SetMeshWorldTransform(scene, mesh, scene->currentFrame, world);
  }
}

// The nearest frame before (after) `frame` at which any of the object's
// GeoH lock-value channels has a key; -1 none.
int GeoHKeyFrameNear(QilI* scene, int object, int frame, int forwards) {
  // Starting at -1 serves both directions. Looking backwards, any frame from 0 up beats it;
  // looking forwards, it marks that nothing has been found yet.
  int best = -1;
  for (int c = 0; c < kGeoHChannels; ++c) {
    const int field = ObjF::GeoHLockValueFirst + c;
    // Channels whose lock value is not stored as a list have no keys to visit and are skipped.
    if (scene->GetSafeType(A_OBJ, object, field) != DT_LIS) continue;
    GenKeyChan chan;
    chan.Attach(scene, 1, A_OBJ, object, field);
    for (int k = 0; k < chan.KeyCount(); ++k) {
      const int f = chan.Keys()[k].frame;
      // The key at `frame` itself does not count. With keys at 10, 20 and 35 and frame 20,
      // forwards gives 35 and backwards gives 10. All channels share `best`, so the nearest key of
      // any channel wins and the keys need not be sorted.
      if (forwards ? (f > frame && (best < 0 || f < best)) : (f < frame && f > best)) best = f;
    }
  }
  return best;
}

// Fills a fresh structure and assigns it as a whole at the end. Anything set in TheActionServices
// before this call is replaced, including the fields not named here.
void InstallActionServices() {
  ActionServices a;
  a.trackSelected = [](QilI* scene, int backwards) { TrackTrackers(scene, backwards, -1, nullptr); };
  a.trackerKeyAt = TrackerHasKeyAt;
  a.countListenerClients = CountActiveListenerClients;
  a.runSolveDialog = [](QilI* scene) { RunSolveDialog(scene, 0, 0); };
  a.flushMeshCaches = FlushMeshGLCaches;
  a.updateTitle = UpdateMainTitle;
  a.centerAllCamViews = CenterAllCamViews;
  a.zoomAllCamViews = ZoomAllCamViews;
  a.startPlayback = StartPlayback;
  a.updatePlayButtons = UpdatePlayButtons;
  a.resetTimeBarScale = RefitTimeBar;
  // The window comes as a void pointer, which keeps the window type out of the action interface.
  // The result is false when the window is not a camera view, so the caller can tell that nothing
  // was zoomed.
  a.zoomCamViewOfWindow = [](QilI*, void* window, int mode) {
    CamView* view = GetCamViewOfWindow(static_cast<HWND>(window));
    if (view) view->ZoomPreset(mode);
    return view != nullptr;
  };
  a.autoPlace = AutoPlaceActiveObject;
  a.setMeshesFar = SetListedMeshesFar;
  a.geohKeyFrame = GeoHKeyFrameNear;
  // Naming the base class in the call selects that class's own version and bypasses any virtual
  // override. The spline and curve key tests below do the same.
  a.selectedSpline = [](QilI* s) { return s->RotoAccess::GetSelectedSpline(); };
  a.splineKeyAt = [](QilI* s, int spline, int frame) { return s->RotoAccess::IsSplineKeyedAt(spline, frame); };
  a.curveKeyAt = [](QilI* s, int curve, int point, int frame) { return s->FlexAccess::IsCurveKeyed(curve, point, frame); };
  TheActionServices = a;
}
// The lower floors' statistics records go to the usage file.
void WriteUsageRecord(const char* record, const AnalyticsFields& fields) {
  Analytics::Write(&TheAnalytics, record, fields, nullptr);
}
// The solve records carry the session's solve number, which the shutdown
// record reports.
int SolvesReported = 0;
void WriteSolveRecord(const char* record, const SolveRecordFields& fields) {
  // The fields are wrapped in the analytics type so that solve records take the same route as the
  // other usage records.
  AnalyticsFields f;
  f.fields = fields;
  // The highest number seen is kept, so records that arrive out of order do no harm: 3, 5, 4
  // leaves 5. A value that is not a number reads as 0 and changes nothing.
  for (const auto& field : fields)
    if (field.first == "SolveID") SolvesReported = std::max(SolvesReported, std::atoi(field.second.c_str()));
  WriteUsageRecord(record, f);
}
// Reads back what WriteSolveRecord has kept; InstallAppHooks installs the two together.
int SolveCount() { return SolvesReported; }

}  // namespace

// The menu commands whose handlers live with start-up, beside what they open.
const MenuHandlerRow kOtherMenuHandlers[] = {
    {IDM_HELP_ABOUT, ShowAboutBox},
    {IDM_EDIT_WFPRESETS, OpenPresetManagerCmd},
    {IDM_EDIT_KEYMGR, EditKeyboardMapCmd},
    {IDM_FILE_PROJECT, ProjectSelectorCmd},
    {IDM_NO_FLOATING_PANELS, NoFloatingPanelsCmd},
    {IDM_TRACK_MANYMORE, AddManyMoreTrackersCmd},
    {IDM_TRACK_CLEANUP, CleanupTrackersCmd},
    {IDM_TRACK_COALESCE, CoalesceNearbyCmd},
    {IDM_LAUNCH_COACLOSE, CoalesceClosestCmd},
    {kHoldToolMenuId, HoldToolCmd},
    {kCmdSolverOutput, SolverOutputCmd},
    {IDM_LAUNCH_HIERVIEW, HierarchyViewCmd},
    {IDM_LAUNCH_VIDUDA, LaunchRivadAduroCmd},
    {kLaunchPhaseView, OpenPhaseViewCmd},
    {0, nullptr},
};

// Submenu 2 ("Viewport") of the scene interface's right-click menus.
HMENU ViewportPopup(QilI* scene) {
  // GetSubMenu counts from 0, so 2 is the third submenu. The handle belongs to the parent menu, so
  // whoever shows the popup must not destroy it. Null comes back when there is no scene or its
  // menus are not loaded.
  return scene && scene->rightClickMenus ? GetSubMenu(scene->rightClickMenus, 2) : nullptr;
}

// The camera view's clicks reach the tracker panel, the tracker's search and
// prediction and the tracker operations through these.
bool TrackerPanelNewTrackerSettings(QilI* scene, NewTrackerSettings* out);
void InstallCamViewMouseHooks() {
  CamViewHooks h;
  h.trackerPanelSettings = TrackerPanelNewTrackerSettings;
  // RefineFrame also reports a merit value, which the camera view has no place for, so it goes
  // into a local and is dropped.
  h.refineFrame = [](QilI* s, int t, int f, double p[2], double radius) {
    double merit = 0;
    return RefineFrame(s, t, f, p, &merit, radius);
  };
  h.peelBlip = [](QilI* s, int object, int frame, int blip) {
    return s->TrackerFromBlips(object, frame, blip);
  };
  h.updateMixing = [](QilI* s, int t, int f) { s->UpdateMixing(t, f); };
  h.carryOffset = [](QilI* s, int t, int f) { s->CarryOffset(t, f); };
  h.linkStereoPair = [](QilI* s, int x, int flags) { s->LinkStereoPair(x, flags); };
  h.filterMouse = FilterMouseMessage;
  h.eyedropper = PickKeyColor;
  h.showNote = [](QilI* s, int64_t uid) {
    // The note id is recorded even when no note dialog is open. An open dialog is refilled at
    // once, but a closed one is not opened by this.
    EditNoteID() = uid;
    if (HWND editor = NoteDialog()) FillNoteDialog(s, editor);
  };
  h.editNote = EditNote;
  h.pickMesh = PickCamViewMesh;
  h.pickObject = PickCamViewObject;
  h.toggleMeshSelected = [](QilI* s, int mesh) { SetMeshSelectedState(s, mesh, !IsMeshSelected(s, mesh)); };
  h.coordPanelPick = CoordPanelPickTracker;
  h.tileViewOpen = [](QilI*) { return VidudAOpenInstances() != 0; };
  h.setKeyFromColor = SetKeyFromColor;
  h.finalizeTrackers = FinalizeTrackersDialog;
  h.prepCheckLines = PrepCheckLinesInView;
  // The table is handed over after its last field is set. A new hook has to be assigned above this
  // line to take part.
  InstallCamViewHooks(h);
  InstallCamRoomChange(ChangeRoom);
  InstallSolverRoomLookup(RoomShowingPanel);
  // PredictPos2D returns an int; the wrapper turns it into the bool that the hook promises.
  InstallCamPrediction([](QilI* s, int t, int f, double* u, double* v) {
    return PredictPos2D(s, t, f, u, v) != 0;
  });
  CamRotoHooks roto;
  roto.rotoMatte = [](QilI* s, int shot, int object, int frame, ImgBuffer* image) {
    // The object reference is a local whose address is passed on, so it is valid just for the
    // length of this call.
    const ObjRef o{object};
    ComputeRotoAlpha(s, shot, &o, frame, image, 1);
  };
  roto.greenScreenMatte = [](QilI* s, int shot, int frame, ImgBuffer* source, ImgBuffer* image) {
    ComputeShotGreenScreenAlpha(s, shot, frame, source, image, 1);
  };
  roto.overlay = OverlayRotoMatte;
  InstallCamRotoHooks(roto);
  CamDisplayHooks displays;
  displays.blipFilter = MakeBlipFilterDIB;
  displays.edges = MakeEdgeDIB;
  displays.key = MakeGreenScreenOverlay;
  // The dialog open: the mask when asked for, else the checkerboard unless
  // the eyedropper is picking.
  displays.keyShown = [](QilI*) {
    // Gives 0 for nothing, 1 for the checkerboard and 2 for the mask. The order of the tests
    // matters: a closed dialog beats everything, and a requested mask is shown even while the
    // eyedropper is active.
    const GreenScreenRunState& key = TheGreenScreenState();
    return !key.dialog ? 0 : key.showMask ? 2 : key.eyedropper ? 0 : 1;
  };
  InstallCamDisplayHooks(displays);
}

// What the scripts' scene object reaches above the interpreter.
static void InstallSceneObjectServices() {
  // Starts from a copy of the services already installed, so entries set elsewhere survive when
  // the whole table is installed again below.
  SceneScriptServices services = TheSceneScriptServices();
  services.updatePlayButtons = UpdatePlayButtons;
  services.refitTimeBar = ComputeTimeBarScale;
  // Scripts get the address of the shared note id, not a copy, so what they write there is seen by
  // the note dialog code as well.
  services.editedNoteId = [] { return &EditNoteID(); };
  services.notesDialog = NoteDialog;
  services.currentRoomName = [](QilI* scene, Str* out) { RoomMgr(scene, -1).GetCurrentRoomName(out); };
  services.askName = RunNameDialog;
  services.filterObjPath = FilterObjPath;
  services.filterObjDistance = FilterObjDistance;
  services.pushLensTypeUndo = PushChangeAdvLensTypeUndo;
  services.runSaveSequence = RunSaveSequence;
  services.writeTranslationTemplate = [](const char* path) { return TheTranslations.WriteTemplate(path); };
  services.prepLensTypeChange = [](QilI* scene, int after) {
    PrepUI* ui = CurrentPrepUI;
    // The preparation window may be closed or may belong to another scene; in both cases there is
    // nothing to record.
    if (!ui || ui->scene != scene) return;
    ui->RecordLensTypeChange(after);
    // The lens tab is shown again after the change, and just when it is already the current tab,
    // so a lens change never pulls the user away from another tab.
    if (after && ui->tabIndex == kPrepLensTab) ui->ShowTab(kPrepLensTab);
  };
  InstallSceneScriptServices(services);
}

// A lower library can reach the code above it through a hook once the line that installs it has
// run. This function therefore has to run during start-up, before anything calls through these
// hooks.
void InstallAppHooks() {
  // Installed first, so that errors logged by the later steps already have the route to the status
  // line. Until the status window exists, ShowInMainStatusLine ignores them.
  ErrorLog::SetStatusLine({ShowInMainStatusLine});
  InstallSceneObjectServices();
  TheViewportPopupSource = ViewportPopup;
  // A click in a viewport sets a flex end while the flex panel waits for one.
  TheViewportFlexEndPick = [](QilI* scene, Thing* item) {
    // False means that the click was not for the flex panel and goes on as a normal viewport
    // click.
    if (TheFlexPanelState().pickMode == 0) return false;
    // While the panel is waiting, a click on nothing, or one with no flex curve selected, is still
    // used up but changes nothing. This return comes before Begin, so no undo step is left open.
    if (!item || GetSelectedFlexCurve(scene, nullptr) < 0) return true;
    // Begin and Accept bracket the change as one undo step under the name given to Accept. The
    // views are redrawn after it is complete.
    scene->Begin(QM_BEGIN_TAG);
    SetFlexEndFromPick(scene, item);
    scene->Accept("Set start/end of flex");
    UpdateAllViews(scene, 0);
    return true;
  };
  TheCreationMenuHook = [](QilI* scene, HMENU menu) {
    // The custom mesh entries are added before the check marks are worked out, so the second call
    // sees the complete menu.
    AddCustomMeshMenuItems(scene, menu);
    CheckCreationMenuItems(scene, menu);
  };
  InstallPerspectiveServices();
  TheChangeViewLayout = ChangeViewLayout;
  InstallCamViewMouseHooks();
  InstallAssertionReport();
  InstallFatalLogKeeper();
  InstallCrashTrail(kCrashReporterTrail);
  InstallHoldNotes(kSelectionHoldNotes);
  InstallSceneFileHooks();
  InstallPrefsUse({ApplyPreferences, ReloadFactoryRoomsOf});
  InstallUpgradeReport({UpdaterLog});
  InstallScriptTools();
  InstallNewScene({ChooseNewSceneRoom, ResetNewSceneViewports, MakeCameraSpline});
  InstallRotoHooks();
  // Grid rectification's tilt correction asks the roto layers who owns a point.
  SetPointBelongsHook(PointInObjectRoto);
  SetCorrectedRectHook(PrepCorrectedRect);
  SetApplyPrepHook(ApplyPrepToTrackers);
  SetRotoObjectAtPointHook(RotoObjectAtPoint);
  InstallTextureStep({RecomputeAllTextures});
  InstallVertexCaches();
  InstallAbcVertexCaches();
  // The scripts' FBX and Alembic exports and their FBX import.
  InstallSceneInterchange({ExportFbxMethod, ExportAlembicMethod, ImportFbxMethod});
  // Training files leave the machine only with the user's "Send
  // crashes/usage?" answer of Yes.
  SetTrainingUploadConsent([] { return TheWFPrefs ? PrefInt(kPrefUploadConsent) : -1; });
  InstallAprilDetectorMaker(NewAprilDetectorThing);
  InstallGeoHMeshDeformation();
  // A camera or moving object scaled by a coordinate tool, a script or the
  // perspective view takes its hierarchy rigs along.
  InstallApplyTransformGeoHHook(
      {[](QilScene* s, int row, double k) { ScaleGeoHObject(static_cast<SceneAccess*>(s)->Qil(), ObjRef{row}, k); },
       [](QilScene* s, int row, int frame) {
         // The static_cast makes no check at run time. Both callbacks therefore rely on being
         // given scenes that really are SceneAccess objects.
         TrackGeoHFrame(static_cast<SceneAccess*>(s)->Qil(), row, frame, kGeoHSceneDirection, 1);
       }});
  InstallGeoHMeshReplaceHook(ReplaceGeoHMesh);
  InstallGeoHDrawing();
  InstallShotImages(kShotImagesOfShots);
  InstallStabWarp({PrepOutputBounds});
  RegisterPhaseParamTables();
  RegisterSolverPanelTables();
  RegisterSpinalTips();
  RegisterStereoPanelTips();
  RegisterShotTooltipTables();
  RegisterTexturePanelTables();
  InstallUsageRecorder([](const char* name, const AnalyticsFields& fields, const char* type) {
    // Unlike WriteUsageRecord, this route passes on the record type that the caller gives.
    Analytics::Write(&TheAnalytics, name, fields, type);
  });
  // The sink and the count go together: the sink keeps the highest solve number as records pass
  // through, and AnalyticsSolveCount reads it back.
  SolveRecordSink = WriteSolveRecord;
  AnalyticsSolveCount = SolveCount;
  EditShotHook = EditShot;
  ChooseShotFileHook = ChooseShotFile;
  UpdateTitleHook = UpdateMainTitle;
  RefitShotViewsHook = [](QilI* scene) {
    // The time bar's mapping is brought up to date first, then the views are redrawn.
    RefitTimeBar(scene);
    UpdateAllViews(scene, 0);
  };
  // Camera-view keys reach the view of the active object wherever the
  // keyboard focus is.
  TheActiveCamView = [](QilI* scene) -> HWND {
    CamView* view = GetActiveCamView(scene);
    // There may be no camera view for the active object, so callers must expect a null window.
    return view ? view->hwnd : nullptr;
  };
  SaveSeqServices saveSeq;
  saveSeq.burnIn = BurnInImage;
  InstallPerspectTips();
  saveSeq.rotoAlpha = ComputeShotRotoAlpha;
  saveSeq.greenScreenAlpha = ComputeShotGreenScreenAlpha;
  saveSeq.isRotoFullFrame = IsShotRotoFullFrame;
  saveSeq.renderMeshes = RenderMeshOverlay;
  InstallSaveSeqServices(saveSeq);
  InstallOutputPrepSetHook({ApplyOutputPrepSetToShot});
  // As with the script services, the current table is copied, two entries are set and the result
  // is installed, which keeps the entries filled in by others.
  BlipSearchHooks blips = TheBlipSearchHooks();
  blips.keyFilter = FilterBlipsByGreenScreen;
  blips.assignMasks = [](QilI* scene, int shot, int first, int last) { AssignBlipObjects(scene, shot, first, last); };
  InstallBlipSearchHooks(blips);
  // The roto source gives an empty mask when a spline has no layer; the second source is left
  // unset.
  InstallBlipMaskSources({RotoBlipMask, nullptr});
  ThePerspMeshCacheDrop = DiscardMeshCache;
  ThePerspMeshWorldTransform = GetMeshWorldTransform;
  ThePerspShotImage.fetch = PerspShotRGBA;
  // The two functions are matched to the fields by position: first the test, then the setter.
  // ThePerspSpinal below is filled the same way, in the order begin, drag, release, cancel.
  ThePerspMeshSelection = {IsMeshSelected, SetMeshSelectedState};
  ThePerspSpinal = {[](QilI* s, int kind) { SpinalBegin(s, kind); }, [](QilI* s) { SpinalDrag(s); },
                    [](QilI* s) { SpinalRelease(s); }, [](QilI* s) { SpinalCancel(s); }};
  RunQTMovieSettingsDialog = RunMovieSettingsDialog;
  InstallSceneHooks();
  // The out-of-memory handler culls cached frames first.
  SetFrameCacheFreeHook(FrameCacheList::FreeMemory);
  // FrameServices builds the complete table before it is installed, so frame fetching never works
  // with a half-filled one.
  InstallFetchServices(FrameServices());
  TheMenuCommandHook = MainWindowMenuCommand;
  InstallMenuCommandRuns(MenuCommandRuns);
  // The label is looked up each time it is asked for, not stored once, so it follows the
  // translation in force at that moment.
  InstallSafeAreaMenuText([](Str* text) { GetToolTipText(&TheSafeAreaMenuText, text, nullptr); });
  TheSelectionReadout = UpdateSelectionReadout;
  {
    ToolbarHooks bars;
    bars.buildUndoMenu = BuildUndoMenu;
    bars.queueBranchingQuestion = QueueBranchingQuestion;
    bars.checkMessagesTimestamp = [](QilI*, HWND bar, int force) {
      return CheckMessagesTimestamp(&TheUpdateInfo, bar, force);
    };
    InstallToolbarHooks(bars);
  }
  InstallKeyMgrDialogHooks({AdjustDialogOnOpen, UpdateToolbarTips});
  TheListerCursorWrap = WrapCursorAtScreenEdge;
  SetCarrierPanelProc(kPhasePanelIndex, PhasePanelDlgProc);
  SetCarrierPanelProc(kLensPanelIndex, LensPanProc);
  SetCarrierPanelProc(kLightPanelIndex, LightPanelProc);
  SetCarrierPanelProc(kSummaryPanelIndex, SummaryPanelProc);
  SetCarrierPanelProc(kXyzPanelIndex, XyzPanelProc);
  RegisterXyzTooltipTables(nullptr);  // "vtxcache" comes with the vertex-cache dialog's tables
  InstallDialogGraphics();
  XyzPanelHooks xyz;
  xyz.toggleVertexCacheDialog = ToggleVertexCacheDialog;
  xyz.openTexturePanel = [](QilI* s) -> HWND {
    // The call is a toggle, so it is made just when the panel is closed. The handle is read again
    // afterwards because the toggle is what sets it; it is null if the panel did not open.
    if (!s->texturePanel) ToggleTexturePanel(s);
    return s->texturePanel;
  };
  InstallXyzPanelHooks(xyz);
  SetCarrierPanelProc(kCoordPanelIndex, CoordPanelDlgProc);
  SetCarrierPanelProc(kSolverPanelIndex, SolverPanelProc);
  SetAdvLensPanel(1, {kAdvLensPanelTemplate, AdvLensPanProc});
  RegisterAdvLensMembers();
  TheTrackerActions = DoTrackerEditAction;
  ThePlayDirectionShown = [](QilI* s) { UpdateToolbar(s, 0); };
  InstallActionServices();
  InstallLayoutHooks({CurrentRoomName, RoomTabsWidth});
  InstallPlanarTracking();
  InstallPlanarViewHooks();
  RegisterPlanarPanelTables();
  RegisterGeoHPanelTips();
  RegisterPlanarOptionsTips();
  // These initialisers are matched by position, so a field added to or moved in the hook structure
  // has to be followed here in the same order.
  InstallHierViewHooks(
      {HierViewFont, RunNameDialog, UpdateMainTitle, ComputeTimeBarScale, UpdateToolbar, AdjustDialogOnOpen});
  InstallAxisCtlFont(HierViewFont);
  SetCarrierPanelProc(15, HierPanelDlgProc);
  SetCarrierPanelProc(kRotoPanelIndex, RotoPanelDlgProc);
  RegisterRotopanTexts();
  SetCarrierPanelProc(kFlexPanelIndex, FlexPanelProc);
  InstallMainWindowHooks({UpdateMainTitle, AskBranchingUndo, ChangeToRoomTab, nullptr});
  // The camera views were given this same filter above. Both routes share the latches and the Alt
  // flag, so a message must go through the filter once; a second pass would take one click for
  // two.
  TheMouseFilterHook = FilterMouseMessage;
  TheBatchLog = BatchLogScene;
  // Only the batch processor's own scene, a QilI, is guarded while
  // BatchOpeningScene is set.
  TheClockSkewLog = [](Scene* scene, const char* text) { BatchLogScene(static_cast<QilI*>(scene), text); };
  RunJPEGQualityDialog = JPEGQualityDialog;
  RunEXRSettingsDialog = EXROutputDialog;
  InstallToolbarServices(ToolbarTextServices());
  InstallFeaturePanel();
  RunAddManyDialog = RunAddManyTrackersDialog;
  // The program's standard table is taken first and the entries below are then set on it, so the
  // assignments here win over whatever it held.
  ShotMenuServices shotServices = ProgramShotMenuServices();
  shotServices.openImagePreprocessor = [](QilI* scene, int shot) { OpenPreprocessor(scene, scene->mainWindow, shot, 1); };
  shotServices.writeDistortionMaps = [](QilI* s) {
    // The views are redrawn when the writer reports success, and left alone otherwise. The
    // distortion sequence below works the same way.
    if (WriteDistortionMaps(s)) UpdateAllViews(s, 0);
  };
  shotServices.writeDistortionSequence = [](QilI* s, int redistort) {
    if (WriteDistortionSequence(s, s->mainWindow, redistort != 0)) UpdateAllViews(s, 0);
  };
  shotServices.openPrepSetManager = [](QilI* scene) { OpenPrepSetManager(scene, nullptr); };
  shotServices.openDuzeRuzur = [](QilI* scene) { OpenDuzeruzur(scene); };
  shotServices.toggleStereoGeometry = ToggleStereoPanel;
  // After the lens-grid commands: the room that shows the panel.
  shotServices.showPanelRoom = [](QilI* scene, int panel) { ChangeRoom(scene, panel, 0); };
  InstallShotMenuServices(shotServices);
  InstallDuzeRuzurRunner();
  // Long work of the lower floors (UV-map sequences, the lens grid) runs
  // under the progress dialog with its Cancel.
  InstallProgressRunner(RunWorkUnderProgress);
  // The lower library passes the parent as a plain index; it is wrapped in an ObjRef here, and the
  // vertex map goes through unchanged.
  InstallGeoHVertexRemap([](QilI* s, int parent, int mesh, const int32_t* map, int mapCount, int newCount) {
    RemapGeoHVertices(s, ObjRef{parent}, mesh, map, mapCount, newCount);
  });
  OpenPrepSetManagerHook = OpenPrepSetManager;
  InstallCamFontSource(CamViewFont);
  InstallCamMeshPass([](CamView* view, int frame, float lineWidth, float pixelScale) {
    DrawSolidMeshesGL(view, frame, SolidMeshGLStyle{lineWidth, pixelScale});
  });
  InstallCamMeshLayer(DrawCamViewMeshes);
  InstallCamWirePass(DrawCamViewWiresGL);
  // This hook just adds to the selection. Clicks that flip the state use toggleMeshSelected from
  // the camera-view hooks instead.
  InstallCamMeshSelect([](QilI* scene, int mesh) { SetMeshSelectedState(scene, mesh, true); });
  InstallContourTopology(MeshContourTopology);
  InstallSceneMeshCaster(CastRayAtMeshes);
  OpenDuzeRuzurPanel = [](QilI* scene) { OpenDuzeRuzurPan(scene); };
  // Reading and writing both use the joints view of the channels, so a value read here can be
  // written back with the same meaning. The reader fills an array of seven doubles, which the
  // caller has to provide.
  TheJointChannelHooks = {
      [](QilI* s, int object, int frame, double v[7]) { return GetGeoHChannels(s, kGeoHViewJoints, object, frame, v); },
      [](QilI* s, int channel, int object, int frame, double x) {
        SetGeoHChannel(s, kGeoHViewJoints, channel, object, frame, 0, x);
      }};
  InstallListenerUiHooks();
  // Command notes leave their breadcrumbs in the crash report.
  SetUIBreadcrumbHook(AddUIBreadcrumb);
}
