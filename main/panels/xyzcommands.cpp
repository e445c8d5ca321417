// The 3-D object panel's buttons, boxes, list and swatch.
#include <algorithm>
#include <vector>

#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "panels/swatch.h"
#include "panels/xyzpanel.h"
#include "panels/xyzpanel_pvt.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/actions.h"
#include "ui/viewrefresh.h"

namespace {

using namespace xyzpanel;

constexpr int kCbnSelChange = 1;
// Six bits of a key's keyTypes, one for each channel; a set bit marks that channel as unkeyed.
constexpr int kAllUnkeyed = 0x3f00;
constexpr int kObjDisplayFlag = 1;  // the creation mode's view flag

// The hooks may be empty, so each is tested before it is called.
XyzPanelHooks gHooks;

void Alert() { MessageBeep(0); }

int AskBox(QilI* s, const char* text, UINT type) { return MessageBox(s->mainWindow, text, "Quillmere", type); }

// The selection's camera or moving object, -1 for none.
int SelectedObject(QilI* s) {
  // The caller owns the returned Thing, so the row is taken out before it is deleted.
  Thing* item = GetSelectionThing(s);
  const int row = ObjectOf(item);
  delete item;
  return row;
}

void OnCreationList(QilI* s, HWND hwnd) {
  HWND list = GetDlgItem(hwnd, kXyzCreateList);
  const int at = static_cast<int>(SendMessage(list, CB_GETCURSEL, 0, 0));
  // While a creation is partly clicked, or when the list has no choice, the list is put back to
  // the current kind and nothing else changes.
  if (s->creationClickCount != 0 || at < 0) {
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(CreationKindToListIndex(s->ui.createType)), 0);
    return;
  }
  s->ui.createType = ListIndexToCreationKind(at);
  // Choosing a kind also starts creating, except in createMshMode, where just the kind changes.
  if (!s->ui.createMshMode) DoAction(s, kXyzCreate, 0);
  UpdateAllViews(s, 0);
}

void ColourTrackers(QilI* s, int colour, const double rgb[3]) {
  for (int i = 0; i < s->SelectedCount(); ++i) {
    const int t = s->GetSelected(i);
    // An animated colour is changed by a key at the current frame; writing the plain colour is for
    // trackers without such keys.
    if (s->HasIlluminationKeys(t)) s->SetIlluminationKey(t, s->currentFrame, rgb);
    else s->SetInt(colour, A_TRACKER, t, s->useAlternateColors ? TrkF::AltColor : TrkF::Color);
  }
}

void ColourSelection(QilI* s, int colour) {
  Thing* item = GetSelectionThing(s);
  if (item && item->Can(CAN_COLOR)) {
    // Lights are split off because their colour may be animated and then needs a key at the
    // current frame; other kinds take the colour through the Thing itself.
    if (item->GetKind() == KIND_LIGHT && item->GetIndex() >= 0) {
      const int l = item->GetIndex();
      if (LightColorIsAnimated(s, l)) SetLightColorRGB(s, l, s->currentFrame, colour);
      else s->SetInt(colour, A_LIGHT, l, LightF::Color);
    } else {
      item->SetColor(colour);
    }
  }
  delete item;
}

void OnSwatch(QilI* s, HWND hwnd, int code) {
  if (code != 0) return;
  const int colour = static_cast<int>(GetSwatchColor(GetDlgItem(hwnd, kXyzSwatch)));
  // A cancelled chooser leaves the swatch as the refresh set it: writing
  // that back would turn a mixed selection into one colour.
  if (colour == ShownSwatch()) return;
  // Red is in the low byte, then green, then blue, each scaled to 0..1. The colour 0x0080FF gives
  // 1.0, about 0.5 and 0.
  const double rgb[3] = {(colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0};
  s->Begin(QM_BEGIN_TAG);
  // Selected meshes come first, then trackers, then whatever else is selected. Only the first
  // group that has something is coloured.
  if (const int n = MeshCount(s)) {
    for (int i = 0; i < n; ++i) {
      const int m = ListedMesh(s, i);
      if (IsMeshIlluminated(s, m)) SetMeshIllumination(s, m, s->currentFrame, rgb);
      else s->SetInt(colour, A_MESH, m, MeshF::Color);
    }
  } else if (s->SelectedCount() > 0) {
    ColourTrackers(s, colour, rgb);
  } else {
    ColourSelection(s, colour);
  }
  s->Accept("Set Color");
}

void OnMakeKey(QilI* s) {
  const int row = SelectedObject(s);
  if (row < 0) return Alert();
  s->Begin(QM_BEGIN_TAG);
  HexKey k;
  ReadViewEntry(s, row, s->currentFrame, &k);
  if (k.state != 0) {
    // A toggle: a key (2) becomes a plain entry (1) and a plain entry becomes a key. State 0 means
    // there is no entry to change.
    k.state = k.state == 2 ? 1 : 2;
    // A key with every channel unkeyed is no key: re-interpolating would
    // turn it straight back into a plain entry.
    if (k.state == 2 && (k.keyTypes & kAllUnkeyed) == kAllUnkeyed) k.keyTypes &= ~kAllUnkeyed;
    WriteViewEntry(s, row, s->currentFrame, k);
  }
  s->Accept("Set path key");
}

void OnMeshFlag(QilI* s, int field, const char* label) {
  const int n = MeshCount(s);
  if (n == 0) return;
  // The first listed mesh decides for all. With on, off, on, the first click turns every mesh off
  // and the next turns them all on, so a mixed selection becomes uniform.
  const int on = s->GetInt(A_MESH, ListedMesh(s, 0), field) ? 0 : 1;
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0; i < n; ++i) s->SetInt(on, A_MESH, ListedMesh(s, i), field);
  s->Accept(label);
  FlushMeshGLCaches(s);
}

void ClearKeySelectionsIfAny(QilI* s) {
  if (s->GetSafeCount(A_SCENE, ScnF::KeySelections) > 0) s->ClearKeySelections();
}

// Deletes one object while keeping the active object active where possible. The active one is
// remembered by unique id, since its row number need not survive the deletion.
void DeleteGeoHObject(QilI* s, int row) {
  s->Begin(QM_BEGIN_TAG);
  int64_t active = 0;
  s->Get(DT_LONG, &active, sizeof active, A_OBJ, s->activeObject.row, ObjF::UniqueId);
  const ObjRef first{0};
  // Object 0 becomes active and the selection is dropped first, so neither refers to the object
  // while it is being deleted.
  SetActiveObject(s, &first, 0);
  SelectThing(s, nullptr);
  ObjRef o{row};
  DeleteSceneObject(s, &o);
  s->ClearKeySelections();
  const int again = FindRowByRuid(s, active, A_OBJ, ObjF::UniqueId);
  // When the active object was the deleted one, its id is no longer found and object 0 stays
  // active.
  if (again >= 0) {
    const ObjRef back{again};
    SetActiveObject(s, &back, 0);
  }
  s->Accept("Delete GeoH object");
  SyncActiveObject(s);
  FlushMeshGLCaches(s);
}

// One press deletes one kind of thing: meshes if any are selected, else trackers, else the
// selected object or other item. Each path makes its own undo step and clears key selections,
// which could refer to what was deleted.
void OnDelete(QilI* s) {
  if (const int n = MeshCount(s)) {
    s->Begin(QM_BEGIN_TAG);
    DeleteSelectedMeshes(s);
    ClearKeySelectionsIfAny(s);
    s->Accept("Delete meshes");
    FlushMeshGLCaches(s);
    return;
  }
  if (s->SelectedCount() > 0) {
    s->Begin(QM_BEGIN_TAG);
    DeleteTrackers(s, nullptr);
    s->ClearKeySelections();
    s->Accept("Delete trackers");
    return;
  }
  Thing* item = GetSelectionThing(s);
  const int row = ObjectOf(item);
  if (IsGeoH(s, row)) {
    // This return passes by the delete at the end of the function, so the item is freed here.
    delete item;
    return DeleteGeoHObject(s, row);
  }
  if (item && item->Can(CAN_DELETE)) {
    s->Begin(QM_BEGIN_TAG);
    item->Delete();
    SelectThing(s, nullptr);
    s->ClearKeySelections();
    s->Accept("Delete something");
    FlushMeshGLCaches(s);
  }
  delete item;
}

// Works in two stages. The first use clears the solved path; when that is already empty, the next
// one offers to remove the seed path's keys.
void OnReset(QilI* s) {
  const int row = SelectedObject(s);
  if (row < 0) {
    AskBox(s, "Select a camera or moving object", MB_OK);
    return;
  }
  const ObjRef o{row}, camera = s->GetObjCamera(o);
  int answer = IDYES;
  // A moving object uses its camera's field of view, so the user is asked before that is touched.
  // For a camera the answer stays Yes and its field of view is reset with the path.
  if (camera.row != row) answer = AskBox(s, "Reset FOV track?", MB_YESNOCANCEL);
  if (answer == IDCANCEL) return;
  if (s->GetSafeCount(A_OBJ, row, ObjF::SolvedPath) > 0) {
    s->Begin(QM_BEGIN_TAG);
    s->ClearObjSolvedPath(o);
    if (answer == IDYES) s->ClearObjSolvedFOV(camera);
    s->Accept("Reset solved path");
    return;
  }
  if (AskBox(s, "Solved path already erased.\rRemove keys from seed path?", MB_OKCANCEL) != IDOK) return;
  s->Begin(QM_BEGIN_TAG);
  // The path may be stored for more or fewer frames than the object reports, so the longer counts:
  // lengths 120 and 100 give a last frame of 119.
  const int last = std::max(s->GetSafeCount(A_OBJ, row, ObjF::SeedPath), s->GetObjFrameCount(o)) - 1;
  s->UnkeyObjSeedPath(o, 0, last);
  // The field-of-view track has its own length and may run past the path, so its range is widened
  // to cover it.
  if (answer == IDYES) s->UnkeyObjSeedFOV(camera, 0, std::max(last, s->GetSafeCount(A_OBJ, camera.row, ObjF::SeedFov) - 1));
  s->Accept("Reset seed path");
}

void OnBlast(QilI* s) {
  const int row = SelectedObject(s);
  if (row < 0) {
    AskBox(s, "Select a camera or moving object", MB_OK);
    return;
  }
  const int answer = AskBox(s, "Save solved field-of-view as well as camera/object path?", MB_YESNOCANCEL);
  if (answer == IDCANCEL) return;
  const ObjRef o{row}, camera = s->GetObjCamera(o);
  const int shot = s->GetInt(A_OBJ, row, ObjF::Shot);
  const int first = s->GetInt(A_SHOT, shot, ShotF::Start), last = s->GetInt(A_SHOT, shot, ShotF::Stop);
  s->Begin(QM_BEGIN_TAG);
  // Both ends of the shot's play range are included; keys outside it are left alone.
  for (int f = first; f <= last; ++f) {
    HexKey k;
    if (s->GetObjPathKey(o, f, &k, kPathSolvedElseSeed) == 2) {
      k.state = 2;
      // With the unkeyed bits cleared, every channel of the copied entry counts as keyed in the
      // seed path.
      k.keyTypes &= ~kAllUnkeyed;
      s->SetObjPathKey(o, f, &k, kPathSeed);
    }
    // The field of view is tested by itself, so a frame may give a path key without one, or the
    // reverse.
    double fov = 0;
    if (answer == IDYES && s->GetObjFOV(camera, f, &fov) == 2) s->SetObjSeedFOV(camera, f, 2, fov);
  }
  // Runs after the loop, when all the new keys are in place for it to work from.
  s->InterpolateObjPath(o, 1, 0);
  if (answer == IDYES) s->InterpolateObjFOV(camera, 1, 0);
  s->Accept("Blast path as seed keys");
}

void OnCreateTexture(QilI* s, HWND hwnd) {
  Thing* item = GetSelectionThing(s);
  const int mesh = item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  delete item;
  if (mesh < 0) return;
  const int on = IsDlgButtonChecked(hwnd, kXyzCreateTexture) == 1 ? 1 : 0;
  s->Begin(QM_BEGIN_TAG);
  // Turning the texture on ties it to the active shot; turning it off leaves the stored shot as it
  // was.
  if (on) s->SetInt(s->activeShot, A_MESH, mesh, MeshF::TexShot);
  s->SetInt(on, A_MESH, mesh, MeshF::TextureMode);
  s->Accept("Create Texture");
}

void OnExportable(QilI* s, HWND hwnd) {
  const bool on = IsDlgButtonChecked(hwnd, kXyzExportable) == 1;
  s->Begin(QM_BEGIN_TAG);
  Tab<Thing*> items;
  GetSelectionThings(s, &items, true);
  for (int i = 0; i < items.Count(); ++i) {
    items[i]->SetExported(on);
    // The list holds Things this function owns, so each is freed once its flag is set.
    delete items[i];
  }
  s->Accept("Set Exportable");
}

void OnTexturePanel(QilI* s) {
  // An open panel is closed by the same button that opens it. The new window is kept in the
  // scene's slot, which is how the next click tells the two cases apart.
  if (s->texturePanel) SendMessage(s->texturePanel, WM_CLOSE, 0, 0);
  else if (gHooks.openTexturePanel) s->texturePanel = gHooks.openTexturePanel(s);
}

void OnVertexCache(QilI* s) {
  // The dialog works on a single mesh, so several bring up a message, and none does nothing.
  const int n = MeshCount(s);
  if (n > 1) AskBox(s, "Please select a single mesh.", MB_OK | MB_ICONWARNING);
  else if (n == 1 && gHooks.toggleVertexCacheDialog) gHooks.toggleVertexCacheDialog(s);
}

}  // namespace

// Replaces the whole set, so a hook left empty in the new set turns its button's action off.
void InstallXyzPanelHooks(const XyzPanelHooks& hooks) { gHooks = hooks; }

namespace xyzpanel {

// Cases that break share the view refresh at the end. Those that return skip it, and the creation
// list refreshes the views itself when a new kind is taken.
void Command(QilI* s, HWND hwnd, int id, int code) {
  switch (id) {
    case kXyzCreateList:
      if (code == kCbnSelChange) OnCreationList(s, hwnd);
      return;
    case kXyzCreate: case kXyzShow: case kXyzMove: case kXyzRotate: case kXyzScale: case kXyzSegments:
    case kXyzCosys: case kXyzLock: case kXyzWhole: case kXyzCastShadows: case kXyzCatchShadows:
    case kXyzReloadMesh: case kXyzFar:
      DoAction(s, id, 0);
      return;
    case kXyzTexturePanel: return OnTexturePanel(s);
    case kXyzVtxCache: return OnVertexCache(s);
    case kXyzSwatch: OnSwatch(s, hwnd, code); break;
    case kXyzMakeKey: OnMakeKey(s); break;
    case kXyzBackFaces: OnMeshFlag(s, MeshF::BackFace, "Backface"); break;
    case kXyzInvertNormals: OnMeshFlag(s, MeshF::InvertNormals, "Invert Normal"); break;
    case kXyzDelete: OnDelete(s); break;
    case kXyzReset: OnReset(s); break;
    case kXyzBlast: OnBlast(s); break;
    case kXyzCreateTexture: OnCreateTexture(s, hwnd); break;
    case kXyzExportable: OnExportable(s, hwnd); break;
    default: return;
  }
  UpdateAllViews(s, 0);
}

}  // namespace xyzpanel
