/*
 * Mirrors the multi-selection's texture settings into the panel's controls and hosts the panel
 * window. The window procedure passes messages to the shared floating-window code with a table of
 * callbacks, then on creation restores a saved display flag and runs a full refresh.
 * RefreshTexturePanel works from static tables that pair control ids with mesh fields, and shows a
 * blank or mixed state where the selected meshes disagree. The scene holds all state, so the
 * controls can be rebuilt from it at any time; the commands and spinner callbacks named in the
 * table do the editing.
 */
#include "panels/texpanel.h"

#include <cstdio>
#include <cstring>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "mesh/texextract.h"
#include "panels/floatwin.h"
#include "panels/spinner.h"
#include "panels/vtxcachedlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/translate.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// The table is handed out as a bare pointer with no count, so the row with id 0 and a null text
// has to stay last.
const ToolTipRow kTextureTips[] = {
    {IDC_TEX_FILE, "(Set) File name for texturing, read or creation"},
    {IDC_TEX_SAVE, "Save the selected mesh's texture to disk"},
    {IDC_TEX_SHOW,
     "Show the selected mesh's texture by opening them. Control-click to open the folder containing it."},
    {IDC_TEX_FLIP, "Adjust the relative orientation of the texture on the mesh"},
    {IDC_TEX_CREATE, "When set, create the texture by extracting it from the shot"},
    {IDC_TEX_ENABLE,
     "Enable texture creation from this particular frame (animated). Right-click, shift-right, control-right to "
     "delete keys."},
    {IDC_TEX_XRES, "Horizontal resolution to be created"},
    {IDC_TEX_YRES, "Vertical resolution to be created"},
    {IDC_TEX_DEPTH, "Image depth to be written when the created texture is stored"},
    {IDC_TEX_FILTER, "Filter type to use during creation"},
    {IDC_TEX_LIT,
     "The texture will be lit in the perspective window. Typical for applied painted textures, but never for "
     "textures extracted from the scene."},
    {IDC_TEX_RUN, "Run the texture extraction now on the selected mesh"},
    {IDC_TEX_RUNALL, "Run texture extraction now for all suitable meshes"},
    {IDC_TEX_AUTORUN, "Run texture extraction after each solve, automatically"},
    {IDC_TEX_CLEAR, "Clear the texture file name"},
    {IDC_TEX_OPTIONS, "Set compression options for writing the texture"},
    {IDC_TEX_TILT,
     "Limit the triangles texture extraction is performed on; at 1.0, only triangles exactly facing the camera "
     "will be processed"},
    {IDC_TEX_BLOCKING, "Control whether or not this mesh blocks the texture extraction of OTHER meshes"},
    {IDC_TEX_GARBAGE,
     "Select whether or not this mesh's texture extraction is blocked by all (potentially animated) garbage "
     "splines"},
    {IDC_TEX_MODE,
     "Extraction mode: average pixels to reduce noise; average and create alpha channel based on pixel "
     "repeatability; or use best pixel"},
    {IDC_TEX_LOW, "Set the RMS error level that corresponds to an alpha of 1.0 (opaque)"},
    {IDC_TEX_HIGH, "Set the RMS error level that corresponds to an alpha of 0.0 (transparent)"},
    {IDC_TEX_SHARPNESS, "Adjust what happens between the two RMS/alpha limits"},
    {IDC_TEX_ALPHAONLY,
     "When set, only the ALPHA channel will be shown as the texture on each mesh, facilitating painting"},
    {IDC_TEX_HIDESEL,
     "When set, selected meshes are no longer shown in red, facilitating painting and evaluating created textures"},
    {IDC_TEX_SHADOW,
     "Create the shadow texture on a mesh caused by a light, along with corresponding UV coordinates. Select either "
     "light or mesh to start. Use filename controls above then 'Save' to write the result to disk."},
    {0, nullptr},
};

// Ties a combo box to the mesh field it shows. The count must equal the length of entries, since
// Fill and ShowChoice index the array by it.
struct ChoiceList {
  int id;
  int field;
  const char* const* entries;
  int count;
};

// The position in this list is the number stored in the mesh, so entries can't be reordered
// without changing what existing scenes mean: "Flip X, 90" is stored as 5. The mode, blocking,
// filter and depth lists work the same way.
const char* const kFlips[] = {"None",   "Rotate 90",  "Rotate 180",  "Rotate 270",
                              "Flip X", "Flip X, 90", "Flip X, 180", "Flip X, 270"};
const char* const kModes[] = {"Average pixel", "Average w/alpha", "Best pixel"};
const char* const kBlocking[] = {"Non-blocking", "Blocking"};
const char* const kFilters[] = {"Bi-Linear", "2-Lanczos", "3-Lanczos", "2-Mitchell"};
const char* const kDepths[] = {"8 bit", "16 bit", "Half-float", "32 bit float"};
// Here the text is the value: a mesh stores 1024, not the position of "1024". ShowChoice
// recognises this array by its address and then matches by text instead of by index.
const char* const kResolutions[] = {"64",  "128",  "192",  "256",  "384",  "480",  "486",  "512",  "720",
                                    "768", "1024", "1080", "1280", "1440", "1920", "2048", "3072", "4096"};

const ChoiceList kChoices[] = {
    {IDC_TEX_FLIP, MeshF::TexFlip, kFlips, 8},         {IDC_TEX_MODE, MeshF::TexWantAlpha, kModes, 3},
    {IDC_TEX_BLOCKING, MeshF::TexBlockingMode, kBlocking, 2}, {IDC_TEX_FILTER, MeshF::TexFilter, kFilters, 4},
    {IDC_TEX_DEPTH, MeshF::TexFormat, kDepths, 4},     {IDC_TEX_XRES, MeshF::TexXRes, kResolutions, 18},
    {IDC_TEX_YRES, MeshF::TexYRes, kResolutions, 18},
};

// There is no minimum here because SetUp gives each of these spinners a minimum of 0.
struct SpinnerRange {
  int id;
  double maximum, step;
};
const SpinnerRange kSpinners[] = {
    {IDC_TEX_LOW, 1, 0.01}, {IDC_TEX_SHARPNESS, 10, 0.1}, {IDC_TEX_HIGH, 100, 0.1}, {IDC_TEX_TILT, 1, 0.01}};

constexpr int kChecks[][2] = {
    {IDC_TEX_CREATE, MeshF::TextureMode}, {IDC_TEX_GARBAGE, MeshF::TexIgnoreGarbage}, {IDC_TEX_LIT, MeshF::TexIsLit}};

// These act on the whole scene, on the view flags or through a tool that starts from its own
// selection, so they stay enabled with no mesh selected.
constexpr int kAlwaysOnes[] = {IDC_TEX_RUNALL, IDC_TEX_AUTORUN, IDC_TEX_ALPHAONLY, IDC_TEX_HIDESEL, IDC_TEX_SHADOW};

// A field that was never set reads as 0, so the lists show their first entry and the check boxes
// show unchecked for such a mesh.
int MeshInt(QilI* s, int mesh, int field) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_NUL ? 0 : s->GetInt(A_MESH, mesh, field);
}

// The three alpha settings share one vector field: x is the low limit, y the sharpness, z the high
// limit. SetAlphaValue writes with the same numbering, so the two must change together. A missing
// vector reads as zeros.
double AlphaAdjust(QilI* s, int mesh, int which) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_MESH, mesh, MeshF::TexAlphaAdjust) == DT_VECTOR)
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::TexAlphaAdjust);
  return which == 0 ? v.x : which == 1 ? v.y : v.z;
}

// The default case serves the tilt spinner, the one id in kSpinners that has no case of its own.
double SpinnerField(QilI* s, int mesh, int id) {
  switch (id) {
    case IDC_TEX_LOW: return AlphaAdjust(s, mesh, 0);
    case IDC_TEX_SHARPNESS: return AlphaAdjust(s, mesh, 1);
    case IDC_TEX_HIGH: return AlphaAdjust(s, mesh, 2);
    default:
      return s->GetSafeType(A_MESH, mesh, MeshF::TiltLimit) == DT_NUL ? 0
                                                                        : s->GetDouble(A_MESH, mesh, MeshF::TiltLimit);
  }
}

void EnableItem(HWND hwnd, int id, bool on) {
  HWND item = GetDlgItem(hwnd, id);
  if (!item) return;
  // A Butt is switched through its own call and is finished here; the other controls go on to
  // EnableWindow.
  if (Butt* b = ButtOf(item)) {
    Butt::Enable(b, on);
    return;
  }
  EnableWindow(item, on);
  // A spinner keeps its own enabled flag beside the window's, so both are set and the control is
  // repainted to show the change.
  if (Spinner* sp = SpinnerOf(item)) {
    sp->enabled = on ? 1 : 0;
    InvalidateRect(item, nullptr, TRUE);
  }
}

void Fill(HWND box, const ChoiceList& c) {
  // Refilling would drop the current selection and text on each refresh, so a box that already has
  // the right number of entries is left alone. Only the count is compared, which is enough because
  // a box is given just one list.
  if (SendMessage(box, CB_GETCOUNT, 0, 0) == c.count) return;
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < c.count; ++i) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.entries[i]));
}

// Whether every selected mesh holds the same value in the field.
template <typename Get>
bool Uniform(QilI* s, int n, Get get) {
  // Row 0 is read without a check, so n must be at least 1; the callers test n first.
  const auto first = get(texpanel::SelectedMesh(s, 0));
  for (int i = 1; i < n; ++i)
    if (get(texpanel::SelectedMesh(s, i)) != first) return false;
  return true;
}

void ShowChoice(QilI* s, HWND hwnd, const ChoiceList& c, int n) {
  HWND box = GetDlgItem(hwnd, c.id);
  if (!box) return;
  if (n == 0) {
    // Emptying the box makes its count differ from the table's, so Fill puts the entries back at
    // the next refresh that has a selection.
    SendMessage(box, CB_RESETCONTENT, 0, 0);
    SetWindowText(box, "");
    EnableWindow(box, FALSE);
    return;
  }
  EnableWindow(box, TRUE);
  Fill(box, c);
  const int value = MeshInt(s, texpanel::SelectedMesh(s, 0), c.field);
  const bool same = Uniform(s, n, [&](int m) { return MeshInt(s, m, c.field); });
  const bool resolution = c.entries == kResolutions;
  // Position -1 clears the box. It stands for meshes that disagree, for an index outside the list,
  // and for a resolution that the list doesn't hold.
  int position = -1;
  if (same) {
    if (resolution) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", value);
      for (int i = 0; i < c.count; ++i)
        if (std::strcmp(text, c.entries[i]) == 0) position = i;
    } else if (value >= 0 && value < c.count) {
      position = value;
    }
  }
  SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  // A typed resolution such as 500 matches no entry, so its number is written as text. This has to
  // follow CB_SETCURSEL, because selecting -1 clears the edit field.
  if (resolution && same && position < 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetWindowText(box, text);
  }
}

void ShowCheck(QilI* s, HWND hwnd, int id, int field, int n) {
  EnableItem(hwnd, id, n > 0);
  UINT state = BST_UNCHECKED;
  if (n > 0) {
    // Compared as true or false, so meshes holding 1 and 2 both count as checked and don't give
    // the indeterminate state.
    const bool same = Uniform(s, n, [&](int m) { return MeshInt(s, m, field) != 0; });
    state = !same ? BST_INDETERMINATE : MeshInt(s, texpanel::SelectedMesh(s, 0), field) ? BST_CHECKED : BST_UNCHECKED;
  }
  CheckDlgButton(hwnd, id, state);
}

void ShowSpinner(QilI* s, HWND hwnd, int id, int n) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  EnableItem(hwnd, id, n > 0);
  const bool same = n > 0 && Uniform(s, n, [&](int m) { return SpinnerField(s, m, id); });
  // With differing values, or nothing selected, the spinner is marked mixed and keeps its old
  // number. The repaint below runs only when the mark changes.
  const int mixed = same ? 0 : 1;
  if (same) SpinnerSetValue(sp, SpinnerField(s, texpanel::SelectedMesh(s, 0), id));
  if (sp->mixed != mixed) {
    sp->mixed = mixed;
    InvalidateRect(sp->window, nullptr, TRUE);
  }
}

// The enable setting is animated, so it is evaluated at the current frame; the same selection can
// show a different state on another frame.
bool EnabledNow(QilI* s, int mesh) {
  BinKeys keys;
  keys.Attach(s, A_MESH, mesh, MeshF::TexEnable);
  return keys.StateAt(s->currentFrame, false);
}

void ShowEnable(QilI* s, HWND hwnd, int n) {
  Butt* b = ButtOf(GetDlgItem(hwnd, IDC_TEX_ENABLE));
  if (!b) return;
  Butt::Enable(b, n > 0);
  // The button has three states: 1 on, 0 off, and -1 when nothing is selected or the meshes differ
  // at this frame.
  int checked = -1;
  if (n > 0 && Uniform(s, n, [&](int m) { return EnabledNow(s, m); }))
    checked = EnabledNow(s, texpanel::SelectedMesh(s, 0)) ? 1 : 0;
  if (b->checked != checked) {
    b->checked = checked;
    InvalidateRect(b->window, nullptr, TRUE);
  }
}

void ShowFileButton(QilI* s, HWND hwnd, int n) {
  const char* caption = "Set file";
  // These strings live outside the if because caption may point into name until SetText has run.
  // For C:\tex\wall.png the caption is "wall"; with no file, or with several meshes selected, it
  // stays "Set file".
  Str path, drive, folder, name, ext;
  if (n == 1) {
    texpanel::FileName(s, texpanel::SelectedMesh(s, 0), &path);
    path.SplitPath(&drive, &folder, &name, &ext);
    if (!path.IsEmpty()) caption = name.Text();
  }
  if (Butt* b = ButtOf(GetDlgItem(hwnd, IDC_TEX_FILE))) Butt::SetText(b, caption);
}

void SetUp(QilI*, HWND hwnd) {
  if (Butt* b = ButtOf(GetDlgItem(hwnd, IDC_TEX_ENABLE))) b->toggles = 1;
  for (const ChoiceList& c : kChoices)
    if (HWND box = GetDlgItem(hwnd, c.id)) Fill(box, c);
  for (const SpinnerRange& r : kSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, r.id));
    if (!sp) continue;
    sp->kind = kSpinnerDecimal;
    sp->minimum = sp->softMinimum = 0;
    sp->maximum = sp->softMaximum = r.maximum;
    sp->step = r.step;
    sp->defaultValue = 0;
  }
}

// The flag changes only when a saved state exists and holds a "hideSel" value; otherwise the
// scene's present setting stands.
void RestoreHideSelection(QilI* s) {
  VuState state;
  int hide = 0;
  if (!VuCache::ExamineWindowState(&TheVuCache, &state, kTexturePanelMenu, 0, nullptr)) return;
  if (state.GetInt("hideSel", &hide, 0)) {
    if (hide)
      s->viewFlags |= kViewHideMeshSelection;
    else
      s->viewFlags &= ~kViewHideMeshSelection;
  }
}

void SaveViewState(QilI* s, HWND hwnd) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  state.SetInt("hideSel", (s->viewFlags & kViewHideMeshSelection) ? 1 : 0);
  state.End();
}

}  // namespace

namespace texpanel {

// Counts raw selection rows, including any that no longer name a mesh; SelectedMesh gives -1 for
// those.
int SelectedCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }

int SelectedMesh(QilI* s, int i) {
  // The row i must lie below SelectedCount. Only the stored mesh number is range checked, as it
  // can outlive the mesh it named.
  const int m = s->GetInt(A_SCENE, ScnF::MultiSelection, i);
  return m >= 0 && m < s->GetSafeCount(A_MESH) ? m : -1;
}

// Either image field is enough, but it must have a length above zero; a field that is present and
// empty counts as no data.
bool HasTextureData(QilI* s, int mesh) {
  for (int field : {MeshF::TexImage, MeshF::TexCompact})
    if (s->GetSafeType(A_MESH, mesh, field) != DT_NUL && s->GetLen(A_MESH, mesh, field) > 0) return true;
  return false;
}

bool Creates(QilI* s, int mesh) { return MeshInt(s, mesh, MeshF::TextureMode) != 0; }

void FileName(QilI* s, int mesh, Str* out) {
  // Cleared first, so a caller gets an empty string, not leftover text, when the mesh is -1 or has
  // no file name.
  out->Set("");
  if (mesh >= 0 && s->GetSafeType(A_MESH, mesh, MeshF::TextureFile) == DT_STR)
    s->GetString(out, A_MESH, mesh, MeshF::TextureFile);
}

}  // namespace texpanel

const ToolTipRow* TexturePanelTips() { return kTextureTips; }

// The constructors do the registering, and as function statics they run on the first call only and
// last until the program ends.
void RegisterTexturePanelTables() {
  static ToolTipTable vertexCacheTips("vtxcache", VertexCacheTips());
  static ToolTipTable textureTips("texture", TexturePanelTips());
}

void RefreshTexturePanel(QilI* s, HWND hwnd) {
  if (!hwnd) return;
  int n = texpanel::SelectedCount(s);
  // A stale selection row reads as no selection rather than as a mesh.
  for (int i = 0; i < n; ++i)
    if (texpanel::SelectedMesh(s, i) < 0) n = 0;
  for (const auto& c : kChecks) ShowCheck(s, hwnd, c[0], c[1], n);
  for (const ChoiceList& c : kChoices) ShowChoice(s, hwnd, c, n);
  for (const SpinnerRange& r : kSpinners) ShowSpinner(s, hwnd, r.id, n);
  ShowEnable(s, hwnd, n);
  ShowFileButton(s, hwnd, n);
  // Save is offered as soon as one selected mesh both creates its texture and has image data;
  // WriteCreatedTextures applies the same test and skips the rest.
  bool save = false;
  for (int i = 0; i < n; ++i) {
    const int m = texpanel::SelectedMesh(s, i);
    if (texpanel::HasTextureData(s, m) && texpanel::Creates(s, m)) save = true;
  }
  Str file;
  // The name is fetched only for a single mesh, which leaves file empty in other cases and keeps
  // Show disabled.
  if (n == 1) texpanel::FileName(s, texpanel::SelectedMesh(s, 0), &file);
  EnableItem(hwnd, IDC_TEX_RUN, n >= 1);
  EnableItem(hwnd, IDC_TEX_CLEAR, n >= 1);
  EnableItem(hwnd, IDC_TEX_FILE, n == 1);
  EnableItem(hwnd, IDC_TEX_OPTIONS, n == 1);
  EnableItem(hwnd, IDC_TEX_SAVE, save);
  EnableItem(hwnd, IDC_TEX_SHOW, n == 1 && !file.IsEmpty());
  for (int id : kAlwaysOnes) EnableItem(hwnd, id, true);
  CheckDlgButton(hwnd, IDC_TEX_AUTORUN,
                 s->GetSafeType(A_SCENE, ScnF::RunTextures) != DT_NUL && s->GetInt(A_SCENE, ScnF::RunTextures)
                     ? BST_CHECKED
                     : BST_UNCHECKED);
  CheckDlgButton(hwnd, IDC_TEX_ALPHAONLY, (s->viewFlags & kViewTextureAlphaOnly) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, IDC_TEX_HIDESEL, (s->viewFlags & kViewHideMeshSelection) ? BST_CHECKED : BST_UNCHECKED);
}

INT_PTR TexturePanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const FloatingWindowKind kind{kTexturePanelTemplate, kTexturePanelMenu, &QilI::texturePanel,
                                       kTextureTips,          SetUp,             TexturePanelCommand,
                                       TexturePanelSpinner,   RefreshTexturePanel};
  // Handled ahead of the shared procedure. The user data may still be null if the message comes
  // before the window has been given its scene.
  if (msg == WMU_SAVEVIEWSTATE) {
    if (QilI* s = reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA))) SaveViewState(s, hwnd);
    return 0;
  }
  // The shared procedure has to see WM_INITDIALOG first, since it is the one that runs SetUp and
  // readies the controls that the refresh below fills. At that message lParam carries the scene.
  const INT_PTR result = FloatingWindowProc(kind, hwnd, msg, wParam, lParam);
  if (msg == WM_INITDIALOG) {
    QilI* s = reinterpret_cast<QilI*>(lParam);
    RestoreHideSelection(s);
    RefreshTexturePanel(s, hwnd);
    // The restored flag can change how selected meshes are drawn, so the views are redrawn too.
    UpdateAllViews(s, 0);
  }
  return result;
}

void ToggleTexturePanel(QilI* s) {
  ToggleFloatingWindow(s, s->texturePanel, kTexturePanelTemplate, TexturePanelProc);
}
