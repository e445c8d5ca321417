/*
 * Runs the lens panel as a dialog whose procedure, LensPanProc, turns window messages into scene
 * edits and scene state back into control values. Commands and spinner notifications first look up
 * the lens target, which pairs the camera carrying the lens data with the examined object carrying
 * the alignment lines. Edits are written between Begin and Accept, so each becomes one named undo
 * step, and UpdateAllViews follows. LensPanRefresh reloads the controls in four passes over one
 * such target. Models 2 to 12 keep their distortion in a keyed parameter list, while other models
 * use a single stored value, and many branches below turn on that split. The end of the file
 * manages the separate advanced lens panel and its undo records.
 */
#include "panels/lenspanel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "camview/camcmd.h"
#include "core/base/globals.h"
#include "panels/lensfigures.h"
#include "panels/lenspanelkit.h"
#include "panels/lineuprun.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinal.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "script/scripthooks.h"
#include "tracker/tracktrackers.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/panels/chekr.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kColUIBackground = 88, kColUIText = 89;
constexpr UINT kIdmEditShot = 40034;
// Angles are kept in radians, so the field of view limits in Init are written in degrees and
// multiplied by this.
constexpr double kDegree = M_PI / 180.0;
constexpr double kLargestFloat = 3.4028234663852886e38;

// LPSTR_TEXTCALLBACK makes the tooltip ask for its text through WM_NOTIFY, which SensorTip answers
// with the current shot's figures. The zero row ends the table.
const ToolTipRow kLensPanTips[] = {
    {IDC_LENS_KNOWN, "Lens focal length is known (fixed or zooming)"},
    {IDC_LENS_FIXED, "Lens focal length is unknown, but does not zoom."},
    {IDC_LENS_ESTIMATE, "No zoom, and an estimated FOV/FL is set up. Check sensor (plate) width!"},
    {IDC_LENS_ZOOM, "Lens can zoom."},
    {IDC_LENS_MAKEKEY, "Make a key on the focal length."},
    {IDC_LENS_CALCDIST,
     "Calculate lens quadratic distortion during solving (with many points). For advanced lens types, whether the "
     "primary distortion coefficient is in Calculate mode."},
    {IDC_LENS_FOV,
     "Lens field of view (degrees). Do NOT compare to on-set values if distortion is present---run the Lens/True "
     "Field of View script. For fisheyes, this is *your* *desired* field of view of the linearized output and must "
     "be *specified*. Not the same as a fisheye's stated maximum field of view! Always well less than 180."},
    {IDC_LENS_FOCAL,
     "Lens focal length (mm). Do NOT compare to on-set values if distortion is present---run the Lens/True Field "
     "of View script. For fisheyes, this reflects/changes the 'scale' factor. Inherently inaccurate for Equisolid "
     "lenses, see k1 on wikipedia's fisheye page. Sensor width on Shot/Edit Shot MUST be correct to use this."},
    {IDC_LENS_SENSOR, LPSTR_TEXTCALLBACK},
    {IDC_LENS_MODEL,
     "Select the lens model to be used. Changing to an incompatible model will clear and reset all the "
     "parameters, so exercise care and set this initially."},
    {IDC_LENS_DISTORT,
     "Lens distortion coefficient, quadratic for traditional mode, or the primary distortion coefficient for "
     "advanced modes."},
    {IDC_LENS_ADDLINE, "Add new distortion/alignment lines in camera view."},
    {IDC_LENS_KILLLINE, "Kill the selected distortion/alignment line. Control-click for all."},
    {IDC_LENS_LINETYPE, "Alignment specifications for selected line"},
    {IDC_LENS_LINELEN, "Length of selected line"},
    {IDC_LENS_LINEFRAME,
     "Frame at which lines are defined, click to go there, right-click to set to current frame."},
    {IDC_LENS_ALIGN, "Align scene to match lines. Control-click for all. Shift: try harder."},
    {IDC_LENS_SWAPENDS, "Swap beginning and end of line"},
    {IDC_LENS_WEIGHT,
     "Weight to keep stereo FOVs the same, 60=nominal, 0=off. Warning: lenses are never *identical*!"},
    {IDC_LENS_MORE,
     "Launches the control panel for additional lens distortion calculations. Lights up if any additional items "
     "are being calculated."},
    {IDC_LENS_WORKFLOW, "Run the lens workflow script"},
    {0, nullptr},
};
const ToolTipTable gLensPanTipTable("lenspan", kLensPanTips);

// A text's position is its chooser index, and Command hands that index straight to
// LineCodeOfChooserIndex. Reordering or inserting texts therefore needs the same change in that
// function and its inverse.
const char* const kLineTypes[] = {
    "Not oriented",      "Parallel to X Axis", "Parallel to Y Axis",     "Parallel to Z Axis",
    "On X Axis",         "On Y Axis",          "On Z Axis",              "On X Axis, with length",
    "On Y Axis, with length", "On Z Axis, with length",
};

// Indexed directly by lens model, 1 to 12. SetAdvLensPanel refuses index 0, and a zeroed entry has
// a null proc, which ToggleAdvLensPanel takes as no panel to open.
AdvLensPanelEntry gAdvPanels[13] = {};

using Target = LensTarget;
Target FindTarget(QilI* s) { return FindLensTarget(s); }
using namespace lenskit;

// For these models the focal length is derived from advanced parameter 4, the scale, and not from
// the field of view. Reading, editing and deleting keys on the focal spinner all branch on this
// test.
bool IsFisheye(int model) { return model >= 9 && model <= 12; }

// Gives -1 when there is no object, which FiguresOf and WeightHolder test for before they read any
// shot field.
int ShotOf(QilI* s, ObjRef o) { return o.Ok() ? s->GetInt(A_OBJ, o.row, ObjF::Shot) : -1; }

// Which list a view-FOV edit re-derives: the seed one when the solved list
// is empty or the seed path is being shown.
int SeedInterpolation(QilI* s, ObjRef t) {
  // The comparison binds before the ||, so either condition alone gives 1. DeleteKeys also passes
  // this value on to choose the list it unkeys.
  return s->GetCount(A_OBJ, t.row, ObjF::SolvedFov) == 0 || s->showSeedPath ? 1 : 0;
}

// The selected alignment line, or false.
bool SelectedLine(QilI* s, ObjRef* object, int* index) {
  // The selection object is handed over to this function, and the unique_ptr frees it on each
  // return path.
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item || item->GetKind() != KIND_CHECKLINE) return false;
  *object = item->GetOwnerObject();
  *index = item->GetIndex();
  // The index is checked against the present number of lines, so callers may use it on CheckWords,
  // and at 2 * index and 2 * index + 1 on CheckPoints, without a further test.
  return object->Ok() && *index >= 0 && *index < s->GetCount(A_OBJ, object->row, ObjF::CheckWords);
}

// Ctrl adds 8 and Shift adds 4, so both together give 12 and neither gives 0. DeleteKeys passes
// the sum to the key deletion calls as their mode.
int KeyMode() {
  return ((GetKeyState(VK_CONTROL) & 0x8000) ? 8 : 0) + ((GetKeyState(VK_SHIFT) & 0x8000) ? 4 : 0);
}
bool ControlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

Spinner* SpinnerAt(HWND hwnd, int id) { return SpinnerOf(GetDlgItem(hwnd, id)); }
Butt* ButtAt(HWND hwnd, int id) { return ButtOf(GetDlgItem(hwnd, id)); }

// Repaints only when the state really changes, so the frequent refreshes don't make the buttons
// flicker. A missing button is ignored.
void SetLit(Butt* b, int lit) {
  if (b && b->checked != lit) {
    b->checked = lit;
    InvalidateRect(b->window, nullptr, TRUE);
  }
}

SensorFigures FiguresOf(QilI* s, int shot) {
  SensorFigures f{};
  f.unitScale = PrefDouble(kPrefPlateUnits);
  // Without a shot the other figures stay zero, and only the unit scale from the preferences is
  // filled in.
  if (shot < 0) return f;
  f.rawPlateWidth = s->GetDouble(A_SHOT, shot, ShotF::RawBackPlateWidth);
  f.aspectRef = s->GetShotAspectRef(shot);
  s->GetShotReaderSize(shot, &f.rawWidth, &f.rawHeight);
  f.squeeze = s->GetShotSqueeze(shot);
  // A shot whose images are not set up yet has no preprocessed size.
  if (s->GetShotImages(shot)) s->GetShotImageSize(shot, &f.width, &f.height);
  f.aspect = s->GetShotAspect(shot);
  f.plateWidth = s->GetShotBackPlateWidth(shot);
  return f;
}

bool ParamKeyedAt(QilI* s, int i, ObjRef t, int frame) { return s->FindObjAdvLensParamKey(i, t, frame) >= 0; }

// A view FOV state of 2 means there is a key on the current frame. That one state marks the field
// of view spinner, marks the focal spinner of a non-fisheye lens, and lights the key button.
void RefreshLens(QilI* s, HWND hwnd, const Target& t) {
  const int frame = s->currentFrame;
  double fov = 0;
  const int state = s->GetObjViewFOV(t.camera, frame, &fov);
  ShowSpinner(hwnd, IDC_LENS_FOV, fov, state == 2);
  const double plate = s->GetShotBackPlateWidth(ShotOf(s, t.camera));
  // A fisheye's focal length comes from its scale parameter, which has keys of its own. Its key
  // mark can therefore differ from the field of view spinner's on the same frame.
  if (IsFisheye(t.model)) {
    const double scale = s->GetObjAdvLensParam(4, t.camera, frame);
    ShowSpinner(hwnd, IDC_LENS_FOCAL, FisheyeFocalOfScale(t.model, plate, scale),
                ParamKeyedAt(s, 4, t.camera, frame));
  } else {
    ShowSpinner(hwnd, IDC_LENS_FOCAL, FocalOfFov(plate, fov), state == 2);
  }
  // A mode outside 0 to 3 maps to 0, which matches none of the four ids, so all the radio buttons
  // are cleared.
  const int radio = LensModeRadio(s->GetInt(A_OBJ, t.camera.row, ObjF::LensMode));
  for (int id : {IDC_LENS_KNOWN, IDC_LENS_FIXED, IDC_LENS_ESTIMATE, IDC_LENS_ZOOM})
    SetChecked(hwnd, id, id == radio ? BST_CHECKED : BST_UNCHECKED);
  Str caption;
  SensorCaption(FiguresOf(s, ShotOf(s, t.examined)), &caption);
  if (Butt* b = ButtAt(hwnd, IDC_LENS_SENSOR); b && caption != b->caption.Text()) Butt::SetText(b, caption.Text());
  if (HWND m = GetDlgItem(hwnd, IDC_LENS_MAKEKEY)) SetLit(ButtOf(m), state == 2);
}

// The camera of a stereo pair that holds the identical-lens weight (the
// left one), or none outside a pair.
ObjRef WeightHolder(QilI* s, ObjRef camera) {
  const ObjRef partner = s->GetStereoPartnerObj(camera);
  if (!partner.Ok()) return partner;
  const int shot = ShotOf(s, camera);
  // Both cameras of a pair resolve to the same holder: a camera whose shot has stereo type 1 holds
  // the weight itself, and otherwise its partner does. The weight shown and edited is thus the
  // same whichever of the two is the target.
  return shot >= 0 && s->GetInt(A_SHOT, shot, ShotF::StereoType) == 1 ? camera : partner;
}

void RefreshWeight(QilI* s, HWND hwnd, const Target& t) {
  const ObjRef holder = WeightHolder(s, t.camera);
  Enable(hwnd, IDC_LENS_WEIGHT, holder.Ok());
  if (holder.Ok()) ShowSpinner(hwnd, IDC_LENS_WEIGHT, s->GetDouble(A_OBJ, holder.row, ObjF::IdentiFovWeight), 0);
}

// The primary coefficient's solve mode: 0 manual, 1 calculate, 2 and 3
// animated (a byte list, element 0).
int PrimaryMode(QilI* s, ObjRef t) {
  char m = 0;
  // An empty mode list leaves m at 0, so a camera with no stored modes reads as manual.
  if (s->GetCount(A_OBJ, t.row, ObjF::AdvLensModes) > 0) s->Get(DT_CHAR, &m, 1, A_OBJ, t.row, ObjF::AdvLensModes, 0);
  return m;
}

void RefreshDistortion(QilI* s, HWND hwnd, const Target& t) {
  HWND chooser = GetDlgItem(hwnd, IDC_LENS_MODEL);
  const int index = ChooserIndexOfLensType(t.model);
  // The chooser is set only when it differs, which spares it a needless redraw. CB_SETCURSEL sends
  // no CBN_SELCHANGE, so a refresh can't start a model change.
  if (chooser && SendMessage(chooser, CB_GETCURSEL, 0, 0) != index) SendMessage(chooser, CB_SETCURSEL, index, 0);
  Enable(hwnd, IDC_LENS_DISTORT, true);
  Enable(hwnd, IDC_LENS_CALCDIST, true);
  Butt* more = ButtAt(hwnd, IDC_LENS_MORE);
  if (t.model < 2 || t.model > 12) {
    // Bit 0 is the primary coefficient's calculate flag and the higher bits are further calculated
    // items. With bits 1 the box is checked and the More button dark, with 2 the box is clear and
    // the button lit, and with 3 both are on.
    const int bits = s->GetInt(A_OBJ, t.camera.row, ObjF::CalcBits);
    ShowSpinner(hwnd, IDC_LENS_DISTORT, s->GetDouble(A_OBJ, t.camera.row, ObjF::Distortion), 0);
    SetChecked(hwnd, IDC_LENS_CALCDIST, (bits & 1) ? BST_CHECKED : BST_UNCHECKED);
    SetLit(more, bits > 1);
    return;
  }
  const int frame = s->currentFrame;
  ShowSpinner(hwnd, IDC_LENS_DISTORT, s->GetObjAdvLensParam(0, t.camera, frame),
              ParamKeyedAt(s, 0, t.camera, frame));
  const int mode = PrimaryMode(s, t.camera);
  // The animated modes 2 and 3 are neither plain on nor off, so they show as the indeterminate
  // state.
  SetChecked(hwnd, IDC_LENS_CALCDIST, mode == 1 ? BST_CHECKED : mode == 0 ? BST_UNCHECKED : BST_INDETERMINATE);
  // The More button is lit for a fisheye whatever its parameters, and for other advanced models
  // only when the lens has left its defaults.
  SetLit(more, IsFisheye(t.model) || !s->IsObjLensAtDefaults(t.camera));
}

void RefreshLines(QilI* s, HWND hwnd, const Target& t) {
  if (Butt* add = ButtAt(hwnd, IDC_LENS_ADDLINE)) SetLit(add, s->addLineMode ? 1 : 0);
  ObjRef o;
  int i = 0;
  HWND types = GetDlgItem(hwnd, IDC_LENS_LINETYPE);
  if (SelectedLine(s, &o, &i)) {
    const int code = s->GetInt(A_OBJ, o.row, ObjF::CheckWords, i);
    const int axisMode = s->GetInt(A_SCENE, ScnF::AxisMode);
    Enable(hwnd, IDC_LENS_LINETYPE, true);
    if (types) SendMessage(types, CB_SETCURSEL, ChooserIndexOfLineCode(code, axisMode), 0);
    Enable(hwnd, IDC_LENS_KILLLINE, true);
    // Only a code with bit 0x200 carries a length. The length is read without a line index, so the
    // lines of an object share one value.
    Enable(hwnd, IDC_LENS_LINELEN, (code & 0x200) != 0);
    if (code & 0x200) ShowSpinner(hwnd, IDC_LENS_LINELEN, s->GetDouble(A_OBJ, o.row, ObjF::CheckLength), 0);
  } else {
    // An index of -1 clears the chooser's selection, so no orientation is shown while no line is
    // selected.
    if (types) SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Enable(hwnd, IDC_LENS_LINETYPE, false);
    Enable(hwnd, IDC_LENS_KILLLINE, false);
    Enable(hwnd, IDC_LENS_LINELEN, false);
  }
  Str frame;
  // A stored frame of -1 means none is set, and a missing examined object is treated the same way.
  // The shot's display offset is added only for the caption: a stored 10 with an offset of 1 reads
  // "At 11f", while LineFrame goes to the stored number.
  const int at = t.examined.Ok() ? s->GetInt(A_OBJ, t.examined.row, ObjF::CheckFrame) : -1;
  if (at < 0) frame.Set("(not set)");
  else frame.Printf("At %df", at + s->GetShotFrameUIOffset(ShotOf(s, t.examined)));
  if (Butt* b = ButtAt(hwnd, IDC_LENS_LINEFRAME); b && frame != b->caption.Text()) Butt::SetText(b, frame.Text());
}

// --- commands ---

void Edit(QilI* s, const char* label, void (*apply)(QilI*, const Target&, int), const Target& t, int arg) {
  s->Begin(QM_BEGIN_TAG);
  apply(s, t, arg);
  s->Accept(label);
  UpdateAllViews(s, 0);
}

// Works as a toggle on the current frame, using the value the view shows there. An existing key is
// turned into a plain entry in the list now in use, whereas a new key goes into the seed list,
// which is why that branch interpolates with a fixed 1.
void MakeFovKey(QilI* s, const Target& t, int) {
  const int frame = s->currentFrame;
  double fov = 0;
  const int state = s->GetObjViewFOV(t.camera, frame, &fov);
  if (state == 2) {
    s->SetObjViewFOV(t.camera, frame, 1, fov);  // the key becomes a plain entry
    s->InterpolateObjFOV(t.camera, SeedInterpolation(s, t.camera), 1);
  } else {
    s->SetObjSeedFOV(t.camera, frame, 2, fov);
    s->InterpolateObjFOV(t.camera, 1, 1);
  }
}

void DeleteAllLines(QilI* s, const Target& t, int) {
  // Lines are deleted from the highest index down, because removing one shifts those after it.
  // With three lines the order is 2, 1, 0, and each index is still valid when its turn comes.
  for (int i = s->GetCount(A_OBJ, t.examined.row, ObjF::CheckWords) - 1; i >= 0; --i)
    s->DeleteCheckLine(t.examined, i);
  s->SetInt(-1, A_OBJ, t.examined.row, ObjF::CheckFrame);
}

void KillLine(QilI* s, HWND hwnd, const Target& t, int code) {
  // A nonzero notification code or a held Ctrl asks for all lines. That path works on the examined
  // object, while the single deletion below works on the owner of the selected line.
  if (code != 0 || ControlHeld()) {
    if (!t.examined.Ok()) return;
    if (MessageBox(hwnd, "Delete all alignment lines?", "Quillmere", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    Edit(s, "Delete all alignment lines", DeleteAllLines, t, 0);
    return;
  }
  ObjRef o;
  int i = 0;
  if (!SelectedLine(s, &o, &i)) return;
  s->Begin(QM_BEGIN_TAG);
  s->DeleteCheckLine(o, i);
  s->Accept("Delete Checkline");
  UpdateAllViews(s, 0);
}

// Only the primary coefficient's setting is touched. For the classic model other bits survive: 6
// becomes 7 when checked, and 7 goes back to 6 when cleared. For an advanced model the write
// replaces element 0, so an animated mode 2 or 3 gives way to 0 or 1.
void SetCalcDistortion(QilI* s, const Target& t, int checked) {
  if (t.model < 2 || t.model > 12) {
    const int bits = s->GetInt(A_OBJ, t.camera.row, ObjF::CalcBits);
    s->SetInt(checked ? (bits | 1) : (bits & ~1), A_OBJ, t.camera.row, ObjF::CalcBits);
  } else {
    const char m = checked ? 1 : 0;
    s->Set(DT_CHAR, &m, 1, A_OBJ, t.camera.row, ObjF::AdvLensModes, 0);
  }
}

void SetLensMode(QilI* s, const Target& t, int mode) { s->SetInt(mode, A_OBJ, t.camera.row, ObjF::LensMode); }

void ClearSolvedAndKnow(QilI* s, const Target& t, int copy) {
  // The copy has to come before the clear, which removes the solved values it reads.
  if (copy) s->CopySolvedFOVToSeed(t.camera);
  s->ClearObjSolvedFOV(t.camera);
  s->SetInt(0, A_OBJ, t.camera.row, ObjF::LensMode);
}

bool HasSolvedFov(QilI* s, ObjRef t) { return s->GetCount(A_OBJ, t.row, ObjF::SolvedFov) > 0; }

void OnLensMode(QilI* s, HWND hwnd, const Target& t, int id) {
  switch (id) {
    case IDC_LENS_KNOWN: {
      int copy = 0;
      if (HasSolvedFov(s, t.camera)) {
        const int answer = MessageBox(hwnd, "Copy solved FOV history to be the known seed FOV?", "Quillmere",
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
        // Nothing has been written at this point. The refresh lets the radio buttons return to the
        // mode still stored in the scene.
        if (answer == IDCANCEL) {
          UpdateAllViews(s, 0);
          return;
        }
        copy = answer == IDYES;
      }
      Edit(s, "Lens Mode", ClearSolvedAndKnow, t, copy);
      return;
    }
    case IDC_LENS_ESTIMATE:
      // The warning appears only when a solved track exists, because the seed track that needs the
      // guess is then not the one on display.
      if (HasSolvedFov(s, t.camera) &&
          MessageBox(hwnd, "Be sure to put your guess at the first frame of the\rseed track. The solved track is being displayed",
                     "Quillmere", MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) {
        UpdateAllViews(s, 0);
        return;
      }
      Edit(s, "Lens Mode", SetLensMode, t, 3);
      return;
    case IDC_LENS_FIXED: Edit(s, "Lens Mode", SetLensMode, t, 1); return;
    case IDC_LENS_ZOOM: Edit(s, "Lens Mode", SetLensMode, t, 2); return;
    default: return;
  }
}

void ChangeModel(QilI* s, HWND hwnd) {
  HWND chooser = GetDlgItem(hwnd, IDC_LENS_MODEL);
  // No hold is opened here, since ChangeAdvLensType opens its own and ignores a choice equal to
  // the present model.
  ChangeAdvLensType(s, LensTypeOfChooserIndex(static_cast<int>(SendMessage(chooser, CB_GETCURSEL, 0, 0))));
}

void SwapEnds(QilI* s) {
  ObjRef o;
  int i = 0;
  if (!SelectedLine(s, &o, &i)) return;
  s->Begin(QM_BEGIN_TAG);
  Point a{}, b{};
  s->Get(DT_POINT, &a, sizeof a, A_OBJ, o.row, ObjF::CheckPoints, 2 * i);
  s->Get(DT_POINT, &b, sizeof b, A_OBJ, o.row, ObjF::CheckPoints, 2 * i + 1);
  s->Set(DT_POINT, &b, sizeof b, A_OBJ, o.row, ObjF::CheckPoints, 2 * i);
  s->Set(DT_POINT, &a, sizeof a, A_OBJ, o.row, ObjF::CheckPoints, 2 * i + 1);
  s->Accept("Swap Checkline Ends");
  UpdateAllViews(s, 0);
}

void LineFrame(QilI* s, const Target& t, int code) {
  if (!t.examined.Ok()) return;
  // A nonzero notification code stores the current frame as an undoable edit. A plain click only
  // moves to the stored frame, so it opens no hold, and it does nothing while the frame is unset.
  if (code != 0) {
    s->Begin(QM_BEGIN_TAG);
    s->SetInt(s->currentFrame, A_OBJ, t.examined.row, ObjF::CheckFrame);
    s->Accept("Set checkline frame");
    UpdateAllViews(s, 0);
    return;
  }
  const int at = s->GetInt(A_OBJ, t.examined.row, ObjF::CheckFrame);
  if (at < 0) return;
  SetCurrentFrame(s, at);
  UpdateAllViews(s, 0);
}

void Align(QilI* s, const Target& t) {
  if (!t.examined.Ok()) return;
  LineupRequest r;
  r.object = t.examined;
  r.frame = s->GetInt(A_OBJ, t.examined.row, ObjF::CheckFrame);
  const bool harder = ControlHeld() && ShiftHeld();
  r.tiltStep = harder ? 8 : 16;
  r.panStep = harder ? 8 : 15;
  r.rollStep = harder ? 10 : 20;
  r.offerEach = ControlHeld() ? 1 : 0;
  RunLineup(s, r);
}

void AddLine(QilI* s, HWND hwnd) {
  Butt* b = ButtAt(hwnd, IDC_LENS_ADDLINE);
  // The button toggles itself, as Init sets up, so its checked state is already the one the user
  // asked for.
  const int on = b && b->checked > 0 ? 1 : 0;
  s->addLineMode = on;
  s->camDrag = CamDragState{};  // the camera view's line drawing starts afresh
  if (on && s->panelWindows[kLensPanelIndex] != s->currentPanelWindow) {
    // The mode and the light are taken back before the message box opens, because the box runs its
    // own message loop and other windows could otherwise act on the mode meanwhile.
    s->addLineMode = 0;
    SetLit(b, 0);
    MessageBox(hwnd, "The lens panel must be the main active panel.", "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  }
}

void Command(QilI* s, HWND hwnd, int id, int code) {
  const Target t = FindTarget(s);
  if (!t.camera.Ok()) return;
  switch (id) {
    case IDC_LENS_ADDLINE: AddLine(s, hwnd); return;
    case IDC_LENS_KILLLINE: KillLine(s, hwnd, t, code); return;
    case IDC_LENS_CALCDIST: {
      // The box is read after the click has changed it, so this is the new state and not the one
      // to invert.
      const bool checked = SendMessage(GetDlgItem(hwnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
      Edit(s, "Calc Distortion", SetCalcDistortion, t, checked ? 1 : 0);
      return;
    }
    case IDC_LENS_MAKEKEY: Edit(s, "Make FOV Key", MakeFovKey, t, 0); return;
    case IDC_LENS_LINETYPE: {
      // The chooser also reports events such as opening and focus changes, and only a real
      // selection change may edit the line. The range test below also drops the -1 that
      // CB_GETCURSEL gives for no selection.
      if (code != CBN_SELCHANGE) return;
      const int index = static_cast<int>(SendMessage(GetDlgItem(hwnd, id), CB_GETCURSEL, 0, 0));
      if (index >= 0 && index <= 9) SetDistanceLineFromSelection(s, LineCodeOfChooserIndex(index));
      UpdateAllViews(s, 0);
      return;
    }
    case IDC_LENS_LINEFRAME: LineFrame(s, t, code); return;
    case IDC_LENS_ALIGN: Align(s, t); return;
    case IDC_LENS_SWAPENDS: SwapEnds(s); return;
    case IDC_LENS_KNOWN: case IDC_LENS_FIXED: case IDC_LENS_ESTIMATE: case IDC_LENS_ZOOM:
      OnLensMode(s, hwnd, t, id);
      return;
    case IDC_LENS_WORKFLOW:
      RequestToolByNameOrSay(s, t.model < 2 || t.model > 12 ? "Lens Workflow" : "Advanced Lens Workflow");
      return;
    case IDC_LENS_MORE: ToggleAdvLensPanel(s); return;
    case IDC_LENS_MODEL:
      if (code == CBN_SELCHANGE) ChangeModel(s, hwnd);
      return;
    case IDC_LENS_SENSOR:
      if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, kIdmEditShot, 0);
      return;
    default: return;
  }
}

// --- spinner edits ---

void ApplyFov(QilI* s, const Target& t, double fov) {
  s->SetObjViewFOV(t.camera, s->currentFrame, 2, fov);
  s->InterpolateObjFOV(t.camera, SeedInterpolation(s, t.camera), 1);
}

// Opens no hold of its own. SpinnerEdit must have begun one, since this runs again for each change
// during a drag.
void ApplySpinner(QilI* s, const Target& t, int id, double v) {
  const int frame = s->currentFrame;
  switch (id) {
    case IDC_LENS_FOV:
      ApplyFov(s, t, v);
      // The live solve is driven after the new value is in the scene, so it works from that value.
      SpinalDrag(s);
      return;
    case IDC_LENS_FOCAL: {
      const double plate = s->GetShotBackPlateWidth(ShotOf(s, t.camera));
      // Focal length is never stored as such. A fisheye's becomes a key on the scale parameter,
      // and for other models it is converted to a field of view and keyed there, so the two
      // spinners edit the same data.
      if (IsFisheye(t.model)) s->SetObjAdvLensParamKey(4, t.camera, frame, FisheyeScaleOfFocal(t.model, plate, v));
      else ApplyFov(s, t, FovOfFocal(plate, v));
      SpinalDrag(s);
      return;
    }
    case IDC_LENS_DISTORT:
      if (t.model < 2 || t.model > 12) s->SetDouble(v, A_OBJ, t.camera.row, ObjF::Distortion);
      else s->SetObjAdvLensParamKey(0, t.camera, frame, v);
      UpdateObjectZWTs(s, t.camera.row);
      return;
    case IDC_LENS_LINELEN: {
      ObjRef o;
      int i = 0;
      if (SelectedLine(s, &o, &i)) s->SetDouble(v, A_OBJ, o.row, ObjF::CheckLength);
      return;
    }
    case IDC_LENS_WEIGHT:
      if (const ObjRef holder = WeightHolder(s, t.camera); holder.Ok())
        s->SetDouble(v, A_OBJ, holder.row, ObjF::IdentiFovWeight);
      return;
    default: return;
  }
}

// The default covers the distortion spinner, the one remaining id that KnownSpinner lets through.
const char* EndLabel(int id) {
  switch (id) {
    case IDC_LENS_FOV: return "Field of View";
    case IDC_LENS_FOCAL: return "Focal Length";
    case IDC_LENS_LINELEN: return "Checkline length";
    case IDC_LENS_WEIGHT: return "Identical-FOV Weight";
    default: return "Lens Distort";
  }
}

void DeleteKeys(QilI* s, const Target& t, int id) {
  const int frame = s->currentFrame, mode = KeyMode();
  // The label doubles as a record that something was handled. It stays null for the length and
  // weight spinners and for the classic model's distortion, none of which has keys here, and the
  // hold is then cancelled so no empty undo step appears.
  const char* label = nullptr;
  s->Begin(QM_BEGIN_TAG);
  if (id == IDC_LENS_FOCAL && IsFisheye(t.model)) {
    s->DeleteObjAdvLensParamKeys(4, t.camera, frame, mode);
    label = "Delete FL/Scale key(s)";
  } else if (id == IDC_LENS_DISTORT) {
    if (t.model >= 2 && t.model <= 12) {
      s->DeleteObjAdvLensParamKeys(0, t.camera, frame, mode);
      label = "Delete distortion key(s)";
    }
  } else if (id == IDC_LENS_FOV || id == IDC_LENS_FOCAL) {
    // The list is chosen once, before the keys go, so the unkeying and the interpolation are sure
    // to work on the same one even if the deletion alters what the choice depends on.
    const int seed = SeedInterpolation(s, t.camera);
    s->UnkeyObjFOV(t.camera, frame, mode, seed);
    s->InterpolateObjFOV(t.camera, seed, 1);
    label = "Delete FOV key(s)";
  }
  if (label) s->Accept(label);
  else s->Cancel();
}

bool KnownSpinner(int id) {
  return id == IDC_LENS_FOV || id == IDC_LENS_FOCAL || id == IDC_LENS_DISTORT || id == IDC_LENS_LINELEN ||
         id == IDC_LENS_WEIGHT;
}

void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  // The low word is the control id and the bits above it are flags. One message may carry several
  // flags, so they are tested in turn, in the order a drag runs, and not as alternatives.
  const int id = static_cast<int>(wParam & 0xffff);
  const WPARAM flags = wParam & ~static_cast<WPARAM>(0xffff);
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp || !KnownSpinner(id)) return;  // not one of this panel's spinners
  const Target t = FindTarget(s);
  if (!t.camera.Ok()) return;
  const bool fovSpinner = id == IDC_LENS_FOV || id == IDC_LENS_FOCAL;
  if (flags & SPN_DRAGBEGIN) {
    s->lensDragSpinner = id;
    s->Begin(QM_BEGIN_TAG);
    if (fovSpinner) SpinalBegin(s, kSpinalFov);
  }
  // Cancelling the open hold puts the scene back to its state before the drag, and the new value
  // is then applied to that. Dragging from 35 through 36 to 37 therefore leaves one step, whose
  // undo returns to 35.
  if (flags & SPN_CHANGED) {
    // Only the last value of a drag is kept, as one step.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    ApplySpinner(s, t, id, sp->value);
  }
  if (flags & SPN_DRAGEND) {
    // The release comes before Accept, while the hold is still open, so whatever it writes to the
    // scene belongs to the same undo step as the drag.
    if (fovSpinner) SpinalRelease(s);
    if (s->holding) s->Accept(EndLabel(id));
    s->lensDragSpinner = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    // The live solve goes with the drag, without its final solve.
    if (fovSpinner && SpinalLive(s)) SpinalCancel(s);
    if (s->holding) s->Cancel();
    s->lensDragSpinner = 0;
    // The spinner still shows the abandoned value, so the controls are reloaded from the restored
    // scene.
    LensPanRefresh(s, hwnd);
  }
  if (flags & SPN_DELETEKEYS) DeleteKeys(s, t, id);
  UpdateAllViews(s, 0);
}

// --- life ---

void Init(QilI* s, HWND hwnd) {
  // The scene pointer is stored first, because setting up the controls can send messages back to
  // this dialog, and LensPanProc drops them while the pointer is null.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kLensPanelTemplate);
  s->panelWindows[kLensPanelIndex] = hwnd;
  const Target t = FindTarget(s);
  FillAdvLensTypeChooser(hwnd, IDC_LENS_MODEL);
  SetUpSpinner(hwnd, IDC_LENS_FOV, kSpinnerAngle, 1 * kDegree, 175 * kDegree, 0.01 * kDegree, 45 * kDegree, 3);
  SetUpSpinner(hwnd, IDC_LENS_FOCAL, 0, 1, 1000, 0.02, 35, 3);
  SetUpSpinner(hwnd, IDC_LENS_WEIGHT, 0, 0, 120, 0.5, 0, 3);
  if (t.model < 2 || t.model > 12) SetUpSpinner(hwnd, IDC_LENS_DISTORT, 0, -1, 1, 0.001, 0, 5);
  else SetUpSpinner(hwnd, IDC_LENS_DISTORT, 0, -25, 25, 0.001, 0, 6);
  if (Butt* add = ButtAt(hwnd, IDC_LENS_ADDLINE)) add->toggles = 1;
  if (HWND types = GetDlgItem(hwnd, IDC_LENS_LINETYPE))
    for (const char* text : kLineTypes) SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // The length spinner's increment follows the scene's scale: a world size of 100 gives 0.5, and
  // without an examined object the size counts as 1, giving 0.005.
  const double world = t.examined.Ok() ? s->GetDouble(A_OBJ, t.examined.row, ObjF::WorldSize) : 1;
  SetUpSpinner(hwnd, IDC_LENS_LINELEN, 0, 0, kLargestFloat, world * 0.005, 0, 3);
  s->lensPanelTips = CreateDialogToolTips(s, kLensPanTips, hwnd, 1);
  // Values are loaded last, once the spinners have their ranges and the choosers their entries to
  // select from.
  LensPanRefresh(s, hwnd);
  UIEventNotes::Post(kLensPanelTemplate, hwnd, 4);
}

void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kLensPanelTemplate, hwnd, 5);
  // Line adding is tied to this panel, so the mode must not stay on in the camera view after the
  // panel is gone.
  s->addLineMode = 0;
  CarrierPanelDestroyed(s, kLensPanelIndex, hwnd, &s->lensPanelTips);
}

// The sensor button's tooltip, computed when it is asked for; the tooltip
// frees the copy it is handed.
INT_PTR SensorTip(QilI* s, WPARAM control, LPARAM lParam) {
  auto* di = reinterpret_cast<NMTTDISPINFO*>(lParam);
  if (!di || di->hdr.code != kTipGetDispInfo) return 0;
  Str text;
  if (static_cast<int>(control) == IDC_LENS_SENSOR) {
    const Target t = FindTarget(s);
    SensorTooltip(FiguresOf(s, ShotOf(s, t.examined)), &text);
  } else {
    text.Set("tooltip???");
  }
  di->lpszText = strdup(text.Text());
  return 0;
}

QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

}  // namespace

void LensPanRefresh(QilI* s, HWND hwnd) {
  const Target t = FindTarget(s);
  if (!t.camera.Ok()) return;
  RefreshLens(s, hwnd, t);
  RefreshWeight(s, hwnd, t);
  RefreshDistortion(s, hwnd, t);
  RefreshLines(s, hwnd, t);
}

INT_PTR LensPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  // The pointer is null for messages that arrive before WM_INITDIALOG and for those after
  // WM_DESTROY, which clears it. Both kinds get default handling.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY: SpinnerEdit(s, hwnd, wParam); return 1;
    case WMU_PANELREFRESH: LensPanRefresh(s, hwnd); return 1;
    case WM_NOTIFY: return SensorTip(s, wParam, lParam);
    case WM_DESTROY:
      Destroy(s, hwnd);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetPrefBrush(kColUIBackground));
      // A nonzero result tells Windows the background is done, so it doesn't paint its own over
      // it.
      return 1;
    }
    default:
      // These messages ask for a control's colours. The device context gets its text and
      // background colours, and the returned brush fills the rest of the control so that it blends
      // with the panel.
      if (msg >= 307 && msg <= 312) {
        SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIText)));
        SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIBackground)));
        return reinterpret_cast<INT_PTR>(GetPrefBrush(kColUIBackground));
      }
      return 0;
  }
}

void SetAdvLensPanel(int model, AdvLensPanelEntry entry) {
  if (model >= 1 && model <= 12) gAdvPanels[model] = entry;
}

void ToggleAdvLensPanel(QilI* s) {
  if (s->advLensPanel) {
    SendMessage(s->advLensPanel, WM_CLOSE, 0, 0);
    return;
  }
  const Target t = FindTarget(s);
  // A target without a model in 1 to 12 falls back to the entry for model 1, which also keeps the
  // table index in range.
  const int model = t.model >= 1 && t.model <= 12 ? t.model : 1;
  const AdvLensPanelEntry& e = gAdvPanels[model];
  if (!e.proc) return;  // no panel for this model
  // The scene travels as the dialog's creation parameter. If creation fails the stored handle is
  // null, so the next toggle tries to open the panel again.
  s->advLensPanel =
      CreateDialogParam(AppInstance, e.templateId, s->mainWindow, e.proc, reinterpret_cast<LPARAM>(s));
}

void ChangeAdvLensType(QilI* s, int model) {
  const Target t = FindTarget(s);
  if (!t.camera.Ok() || model == t.model) return;
  s->Begin(QM_BEGIN_TAG);
  // A record is placed on each side of the model change because undo plays a hold backwards and
  // redo forwards. The flag 0 record is undone last, after the old model is back, and the flag 1
  // record is redone last, after the new model is in, so the panel reopens only once the right
  // model is in place.
  PushChangeAdvLensTypeUndo(s, 0);
  s->SetObjAdvLensType(t.camera, model);
  PushChangeAdvLensTypeUndo(s, 1);
  s->Accept("Change adv lens type");
  UpdateAllViews(s, 0);
  // The panel of the new model takes the open one's place.
  if (s->advLensPanel) PostMessage(s->advLensPanel, WM_CLOSE, 0, 0);
  if (s->mainWindow) PostMessage(s->mainWindow, WM_COMMAND, kIdmAdvancedLens, 0);
}

void ChangeAdvLensTypeUndo::Reopen() {
  // Does nothing unless this scene's window is the current main window and an advanced panel is
  // open, so undoing a model change never brings up a panel the user had closed.
  if (!scene_->mainWindow || scene_->mainWindow != MainWindow || !scene_->advLensPanel) return;
  // The messages are posted and not sent, so they are handled after the undo or redo has finished.
  // The close is queued first, because ToggleAdvLensPanel only closes when it finds a panel open.
  PostMessage(scene_->advLensPanel, WM_CLOSE, 0, 0);
  PostMessage(scene_->mainWindow, WM_COMMAND, kIdmAdvancedLens, 0);
}

void ChangeAdvLensTypeUndo::Undo() {
  if (flag_ == 0) Reopen();
}

void ChangeAdvLensTypeUndo::Redo() {
  if (flag_ == 1) Reopen();
}

// The new record is handed to the scene and not freed here. Call this inside an open hold, as
// ChangeAdvLensType does, so that it joins the model change's undo step.
void PushChangeAdvLensTypeUndo(QilI* s, int flag) { s->Put(new ChangeAdvLensTypeUndo(s, flag)); }
