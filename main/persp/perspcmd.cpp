// The view menu (popup 0 of the right-click menus): its check marks and
// disabled states set just before it pops up, its camera and object list,
// and the one command handler every menu item, toolbar click and shortcut
// of the view reaches.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/analyticsfields.h"
#include "core/transform.h"
#include "persp/perbrush.h"
#include "persp/permodecreate.h"
#include "persp/permodepaint.h"
#include "persp/permodes.h"
#include "persp/perspbars.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspprvu.h"
#include "platform/menu.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/viewstate.h"
#include "tracker/fruitful.h"
#include "ui/actions.h"
#include "ui/analytics.h"
#include "ui/oglmovable.h"
#include "ui/menuinit.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// Brings the view menu up to date from the view's and scene's state, and carries out command ids
// by changing that same state. OnCommand wraps RunCommand, which offers an id to the switch
// tables, the main window, the numbered actions and the helper handlers in turn; the first to
// claim it ends the search, and leftover ids are tried as modes. Ids 50000 to 50999 stand for
// object rows 0 to 999, so the menu builder and the handler must agree on that offset. Toolbar and
// view refreshes follow in OnCommand, so the command branches do not repeat them.
constexpr int kObjectItems = 50000, kObjectItemsEnd = 50999;
constexpr UINT kGhostTimer = 27;
constexpr UINT kRedrawNow = 385;
constexpr double kPi = 3.14159265358979323846;

// The view switches a menu item toggles and shows checked.
struct ViewSwitch {
  int id;
  // A pointer to member lets one table row serve both the check mark in PrepareViewMenu and the
  // toggle in RunCommand.
  int Perspect::*member;
  bool flushes;  // the meshes' GL data depends on it
};

const ViewSwitch kViewSwitches[] = {
    {40336, &Perspect::showStereo, false},   {40598, &Perspect::lockPosOnly, false},
    {40582, &Perspect::showHandles, false},  {40583, &Perspect::showBones, false},
    {40594, &Perspect::isolateLayer, false}, {40673, &Perspect::isolateRGB, false},
    {40081, &Perspect::showImage, false},    {40340, &Perspect::showOnlyLocked, false},
    {40054, &Perspect::showSolid, true},     {40436, &Perspect::outlineSolid, true},
    {40437, &Perspect::toonView, true},      {40527, &Perspect::lightWire, true},
    {40675, &Perspect::occludeWire, true},   {40307, &Perspect::showWedge, false},
    {40804, &Perspect::showRotoMask, false}, {40807, &Perspect::showPinsAsLines, false},
    {40145, &Perspect::showGrid, false},
};

// Scene-interface switches the menu toggles in place.
int* SceneSwitch(QilI* scene, int id) {
  // Null tells RunCommand that the id is not a switch of this kind. PrepareViewMenu dereferences
  // the result untested, so an id in its list must have a case here.
  switch (id) {
    case 40135: return &scene->ui.localHandles;
    case 40247: return &scene->ui.pathHandles;
    case 40234: return &scene->wholeAffectsMeshes;
    case 40548: return &scene->ui.editPivots;
    case 40599: return &scene->ui.lockChildren;
    case 40601: return &scene->ui.adjustRig;
    case 40580: return &TheToolSettings.airbrushThru;
    case 40581: return &TheToolSettings.airbrushUpdating;
    case 40588: return &TheToolSettings.smudgeSoftly;
    case 40596: return &TheToolSettings.lockRelaxBoundary;
    default: return nullptr;
  }
}

// Commands the main window carries out for the whole scene.
bool PassedToMainWindow(int id) {
  switch (id) {
    case 40053: case 40088: case 40041: case 40446: case 40565: case 40566: case 40567: case 40568:
    case 40614: case 40678:
      return true;
    default:
      return false;
  }
}

// Menu items that run a numbered action.
int ActionOf(int id) {
  // Zero means no action, and RunCommand then goes on to the next handler. Both 40171 and 1116
  // lead to action 1116.
  switch (id) {
    case 40172: return 1120;
    case 40170: return 1080;
    case 40171: return 1116;
    case 40345: return 2008;
    case 40173: return 1342;
    case 40174: return 1343;
    case 40184: return 1115;
    case 1116: return 1116;
    default: return 0;
  }
}

// The state is replaced as a whole, not merged. Checking or unchecking an item therefore also
// enables it again if it was grayed before.
void SetState(HMENU menu, int id, UINT state) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = state;
  SetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
}

void Check(HMENU menu, int id, bool on) { SetState(menu, id, on ? MFS_CHECKED : MFS_UNCHECKED); }

int IntField(QilI* scene, int table, int row, int field, int fallback) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : fallback;
}

// Zero stands for a row out of range or without a stored id, so callers must not take two zeros as
// a match.
int64_t ObjectUid(QilI* scene, int row) {
  if (row < 0 || row >= scene->GetSafeCount(A_OBJ) || scene->GetSafeType(A_OBJ, row, ObjF::UniqueId) != DT_LONG) return 0;
  int64_t id = 0;
  scene->Get(DT_LONG, &id, 8, A_OBJ, row, ObjF::UniqueId);
  return id;
}

// The change sits between Begin and Accept so that it is stored under the given step name. Without
// preferences or their store, nothing happens. SetInt takes the value first and the id second.
void PrefHoldSetInt(int id, int value, const char* step) {
  if (!TheWFPrefs || !TheWFPStore) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept(step);
}

// A failed query gives 0, which lies outside the object range, so AddObjectMenuItems leaves such
// an item alone.
UINT ItemId(HMENU menu, int pos) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID;
  return GetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, &info) ? info.wID : 0;
}

}  // namespace

void Perspect::AddObjectMenuItems(HMENU menu) {
  // Counts down because deleting an item shifts the later positions; going up would skip the
  // neighbour of each deleted item.
  for (int pos = GetMenuItemCount(menu) - 1; pos >= 0; --pos) {
    const UINT id = ItemId(menu, pos);
    if (id >= kObjectItems && id <= kObjectItemsEnd) DeleteMenu(menu, static_cast<UINT>(pos), MF_BYPOSITION);
  }
  const int count = scene->GetSafeCount(A_OBJ);
  // The check mark goes by unique id, not by row. It marks the locked object, or, when the view is
  // unlocked and not following the host, the object remembered for the next lock.
  int64_t checked = 0;
  if (lockObject >= 0 && lockObject < count)
    checked = ObjectUid(scene, lockObject);
  else if (!lockToHost)
    checked = restoreLockRuid;
  auto append = [&](int row) {
    Str name;
    if (scene->GetSafeType(A_OBJ, row, ObjF::Name) == DT_STR) scene->GetString(&name, A_OBJ, row, ObjF::Name);
    const int64_t uid = ObjectUid(scene, row);
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE;
    info.fType = MFT_STRING;
    // The test for zero keeps objects without an id from all appearing checked when there is
    // nothing to mark.
    info.fState = checked != 0 && uid == checked ? MFS_CHECKED : MFS_UNCHECKED;
    // The row travels in the command id: row 3 becomes 50003, and RunCommand subtracts the base
    // again.
    info.wID = static_cast<UINT>(kObjectItems + row);
    info.dwTypeData = const_cast<char*>(name.Text());
    InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
  };
  // Lists each object that is its own host, followed by the objects hosted on it. With hosts 0, 2,
  // 2 for rows 0, 1, 2 the order is 0, 2, 1. A missing host field counts as self-hosted, and rows
  // above 999 are left out because their ids would leave the reserved range.
  for (int i = 0; i < count && i <= kObjectItemsEnd - kObjectItems; ++i) {
    if (IntField(scene, A_OBJ, i, ObjF::Host, i) != i) continue;
    append(i);
    for (int j = 0; j < count && j <= kObjectItemsEnd - kObjectItems; ++j)
      if (j != i && IntField(scene, A_OBJ, j, ObjF::Host, j) == i) append(j);
  }
}

void Perspect::PrepareViewMenu() {
  HMENU menu = viewMenu;
  if (!menu) return;
  if (toolbars) OGLMovableBars::FillToolbarsMenu(toolbars, menu);
  // The mode items, the GeoH and brush modes among them.
  static const int kModeItems[] = {40090, 40096, 40122, 40098, 40353, 40099, 40103, 40104, 40123, 40433, 40447,
                                   40374, 40375, 40378, 40380, 40386, 40387, 40388, 40549, 40670, 40551, 40578,
                                   40672, 40592, 40550, 40584, 40555, 40562, 40569};
  for (int id : kModeItems) Check(menu, id, PerspectModeAt(PerspectModeRowOfCommand(id)) == activeMode);
  for (int id : {40548, 40599, 40601, 40588, 40596, 40580, 40581, 40135, 40247, 40234})
    Check(menu, id, *SceneSwitch(scene, id) != 0);
  for (const ViewSwitch& s : kViewSwitches) Check(menu, s.id, this->*s.member != 0);
  if (TheCreationMenuHook) TheCreationMenuHook(scene, menu);
  Check(menu, 40100, lockObject >= 0);
  Check(menu, 40341, freezeFrame >= 0);
  Check(menu, 40570, PrefInt(kPrefHitWireSolid) != 0);
  Check(menu, 40172, scene->wholePath != 0);
  Check(menu, 40170, scene->ui.shouldLock != 0);
  Check(menu, 40438, showHorizon != 0);
  // The four items act as a radio group: at most one equals the stored value.
  for (int k = 0; k < 4; ++k) Check(menu, 40565 + k, scene->showPathsFor == k);
  Check(menu, 40614, scene->showSeedKeys != 0);
  Check(menu, 40678, scene->objectColorPath != 0);
  Check(menu, 40440, panToFollow != 0);
  Check(menu, 40088, (scene->viewFlags >> 2) & 1);
  Check(menu, 40041, (scene->viewFlags >> 3) & 1);
  Check(menu, 40446, (scene->taffyFlags >> 7) & 1);
  // The two low bits of burnWhere hold the place as a number from 0 to 3, matching items 40710 to
  // 40713.
  const int place = scene->burnWhere & 3;
  for (int k = 0; k < 4; ++k) Check(menu, 40710 + k, place == k);
  static const int kKindItems[] = {40714, 40717, 40715, 40716};  // frame, force-match, timestamp, timecode
  for (int k = 0; k < 4; ++k) Check(menu, kKindItems[k], scene->burnWhat == k);
  // The selected mesh's items.
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  // Stays -1 when nothing or something other than a mesh is selected, which grays the mesh items
  // below.
  const int mesh = item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  if (mesh >= 0) {
    Check(menu, 40171, IntField(scene, A_MESH, mesh, MeshF::Show, 1) != 0);
    const int shadow = IntField(scene, A_MESH, mesh, MeshF::Shadow, 0);
    Check(menu, 40173, (shadow & 2) != 0);
    Check(menu, 40174, (shadow & 1) != 0);
    Str file;
    if (scene->GetSafeType(A_MESH, mesh, MeshF::ImportFile) == DT_STR)
      scene->GetString(&file, A_MESH, mesh, MeshF::ImportFile);
    // The name stays empty when the field holds no string, so a mesh without an import file gets a
    // grayed item.
    SetState(menu, 40345, file.Len() == 0 ? MFS_GRAYED : MFS_ENABLED);
  } else {
    for (int id : {40171, 40345, 40173, 40174}) SetState(menu, id, MFS_GRAYED);
  }
  // The texturing mode of the edit or selected mesh.
  const int textured = EditOrSelectedMesh();
  // A mesh counts as projected only with a texturing object set. Otherwise all six items below are
  // unchecked, whatever the frame field holds.
  const bool projected = textured >= 0 && IntField(scene, A_MESH, textured, MeshF::TexObject, -1) >= 0;
  // Zero or more is a real frame, while -1 to -5 are separate modes with an item each. A missing
  // field reads as -1.
  const int texFrame = projected ? IntField(scene, A_MESH, textured, MeshF::TexFrame, -1) : 0;
  Check(menu, 40133, projected && texFrame >= 0);
  Check(menu, 40106, projected && texFrame == -1);
  Check(menu, 40664, projected && texFrame == -2);
  Check(menu, 40665, projected && texFrame == -3);
  Check(menu, 40666, projected && texFrame == -4);
  Check(menu, 40806, projected && texFrame == -5);
  Check(menu, 40603, lockToHost != 0);
  AddObjectMenuItems(menu);
  SetMenuAccelerators(scene, menu, -4, -1, -1);
}

void Perspect::ResetView2D() {
  // With zoom 1 and zero offsets, MouseRay's 2-D terms reduce to the plain window position.
  zoom2D = 1;
  offset2D[0] = offset2D[1] = 0;
  panToFollow = 0;
}

void Perspect::LockToCurrentCamera() {
  int target = -1;
  // The remembered object is looked up by unique id, since its row may have changed. It gives -1
  // if none is remembered or the scene has no objects.
  const int remembered = restoreLockRuid != 0 && scene->GetSafeCount(A_OBJ) > 0
                             ? FindRowByRuid(scene, restoreLockRuid, A_OBJ, ObjF::UniqueId)
                             : -1;
  // The active object wins when following the host, when the preference asks for it, or when the
  // remembered object cannot be found.
  if (lockToHost || PrefInt(kPrefAlwaysToActive) || remembered < 0)
    target = scene->activeObject.row;
  else
    target = remembered;
  // Choosing the object already locked releases it, which makes the command a toggle.
  if (target == lockObject) {
    SetLockObject(-1);
    Transform t;
    std::copy(viewLocation, viewLocation + 12, t.m);
    RotFromZAxis(&t);
    // Only the nine rotation values are written back, so the viewpoint stays where it was and just
    // the orientation is rebuilt.
    std::copy(t.m, t.m + 9, viewLocation);
  } else {
    SetLockObject(target);
  }
}

void Perspect::StepFrozenFrame(int id) {
  // An unfrozen view has no frame of its own, so the command goes on as an ordinary scene action.
  if (freezeFrame < 0) {
    DoAction(scene, id, 1);
    return;
  }
  const int shot = lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ)
                       ? IntField(scene, A_OBJ, lockObject, ObjF::Shot, -1)
                       : IntField(scene, A_OBJ, scene->activeObject.row, ObjF::Shot, -1);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  const int start = IntField(scene, A_SHOT, shot, ShotF::Start, 0);
  // Without a stored stop the range shrinks to the start frame alone.
  const int stop = IntField(scene, A_SHOT, shot, ShotF::Stop, start);
  switch (id) {
    case 1055: freezeFrame = start; break;
    // Stepping halts at the shot's ends: in a shot from 10 to 50, stepping back from 10 gives
    // max(9, 10) = 10.
    case 1060: freezeFrame = std::max(freezeFrame - 1, start); break;
    case 1063: freezeFrame = std::min(freezeFrame + 1, stop); break;
    case 1064: freezeFrame = stop; break;
    default: break;
  }
}

void Perspect::OnCommand(int id, int code) {
  // The refreshes must come after the command, so that the toolbars and views show the state it
  // left.
  RunCommand(id, code);
  UpdateToolbarStates();
  UpdateAllViews(scene, 0);
  if (window && PrefInt(kPrefMenuGhost)) SetTimer(window, kGhostTimer, 300, nullptr);
}

void Perspect::RunCommand(int id, int code) {
  for (const ViewSwitch& s : kViewSwitches) {
    if (s.id != id) continue;
    this->*s.member = !(this->*s.member);
    // Cached mesh drawing data depends on these switches and would show the old look if kept. The
    // hook may be unset.
    if (s.flushes && ThePerspMeshOps().flushGLCaches) ThePerspMeshOps().flushGLCaches(scene);
    return;
  }
  if (int* sw = SceneSwitch(scene, id)) {
    *sw = !*sw;
    if (id == kCmdBrushThru || id == kCmdBrushUpdating) UpdateBrushToolbarTexts(this);
    return;
  }
  if (PassedToMainWindow(id)) {
    // The id is used up even without a main window, so it never reaches the handlers below.
    if (scene->mainWindow) SendMessage(scene->mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
    return;
  }
  if (const int action = ActionOf(id)) {
    DoAction(scene, action, 0);
    return;
  }
  // Each of these helpers returns true when it has taken the id, so their order decides who gets
  // an id that two would accept.
  if (PerspectCreationCommand(this, id)) return;
  if (MeshCommand(id)) return;
  if (GridCommand(id)) return;
  if (id >= kObjectItems && id <= kObjectItemsEnd) {
    const int row = id - kObjectItems;
    // A row beyond the present count is ignored, though the command still counts as handled.
    if (row < scene->GetSafeCount(A_OBJ)) {
      // Picking an object by hand ends following the host; the flag is cleared before the new lock
      // is set.
      lockToHost = 0;
      SetLockObject(row);
    }
    return;
  }
  if (PerspectToolbarCommand(this, id)) return;
  switch (id) {
    case 40134:  // "No Change"
      return;
    case 40393:
      FrameOnSelected();
      return;
    case 40440:
      panToFollow = panToFollow == 0 ? 1 : 0;
      return;
    case 40570:
      PrefHoldSetInt(kPrefHitWireSolid, PrefInt(kPrefHitWireSolid) ? 0 : 1, "Solid mesh hit-test mode");
      return;
    case 40366:
      ResetView2D();
      return;
    case 40097:
      ResetView2D();
      // The preference is in degrees and fov in radians: 90 becomes about 1.571.
      fov = PrefDouble(kPrefPerspectFOV) * kPi / 180;
      return;
    case 40720:
      if (ThePerspMeshOps().runToolByName) ThePerspMeshOps().runToolByName(scene, "Perspective Projection Screen Adjust");
      return;
    case 40643:
      if (ThePerspMeshOps().runToolByName) ThePerspMeshOps().runToolByName(scene, "Duplicate Mesh");
      return;
    case 40394:
      if (ThePerspMeshOps().toggleTexturePanel) ThePerspMeshOps().toggleTexturePanel(scene);
      return;
    case 40341:
      freezeFrame = scene->currentFrame;
      return;
    case 40342:
      freezeFrame = -1;
      return;
    case 40438:
      showHorizon = !showHorizon;
      PrefHoldSetInt(kPrefHorizon, showHorizon, "Show the horizon setting");
      return;
    case 40714: case 40717: case 40715: case 40716: {
      // The ids do not run in the order of the stored kinds, hence the pairs. They must agree with
      // kKindItems in PrepareViewMenu.
      static const int kKinds[4][2] = {{40714, 0}, {40717, 1}, {40715, 2}, {40716, 3}};
      for (const auto& k : kKinds)
        if (k[0] == id) scene->burnWhat = k[1];
      // Choosing a kind also sets the lowest place bit and keeps the others: 0 becomes 1, and 2
      // becomes 3.
      scene->burnWhere |= 1;
      return;
    }
    case 40710: case 40711: case 40712: case 40713:
      // Only the two low bits are replaced. With burnWhere 6, item 40711 gives 4 | 1 = 5.
      scene->burnWhere = (scene->burnWhere & ~3) | (id - 40710);
      return;
    case kPerspOpaqueCommand: case kPerspTranspCommand:
      if (code == 1) TheLastStrokeAdjustable = 0;
      SetBrushDensity(this, id == kPerspOpaqueCommand ? 1 : -1);
      return;
    case kPaintSizeButton: case kPaintDensityButton: case kPaintSharpButton:
      if (code == 1) TheLastStrokeAdjustable = 0;
      if (code == 170) TheLastStrokeAdjustable = 1;
      return;
    case 40384: case 40385:
      DeletePaintStrokes(this, id == 40385);
      return;
    case 40090:
      ResetView2D();
      ToggleMode(PerspectModeAt(kNavRow));
      return;
    case 40096:
      ResetView2D();
      ToggleMode(PerspectModeAt(kFovRow));
      return;
    case 40105: {
      std::unique_ptr<Thing> item(GetSelectionThing(scene));
      // Stays -1, which clears the edit mesh, when no mesh is selected or the selected one is
      // already being edited. Repeating the command thus toggles it.
      int edit = -1;
      if (item && item->GetKind() == KIND_MESH && item->GetMesh() != EditMesh()) edit = item->GetMesh();
      scene->Begin(QM_BEGIN_TAG);
      scene->SetInt(edit, A_SCENE, ScnF::EditMesh);
      scene->Accept("Set Edit Mesh");
      return;
    }
    case 40379:
      scene->Begin(QM_BEGIN_TAG);
      scene->SetInt(-1, A_SCENE, ScnF::EditMesh);
      scene->Accept("Clear Edit Mesh");
      return;
    case 40107:
      Analytics::Event(&TheAnalytics, "PerspectMenu", "Operation", "Convert trackers to mesh");
      scene->Begin(QM_BEGIN_TAG);
      ConvertTrackersToMesh();
      scene->Accept("Convert trackers to mesh");
      return;
    case 40220:
      Analytics::Event(&TheAnalytics, "PerspectMenu", "Operation", "Add Many More");
      // "Only within last Lasso" means the camera view's lasso, as from the
      // Track menu.
      AddManyMoreTrackers(scene, ViewCameraObject(), ViewFrame(), LastLassoXY(scene->camDrag), scene->mainWindow);
      return;
    case 40561:  // "Clear GeoH Painting", as the GeoH parameters button does it
      if (TheClearGeoHPainting) TheClearGeoHPainting(this);
      return;
    case 40589:  // "GeoH Soften"
      // Tested before Begin, so a missing hook does not leave an undo step open.
      if (!TheSoftenSelectedGeoH) return;
      scene->Begin(QM_BEGIN_TAG);
      TheSoftenSelectedGeoH(this);
      scene->Accept("Soften weights");
      return;
    case 40131:
      PreviewMovie();
      return;
    case 40100:
      LockToCurrentCamera();
      return;
    case 40603:
      lockToHost = !lockToHost;
      // Turning the switch on locks to the active object at once; turning it off leaves the
      // present lock in place.
      if (lockToHost) SetLockObject(scene->activeObject.row);
      return;
    case 40367: case 40368: case 40369: case 40370: {
      static const int kModifiers[4] = {0, 1, 4, 5};
      ResetView2D();
      // Indexed by the distance from 40367, so 40369 passes modifier 4.
      SetNavModifier(kModifiers[id - 40367], code);
      return;
    }
    case 40371:
      if (code == 1) {
        ResetView2D();
        return;
      }
      SetNavModifier(16, code);
      return;
    case 40372:
      if (code == 1) {
        ResetView2D();
        return;
      }
      ToggleMode(PerspectModeAt(kZoomRow));
      return;
    case 1055: case 1060: case 1063: case 1064:
      StepFrozenFrame(id);
      return;
    case 2046:
      scene->viewFlags ^= 1u << 18;
      if (ThePerspMeshOps().flushGLCaches) ThePerspMeshOps().flushGLCaches(scene);
      return;
    case 2047:
      scene->viewFlags ^= 1u << 19;
      return;
    default:
      break;
  }
  // The remaining mode items toggle their mode.
  NotePaintModeCommand(id);
  // A negative row means the id belongs to no mode, and the command then changes no mode.
  const int row = PerspectModeRowOfCommand(id);
  if (row >= 0) ToggleMode(PerspectModeAt(row));
}

void Perspect::PreviewMovie() {
  // An unlocked view previews the active object's shot. Without a valid shot the command stops
  // before touching any state.
  const int object = lockObject >= 0 ? lockObject : scene->activeObject.row;
  const int shot = IntField(scene, A_OBJ, object, ObjF::Shot, -1);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  // Works on a copy, so the shared options keep their values if the command returns early.
  PreviewOptions options = ThePreviewOptions;
  ReadPreviewOptions(scene, shot, &options);
  // SendMessage returns only after the window has handled the message, so the view state is dealt
  // with before the copy below is built.
  if (window) SendMessage(window, WMU_SAVEVIEWSTATE, 0, 0);
  // Until the preview dialog exists there is nothing to run or store.
  if (!ThePreviewDialog) return;
  {
    // The dialog works with a windowless copy of the view under its own instance number. The
    // enclosing block destroys the copy before the real window's state is opened again.
    Perspect copy(nullptr, scene, paneInstance + 13, this);
    ThePreviewDialog(scene, &copy, &options);
  }
  if (window) {
    VuState state;
    VuCache::OpenWindowState(&TheVuCache, &state, kPerspectMenuId, paneInstance, isFloating, window);
    state.End();
  }
  // Whatever the dialog left in the options becomes the starting point for the next preview and is
  // stored for this shot.
  ThePreviewOptions = options;
  StorePreviewOptions(scene, shot, options);
}
