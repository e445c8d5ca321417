/*
 * Fills the 3-D object panel's controls from the scene and routes its dialog messages.
 * WM_INITDIALOG stores the scene pointer in the window's user data; later messages fetch it from
 * there, and those arriving before it is set or after it is cleared get 0. Button and list
 * commands go to Command and spinner messages to XyzSpinnerNotify, while RefreshXyzPanel takes the
 * current selection and passes it through the Show helpers, which read the scene and write control
 * states. Those helpers mostly compare before they write, so frequent refreshes touch few
 * controls. The swatch colour and the Lock and Whole states at opening are kept per process, not
 * per window.
 */
#include "panels/xyzpanel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "core/base/globals.h"
#include "core/transform.h"
#include "mesh/data/meshrow.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "panels/xyzpanel_pvt.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

// The largest finite float, held as a double: spinners limited by it are in effect unbounded, yet
// their values still fit a float.
constexpr double kLargestFloat = 3.4028234663852886e38;
// Radians, as the rotation spinners count: 0.05 * pi / 180.
constexpr double kAngleStep = 0.0008726646259971648;  // 0.05 degree
// All six channel bits that ChannelBit can return, 0x100 to 0x2000, or-ed together; used for a
// frame that holds no key.
constexpr int kAllUnkeyed = 0x3f00;
constexpr int kCbnSelChange = 1;

// No row count is passed along with this table, so the closing row with id 0 and a null text must
// stay last.
const ToolTipRow kXyzTips[] = {
    {kXyzCreateList, "Object type to be created."},
    {kXyzCreate, "Create an object of the given type."},
    {kXyzShow, "Show or hide the selected object."},
    {kXyzDelete, "Delete selected object."},
    {kXyzSwatch,
     "Illumination color, if present, or static color of selected object, click to change. Use Hierarchy View for "
     "static color of illuminated objects."},
    {kXyzMove, "Move object in viewports."},
    {kXyzRotate, "Rotate object in viewports. Lock selection to rotate around any point."},
    {kXyzScale, "Scale object in viewports. Lock selection to scale around any point."},
    {kXyzSegments, "Number of segments in built-in mesh objects."},
    {kXyzCosys, "Coordinate system for viewports."},
    {kXyzSpinX, "Selected object X position/rotation/scale."},
    {kXyzSpinY, "Selected object Y position/rotation/scale."},
    {kXyzSpinZ, "Selected object Z position/rotation/scale."},
    {kXyzDistance,
     "Move tool: move 1 object towards/away from camera. Scale tool: Overall scaling for selected object. "
     "Alt/command-drag to reposition object along line of sight to maintain same visual size!"},
    {kXyzBackFaces, "Don't show 'inside' of objects."},
    {kXyzInvertNormals, "Flip normals from 'inside' to 'outside.'"},
    {kXyzLock, "Lock selection from viewport changes."},
    {kXyzMakeKey, "Make a key on path from current solved position."},
    {kXyzReset, "Clear the camera/object path and FOV history."},
    {kXyzBlast, "Save whole solved path as a seed path."},
    {kXyzWhole,
     "Moving etc the object affects the whole path, trackers, meshes... See also 'Whole affects meshes' on "
     "right-click menus."},
    {kXyzCastShadows, "Mesh or Light casts shadows in the perspective window(s)."},
    {kXyzCatchShadows, "Mesh catches shadows in the perspective window(s)."},
    {kXyzReloadMesh,
     "Reload mesh from source disk file. Use the 'File/Import/Replace Mesh' menu item to change to a different "
     "mesh, such as a different resolution version."},
    {kXyzOpacity, "Mesh opacity in perspective window"},
    {kXyzFar, "Mesh is far away (translation parented to camera!)"},
    {kXyzExportable,
     "Selected item(s) is/are eligible for export to other applications (determined by exporter also)"},
    {kXyzVtxCache,
     "Set vertex cache file (ABC/MCX/MDD/PC2) and its axis mode. Clear the file by canceling this dialog, then "
     "answering yes."},
    {0, nullptr},
};

// The creation kind of each built-in list position.
constexpr int kBuiltInKinds[14] = {0, 1, 2, 3, 4, 5, 11, 13, 12, 6, 7, 8, 9, 10};
// Parallel to kBuiltInKinds: both must be reordered together. Position 6 is "Disk" and creates
// kind 11, position 9 is "Earthling" and creates kind 6.
const char* const kBuiltInNames[14] = {"Box",          "Pyramid",   "Plane",  "Sphere", "Cylinder",
                                       "Cone",         "Disk",      "Hemisphere", "Dummy Camera", "Earthling",
                                       "Teapot",       "Matrix",    "Helper Point", "Flex"};

// Lock and Whole as they were when the panel last opened: closing turns
// off only what the user turned on meanwhile.
int gLockAtOpen = 0, gWholeAtOpen = 0;

using namespace xyzpanel;

// Reads the text back first and writes only a difference, which spares a repaint on each refresh.
// The buffer holds 255 characters, so a longer text would compare as different and be set every
// time.
void SetItemText(HWND hwnd, int id, const char* text) {
  char now[256] = {};
  GetDlgItemText(hwnd, id, now, sizeof now);
  if (Str(now) != text) SetDlgItemText(hwnd, id, text);
}

// Falls back to 1 when there is no active object or its row lies past the table, so position steps
// become 0.005 * 1 = 0.005.
double WorldSize(QilI* s) {
  const ObjRef o = s->activeObject;
  return o.Ok() && o.row < s->GetSafeCount(A_OBJ) ? s->GetDouble(A_OBJ, o.row, ObjF::WorldSize) : 1;
}

// Sets hard and soft limits alike and makes the starting value the default as well. A dialog
// without the control is passed over.
void SetUpSpinner(HWND hwnd, int id, int kind, double lo, double hi, double step, double value) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  sp->kind = kind;
  sp->minimum = sp->softMinimum = lo;
  sp->maximum = sp->softMaximum = hi;
  sp->step = step;
  sp->decimals = kind == kSpinnerInteger ? 0 : 3;
  sp->defaultValue = value;
  SpinnerSetValue(sp, value);
  InvalidateRect(sp->window, nullptr, FALSE);
}

// The key mark belongs to the spinner, not to the window's enabled state, so a change of it needs
// its own repaint; an unchanged mark causes none.
void SpinnerLook(HWND hwnd, int id, bool enabled, bool keyed) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  EnableItem(hwnd, id, enabled);
  if (sp->keyIndicator != (keyed ? 1 : 0)) {
    sp->keyIndicator = keyed ? 1 : 0;
    InvalidateRect(sp->window, nullptr, FALSE);
  }
}

// The file name without folder and extension; a dot followed only by
// digits starts none (a frame number).
Str BareName(const char* path) {
  std::string p = path ? path : "";
  // The folder goes first, so a dot in a folder name can't be taken for the start of an extension.
  if (const size_t slash = p.find_last_of("/\\"); slash != std::string::npos) p = p.substr(slash + 1);
  // Only the last dot counts: "chair.v2.obj" gives "chair.v2", while "shot.0012" stays whole. A
  // name that ends in a dot keeps it, since nothing follows.
  if (const size_t dot = p.rfind('.'); dot != std::string::npos && dot + 1 < p.size()) {
    bool digits = true;
    for (size_t i = dot + 1; i < p.size(); ++i) digits = digits && p[i] >= '0' && p[i] <= '9';
    if (!digits) p.resize(dot);
  }
  return Str(p.c_str());
}

// Custom meshes are appended after the 14 built-in names, so custom mesh i sits at position 14 +
// i. The two index conversions below rely on this order.
void FillCreationList(QilI* s, HWND hwnd) {
  HWND list = GetDlgItem(hwnd, kXyzCreateList);
  if (!list) return;
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  for (const char* name : kBuiltInNames) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (int i = 0; i < s->customMeshes.Count(); ++i) {
    const Str name = BareName(s->customMeshes[i]);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
  }
  SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(CreationKindToListIndex(s->ui.createType)), 0);
}

// The user data is set first because SceneOfPanel depends on it. Spinner ranges, button modes and
// the creation list come before the full refresh, which then loads the real values over these
// starting ones, and the opening event is posted once all is in place.
void Init(QilI* s, HWND hwnd) {
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kXyzPanelTemplate);
  s->panelWindows[kXyzPanelIndex] = hwnd;
  const double world = WorldSize(s);
  for (int id : {kXyzSpinX, kXyzSpinY, kXyzSpinZ}) SetUpSpinner(hwnd, id, 3, -kLargestFloat, kLargestFloat, 0.005 * world, 0);
  SetUpSpinner(hwnd, kXyzDistance, 0, 0, kLargestFloat, 0.01, 1);
  SetUpSpinner(hwnd, kXyzOpacity, 0, 0, 1, 0.005, 1);
  // These buttons hold a down state. Make Key is not among them: ShowSelectionControls drives its
  // check only while its toggles field is 0.
  for (int id : {kXyzLock, kXyzWhole, kXyzMove, kXyzRotate, kXyzScale, kXyzSegments, kXyzCreate, kXyzCosys, kXyzFar,
                 kXyzVtxCache})
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->toggles = 1;
  SetDown(hwnd, kXyzLock, s->ui.shouldLock != 0);
  SetDown(hwnd, kXyzWhole, s->wholePath != 0);
  FillCreationList(s, hwnd);
  // Must be read before the user can press either button, since Destroy compares against these
  // values.
  gLockAtOpen = s->ui.shouldLock;
  gWholeAtOpen = s->wholePath;
  if (HWND swatch = GetDlgItem(hwnd, kXyzSwatch)) SetSwatchChooserOwner(swatch, s->mainWindow);
  s->xyzPanelTips = CreateDialogToolTips(s, kXyzTips, hwnd, 1);
  RefreshXyzPanel(s, hwnd, 0);
  UIEventNotes::Post(kXyzPanelTemplate, hwnd, 4);
}

// Runs while the scene pointer and the window are still valid. A state that was already on at
// opening is left as it now stands; one that was off is cleared.
void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kXyzPanelTemplate, hwnd, 5);
  if (!gLockAtOpen) s->ui.shouldLock = 0;
  if (!gWholeAtOpen) s->wholePath = 0;
  // A spinner drag may still be in progress when the window goes. Its open hold is cancelled,
  // because no spinner remains to finish it.
  if (s->xyzDragSpinner != 0) {
    if (s->holding) s->Cancel();
    s->xyzDragSpinner = 0;
  }
  CarrierPanelDestroyed(s, kXyzPanelIndex, hwnd, &s->xyzPanelTips);
}

// --- refresh ---

void ShowPathKeyed(QilI* s, HWND hwnd, int mode, int row) {
  HexKey k{};
  // The solved path is used only if it has entries and the view isn't showing the seed path;
  // otherwise the seed path is read.
  const bool solved = s->GetSafeCount(A_OBJ, row, ObjF::SolvedPath) > 0 && !s->showSeedPath;
  const int field = solved ? ObjF::SolvedPath : ObjF::SeedPath;
  const int n = s->GetSafeCount(A_OBJ, row, field);
  // A frame past the end reads the last entry: with 100 entries, frame 120 reads entry 99.
  if (n > 0) s->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, row, field, s->currentFrame < n ? s->currentFrame : n - 1);
  // State 2 marks a keyed entry. Its keyTypes bits name the channels that are not keyed, hence the
  // negation below; any other state leaves all channels unmarked.
  const int bits = k.state == 2 ? k.keyTypes : kAllUnkeyed;
  const int ids[3] = {kXyzSpinX, kXyzSpinY, kXyzSpinZ};
  for (int i = 0; i < 3; ++i) SpinnerLook(hwnd, ids[i], IsWindowEnabled(GetDlgItem(hwnd, ids[i])) != 0,
                                          !(bits & ChannelBit(s, mode, ids[i])));
}

// One set of three spinners serves all four tools, so kind, limits, step and decimals are
// rewritten on each refresh together with the values. The tool number indexes both tables: 0 move,
// 1 rotate, 2 scale, 3 segments.
void ShowValues(QilI* s, HWND hwnd, Thing* item, int row) {
  const int mode = s->ui.toolType;
  static const int kinds[4] = {3, kSpinnerAngle, kSpinnerDecimal, kSpinnerInteger};
  static const int caps[4] = {CAN_MOVE, CAN_ROTATE, CAN_SCALE, CAN_DIVS};
  // A debug build stops here on an unknown tool; with asserts compiled out, the next line treats
  // it as Move and keeps the table lookups in range.
  if (mode < 0 || mode > 3) assert(0);
  const int m = mode < 0 || mode > 3 ? 0 : mode;
  const double step = m == 0 ? 0.005 * WorldSize(s) : m == 1 ? kAngleStep : m == 2 ? 0.01 : 1;
  const double lo = m == 3 ? kXyzMinSegments : -kLargestFloat, hi = m == 3 ? kXyzMaxSegments : kLargestFloat;
  double v[3] = {0, 0, 0};
  item->GetValue(m, s->currentFrame, v);
  const bool enabled = item->Can(caps[m]);
  // Scale and segment counts show no key mark; only Move and Rotate ask the item.
  const bool keyed = m <= 1 && item->IsKeyAt(s->currentFrame);
  const int ids[3] = {kXyzSpinX, kXyzSpinY, kXyzSpinZ};
  for (int i = 0; i < 3; ++i) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, ids[i]));
    if (!sp) continue;
    sp->kind = kinds[m];
    sp->decimals = m == 3 ? 0 : 3;
    sp->step = step;
    sp->minimum = sp->softMinimum = lo;
    sp->maximum = sp->softMaximum = hi;
    // An infinite or NaN component is shown as 0.
    SpinnerSetValue(sp, std::isfinite(v[i]) ? v[i] : 0);
    InvalidateRect(sp->window, nullptr, FALSE);
    SpinnerLook(hwnd, ids[i], enabled, keyed);
  }
  // Has to follow the loop, because the loop's SpinnerLook would overwrite the per-channel marks.
  if (row >= 0 && m <= 1) ShowPathKeyed(s, hwnd, m, row);
}

// The meaning of this spinner depends on the tool: a scale factor for Scale, the distance to the
// active camera for Move, and nothing for the other two, where it is disabled and keeps its last
// number.
void ShowDistance(QilI* s, HWND hwnd, Thing* item, int row) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, kXyzDistance));
  if (!sp) return;
  const int mode = s->ui.toolType;
  if (mode == 2) {
    // A camera or moving object can be scaled as a whole path, or in solver mode 10, even if the
    // item itself reports that it can't scale.
    EnableItem(hwnd, kXyzDistance, row >= 0 && (s->wholePath || IsGeoH(s, row)) ? true : item->Can(CAN_SCALE));
    sp->kind = kSpinnerDecimal;
    sp->step = 0.01;
    // Goes back to the neutral factor 1 at each refresh, so the number is relative to the present
    // size and is not a stored scale.
    SpinnerSetValue(sp, 1);
  } else if (mode == 0) {
    EnableItem(hwnd, kXyzDistance, true);
    HexKey c{};
    s->GetObjPathKey(s->GetObjCamera(s->activeObject), s->currentFrame, &c, kPathSolvedElseSeed);
    Transform world;
    item->GetWorldTransform(s->currentFrame, world);
    // Elements 9 to 11 of the transform hold the translation. Offsets of 2, 3 and 6 from the
    // camera show as sqrt(4 + 9 + 36) = 7.
    const double dx = world.m[9] - c.x, dy = world.m[10] - c.y, dz = world.m[11] - c.z;
    sp->kind = 3;
    sp->step = 0.005 * WorldSize(s);
    SpinnerSetValue(sp, std::sqrt(dx * dx + dy * dy + dz * dz));
  } else {
    EnableItem(hwnd, kXyzDistance, false);
  }
  InvalidateRect(sp->window, nullptr, FALSE);
}

// Loads what depends on one selected item. Path buttons need a camera or moving object, Reload
// needs a mesh with an import file, and Opacity needs a mesh.
void ShowSelectionControls(QilI* s, HWND hwnd, Thing* item) {
  const int row = ObjectOf(item);
  ShowValues(s, hwnd, item, row);
  ShowDistance(s, hwnd, item, row);
  const int mesh = item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  if (mesh < 0) {
    EnableItem(hwnd, kXyzReloadMesh, false);
    EnableItem(hwnd, kXyzOpacity, false);
  } else {
    Str file;
    s->GetString(&file, A_MESH, mesh, MeshF::ImportFile);
    EnableItem(hwnd, kXyzReloadMesh, file.Len() > 0);
    EnableItem(hwnd, kXyzOpacity, true);
    if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, kXyzOpacity))) SpinnerSetValue(sp, s->GetDouble(A_MESH, mesh, MeshF::Opacity));
  }
  for (int id : {kXyzMakeKey, kXyzReset, kXyzBlast}) EnableItem(hwnd, id, row >= 0);
  if (Butt* b = ButtOf(GetDlgItem(hwnd, kXyzMakeKey))) {
    HexKey k{};
    const int keyed = row >= 0 && s->GetObjPathKey(ObjRef{row}, s->currentFrame, &k, kPathView) == 2 ? 1 : 0;
    // The button's check doubles as a key light for the current frame. It is changed only when it
    // differs.
    if (b->toggles == 0 && (SendMessage(b->window, BM_GETCHECK, 0, 0) > 0) != (keyed != 0))
      SendMessage(b->window, BM_SETCHECK, keyed, 0);
  }
  Str cache;
  if (mesh >= 0) s->GetString(&cache, A_MESH, mesh, MeshF::VertexCache);
  EnableItem(hwnd, kXyzVtxCache, true);
  SetDown(hwnd, kXyzVtxCache, cache.Len() > 0);
}

// With flags bit 0 set, everything here keeps its last look, so a brief loss of selection doesn't
// make the controls flicker between states.
void ShowNoSelection(HWND hwnd, int flags) {
  if (flags & 1) return;
  for (int id : {kXyzReloadMesh, kXyzMakeKey, kXyzReset, kXyzBlast}) EnableItem(hwnd, id, false);
  for (int id : {kXyzSpinX, kXyzSpinY, kXyzSpinZ, kXyzDistance, kXyzOpacity}) SpinnerLook(hwnd, id, false, false);
  SetDown(hwnd, kXyzVtxCache, false);
  EnableItem(hwnd, kXyzVtxCache, false);
}

// Show/Hide, shadows, normals and Far by what is selected.
void ShowMeshFlags(QilI* s, HWND hwnd, Thing* item, int flags) {
  // Listed meshes take precedence over selected trackers, and those over the single item. With
  // several meshes or trackers, the first one alone decides what is shown.
  const int n = MeshCount(s), t = s->SelectedCount();
  if (n > 0) {
    const int m = ListedMesh(s, 0);
    for (int id : {kXyzShow, kXyzBackFaces, kXyzInvertNormals, kXyzCastShadows, kXyzCatchShadows}) EnableItem(hwnd, id, true);
    // The label names what a click will do, so a visible mesh reads "Hide".
    SetItemText(hwnd, kXyzShow, s->GetInt(A_MESH, m, MeshF::Show) ? "Hide" : "Show");
    // Two flags in one number: bit 1 casts and bit 0 catches, so 3 checks both boxes and 2 only
    // the first.
    const int shadow = s->GetInt(A_MESH, m, MeshF::Shadow);
    CheckDlgButton(hwnd, kXyzCastShadows, (shadow & 2) ? 1 : 0);
    CheckDlgButton(hwnd, kXyzCatchShadows, (shadow & 1) ? 1 : 0);
    CheckDlgButton(hwnd, kXyzBackFaces, s->GetInt(A_MESH, m, MeshF::BackFace) ? 1 : 0);
    CheckDlgButton(hwnd, kXyzInvertNormals, s->GetInt(A_MESH, m, MeshF::InvertNormals) ? 1 : 0);
    // The far flag counts only while the mesh has a parent; without one the button stays up even
    // if the flag is set.
    const bool far = s->GetInt(A_MESH, m, MeshF::Parent) >= 0 && s->GetInt(A_MESH, m, MeshF::IsFar) != 0;
    EnableItem(hwnd, kXyzFar, true);
    SetDown(hwnd, kXyzFar, far);
    return;
  }
  if (t > 0) {
    EnableItem(hwnd, kXyzShow, true);
    SetItemText(hwnd, kXyzShow, s->GetInt(A_TRACKER, s->GetSelected(0), TrkF::Show) == 0 ? "Show" : "Hide");
  } else {
    const bool can = item && item->Can(CAN_SHOWHIDE);
    EnableItem(hwnd, kXyzShow, can);
    SetItemText(hwnd, kXyzShow, can && !item->IsHidden() ? "Hide" : "Show");
  }
  if (flags & 1) return;
  const int light = item && item->GetKind() == KIND_LIGHT ? item->GetIndex() : -1;
  // The item's light index is checked against the table before the row is read. Lights use just
  // the cast box; the mesh-only boxes are turned off below.
  const bool isLight = light >= 0 && light < s->GetSafeCount(A_LIGHT);
  EnableItem(hwnd, kXyzCastShadows, isLight);
  CheckDlgButton(hwnd, kXyzCastShadows, isLight && s->GetInt(A_LIGHT, light, LightRowF::CastShadow) ? 1 : 0);
  for (int id : {kXyzCatchShadows, kXyzBackFaces, kXyzInvertNormals}) EnableItem(hwnd, id, false);
  SetDown(hwnd, kXyzFar, false);
  EnableItem(hwnd, kXyzFar, false);
}

// Illumination at the current frame comes first, then the tracker's own colour, then a preference
// colour if that one is the default.
int TrackerShownColor(QilI* s, int t) {
  if (s->HasIlluminationKeys(t)) {
    double rgb[3];
    s->GetIllumination(t, s->currentFrame, rgb);
    int c = 0;
    // Packs the first component into the lowest byte, as COLORREF does. An input of (1, 0.5, 0)
    // gives 255 and 128, thus 0x0080FF; clamping keeps a value above 1 from spilling into the next
    // byte.
    for (int i = 0; i < 3; ++i) c |= static_cast<int>(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255)) << (8 * i);
    return c;
  }
  const int c = s->GetInt(A_TRACKER, t, s->useAlternateColors ? TrkF::AltColor : TrkF::Color);
  if (c != kDefaultColor) return c;
  // The order decides when both apply: a zero-weighted tracker gets its own colour even if it came
  // from a blip.
  const int pref = s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted) ? kColorZwtTrackers
                   : s->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0 ? kColorAutoTrackers
                                                                    : kColorTrackers;
  return PrefColor(pref);
}

// Returns the colour to show and reports through enabled whether it may be changed. A light gives
// its colour even when it can't be edited, while other uncolourable items give the neutral
// kXyzNoColor.
int SwatchColor(QilI* s, Thing* item, bool* enabled) {
  const int n = MeshCount(s), t = s->SelectedCount();
  *enabled = true;
  if (n > 0 || t > 0) {
    int shown = -1;
    for (int i = 0; i < (n > 0 ? n : t); ++i) {
      const int c = n > 0 ? GetMeshDisplayColor(s, ListedMesh(s, i), s->currentFrame) : TrackerShownColor(s, s->GetSelected(i));
      // Mixed colours end the search with a neutral colour. The starting value -1 lets the first
      // one through without a comparison.
      if (shown >= 0 && c != shown) return n > 0 ? kXyzNoColor : kDefaultColor;
      shown = c;
    }
    return shown;
  }
  if (!item) {
    *enabled = false;
    return kXyzNoColor;
  }
  *enabled = item->Can(CAN_COLOR);
  if (item->GetKind() == KIND_LIGHT && item->GetIndex() >= 0) {
    const int l = item->GetIndex();
    return LightColorIsAnimated(s, l) ? GetLightColorRGB(s, l, s->currentFrame) : s->GetInt(A_LIGHT, l, LightF::Color);
  }
  return *enabled ? item->GetColor() : kXyzNoColor;
}

// The list hands over its items, so each is deleted after it is counted, including those that
// can't be exported.
void ShowExportable(QilI* s, HWND hwnd) {
  Tab<Thing*> items;
  GetSelectionThings(s, &items, true);
  int on = 0, off = 0;
  for (int i = 0; i < items.Count(); ++i) {
    if (items[i]->Can(CAN_EXPORT)) (items[i]->IsExported() ? on : off)++;
    delete items[i];
  }
  EnableItem(hwnd, kXyzExportable, on + off > 0);
  // Three states: all exported gives 1, none gives 0 and a mixture gives 2, so two on and one off
  // shows as indeterminate. With nothing eligible the box is disabled and its check left alone.
  if (on + off > 0) CheckDlgButton(hwnd, kXyzExportable, off == 0 ? 1 : on == 0 ? 0 : 2);
}

void ShowTools(QilI* s, HWND hwnd) {
  const int mode = s->ui.toolType, creating = s->ui.createMshMode != 0;
  SetDown(hwnd, kXyzCreate, creating);
  const int tools[4] = {kXyzMove, kXyzRotate, kXyzScale, kXyzSegments};
  // While creating, all four tool buttons are up, since the Create button then stands for the
  // active mode.
  for (int i = 0; i < 4; ++i) SetDown(hwnd, tools[i], !creating && mode == i);
  SetDown(hwnd, kXyzWhole, s->wholePath != 0);
  SetDown(hwnd, kXyzLock, s->ui.shouldLock != 0);
  SetDown(hwnd, kXyzCosys, s->ui.toolCosys == 1);
  SetItemText(hwnd, kXyzCosys, s->ui.toolCosys == 1 ? "Object" : "World");
  HWND list = GetDlgItem(hwnd, kXyzCreateList);
  const int at = CreationKindToListIndex(s->ui.createType);
  // Setting the list only on a difference avoids disturbing it at each refresh. A negative
  // creation type maps to -1, which clears the choice.
  if (list && SendMessage(list, CB_GETCURSEL, 0, 0) != at) SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void ShowTexture(QilI* s, HWND hwnd, Thing* item) {
  const int mesh = item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  EnableItem(hwnd, kXyzTextureName, mesh >= 0);
  EnableItem(hwnd, kXyzCreateTexture, mesh >= 0);
  // Without a mesh the disabled controls keep the last name and check.
  if (mesh < 0) return;
  Str file;
  s->GetString(&file, A_MESH, mesh, MeshF::TextureFile);
  SetItemText(hwnd, kXyzTextureName, file.Len() ? BareName(file.Text()).Text() : "<none>");
  CheckDlgButton(hwnd, kXyzCreateTexture, s->GetInt(A_MESH, mesh, MeshF::TextureMode) ? 1 : 0);
}

}  // namespace

namespace xyzpanel {

// Null until WM_INITDIALOG has stored the scene and again once WM_DESTROY has cleared it.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// Ignores an id the dialog doesn't have, and calls EnableWindow only on a change.
void EnableItem(HWND hwnd, int id, bool on) {
  HWND c = GetDlgItem(hwnd, id);
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}

// Any nonzero check state counts as down, so an indeterminate button (2) is not rewritten when
// down is wanted.
void SetDown(HWND hwnd, int id, bool down) {
  if (HWND c = GetDlgItem(hwnd, id); c && (SendMessage(c, BM_GETCHECK, 0, 0) != 0) != down)
    SendMessage(c, BM_SETCHECK, down ? 1 : 0, 0);
}

bool IsDown(HWND hwnd, int id) {
  HWND c = GetDlgItem(hwnd, id);
  return c && SendMessage(c, BM_GETCHECK, 0, 0) > 0;
}

int MeshCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }
int ListedMesh(QilI* s, int i) { return s->GetInt(A_SCENE, ScnF::MultiSelection, i); }

// Hands out a reference to one shared value, which RefreshXyzPanel writes. It is -1 before the
// first refresh.
int& ShownSwatch() {
  static int colour = -1;
  return colour;
}

int ObjectOf(Thing* item) {
  if (!item) return -1;
  const ObjRef o = item->GetObject();
  return o.Ok() ? o.row : -1;
}

// Accepts the -1 that ObjectOf returns for no object, without reading the table.
bool IsGeoH(QilI* s, int row) { return row >= 0 && s->GetInt(A_OBJ, row, ObjF::SolverMode) == 10; }

int ChannelBit(QilI* s, int mode, int spinner) {
  // Works because the X, Y and Z spinner ids are consecutive: 1109 - 1107 = 2 for Z.
  const int axis = spinner - kXyzSpinX;
  if (mode == 1) return axis == 0 ? 0x1000 : axis == 1 ? 0x800 : 0x2000;
  if (axis == 0) return 0x100;
  const bool yUp = s->GetInt(A_SCENE, ScnF::AxisMode) != 0;
  // The Y and Z position bits swap with the scene's axis mode. If it is nonzero, Y gives 0x400 and
  // Z 0x200; if it is zero, Y gives 0x200 and Z 0x400. The rotation bits above don't depend on it.
  return (axis == 1) == yUp ? 0x400 : 0x200;
}

void ReadViewEntry(QilI* s, int row, int frame, HexKey* key) {
  *key = HexKey{};
  s->GetObjPathKey(ObjRef{row}, frame, key, kPathView);
}

// The entries between keys depend on the one just written, so the path is interpolated again after
// the write, with the flag telling whether the object uses its seed path.
void WriteViewEntry(QilI* s, int row, int frame, const HexKey& key) {
  const ObjRef o{row};
  s->SetObjPathKey(o, frame, &key, kPathView);
  s->InterpolateObjPath(o, s->UsesSeedPath(o) ? 1 : 0, 0);
}

}  // namespace xyzpanel

// Inverse of ListIndexToCreationKind. Kinds 0 to 13 are looked up, so 11 gives position 6; from 14
// on, the kind is the position of a custom mesh.
int CreationKindToListIndex(int kind) {
  if (kind < 0) return -1;
  if (kind > 13) return kind;
  for (int i = 0; i < 14; ++i)
    if (kBuiltInKinds[i] == kind) return i;
  return -1;
}

// Positions outside the built-in range pass through, so -1 for no choice stays -1.
int ListIndexToCreationKind(int index) { return index >= 0 && index < 14 ? kBuiltInKinds[index] : index; }

// Each table is made at most once, so repeated calls are harmless. A first call with null rows
// still lets a later one add the second table.
void RegisterXyzTooltipTables(const ToolTipRow* vertexCacheRows) {
  static ToolTipTable* xyz = nullptr;
  if (!xyz) xyz = new ToolTipTable("xyzpan", kXyzTips);
  static ToolTipTable* vtx = nullptr;
  if (vertexCacheRows && !vtx) vtx = new ToolTipTable("vtxcache", vertexCacheRows);
}

HWND OpenXyzPanel(QilI* scene, HWND parent) {
  return CreateDialogParam(AppInstance, kXyzPanelTemplate, parent, XyzPanelProc, reinterpret_cast<LPARAM>(scene));
}

// Owns the item from GetSelectionThing and deletes it at the end, so no helper may keep the
// pointer. The item may be null, in which case the helpers fall back to listed meshes, selected
// trackers or disabled controls.
void RefreshXyzPanel(QilI* s, HWND hwnd, int flags) {
  if (!s || !hwnd) return;
  Thing* item = GetSelectionThing(s);
  s->RefreshSelection();
  if (item) ShowSelectionControls(s, hwnd, item);
  else ShowNoSelection(hwnd, flags);
  ShowMeshFlags(s, hwnd, item, flags);
  bool swatchOn = true;
  const int colour = SwatchColor(s, item, &swatchOn);
  SetSwatchColor(GetDlgItem(hwnd, kXyzSwatch), static_cast<COLORREF>(colour));
  ShownSwatch() = colour;
  // With flags bit 0 set, the swatch can be enabled but not disabled. The Delete button below
  // follows the same rule when nothing is selected.
  if (swatchOn || !(flags & 1)) EnableItem(hwnd, kXyzSwatch, swatchOn);
  ShowExportable(s, hwnd);
  const bool some = MeshCount(s) > 0 || s->SelectedCount() > 0;
  if (some) EnableItem(hwnd, kXyzDelete, true);
  else if (item) EnableItem(hwnd, kXyzDelete, item->Can(CAN_DELETE));
  else if (!(flags & 1)) EnableItem(hwnd, kXyzDelete, false);
  if (!(flags & 1)) ShowTools(s, hwnd);
  ShowTexture(s, hwnd, item);
  delete item;
}

// Returns nonzero for messages it has dealt with and 0 to let the dialog manager do its default
// work. The events posted around Command let listeners act before (1) and after (2) the change.
INT_PTR XyzPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  // Dialogs receive some messages, such as WM_SETFONT, before WM_INITDIALOG, when no scene is
  // stored yet.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      xyzpanel::Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY: XyzSpinnerNotify(s, hwnd, wParam); return 1;
    case WMU_PANELREFRESH: RefreshXyzPanel(s, hwnd, static_cast<int>(wParam)); return 1;
    case WM_DESTROY:
      Destroy(s, hwnd);
      // Cleared only after Destroy, which needs the scene; later messages such as WM_NCDESTROY
      // then find null and are left alone.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: {
      INT_PTR answer = 0;
      // The colour handler's answer is returned directly, as a dialog procedure must do for the
      // WM_CTLCOLOR messages, whose result is a brush. WM_PAINT is never offered to it.
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}
