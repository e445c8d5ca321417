/*
 * Runs the floating window of advanced solver options as a table-driven dialog. The row table
 * describes the controls and the scene fields they edit, and a GUIArea child control takes the
 * table together with two row numbers, the examined object and its shot. The dialog procedure
 * finds the scene through the window's user data, hands control messages to the area, and points
 * the area at the examined object again on a refresh message. The scene keeps the window handle in
 * advSolverWindow, which is set on open and drives both toggling and closing.
 */
#include "panels/solveropts.h"

#include "core/base/globals.h"
#include "panels/floatwin.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/scripthooks.h"
#include "ui/panels/guiarea.h"
#include "ui/panels/redit.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// Must agree with the "1" in the unsolve row of the table: WMU_AREA_BUTTON compares its wParam
// with this value to decide whether to run the tool.
constexpr int kUnsolveCommand = 1;
// The same number as IDC_SOLVE_ADVANCED, the control id in the Solver panel's template.
constexpr int kSolverOptionsMenu = 2296;  // the view state's window kind
// These stand in the table where a row number would go, since the examined object is not known
// until run time. The object's row goes into the area's extras[0] and its shot's row into
// extras[1]. With object 3 on shot 1 the extras are {3, 1}, so the maxifrm row addresses object 3
// and the decimate row addresses shot 1.
constexpr int kObj = -2, kShot = -3;  // the window's two placeholders

// Object and shot rows are addressed as type, placeholder, field; scene rows have no row number,
// so the field moves up to second place; the button edits no field and holds -1 throughout. The
// declared count is also what Init passes to Bind, so it has to change together with the table:
// too many entries fail to compile, while too few leave zero-filled rows at the end that are still
// bound.
const GuiRow kRows[kSolverOptionsRowCount] = {
    {0, kGuiButton, {-1, -1, -1, -1}, "unsolve", "Unsolve frames", "1", "",
     "To recover when a long solve develops problems, this clears recently-solved frames and trackers, so you can "
     "correct or remove any problematic trackers, then continue solving in Refine mode.",
     "Solver"},
    {0, kGuiIntSpinner, {A_SHOT, kShot, ShotF::Decimate, -1}, "decimate", "Decimate frames", "1 120 1", "1",
     "Solve only every Nth frame, for a rough cut at long solves. If you use this, typically the number should be "
     "five and under. Most trackers must be long-lived compared to this value to still be able to get a solve.",
     "Solver"},
    {0, kGuiIntSpinner, {A_OBJ, kObj, ObjF::MaxIFrm, -1}, "maxifrm", "Max frames/pass", "1 1000 1", "200",
     "Maximum number of frames added per solver pass", "Solver"},
    {0, kGuiIntSpinner, {A_OBJ, kObj, ObjF::MaxIPnt, -1}, "maxipnt", "Max points/pass", "0 1000 1", "0",
     "Only if non-zero: Maximum number of points added per solver pass. May be useful for tough scenes with many "
     "points, to prevent adding many new points at once from corrupting a good solution.",
     "Solver"},
    {0, kGuiIntSpinner, {A_SCENE, ScnF::MaxIters, -1, -1}, "maxiters", "Max iterations/pass", "0 1000 1", "200",
     "Maximum iterations/pass: how hard to keep trying to make small improvements, vs stopping and adding more "
     "data. Note that this one is a scene-wide parameter.",
     "Solver"},
    {0, kGuiCheck, {A_SCENE, ScnF::KeepWorldSize, -1, -1}, "keepWorldSize", "Keep World Size", "", "0",
     "Quillmere normally automatically adjusts the World Size(s) to maximize solving accuracy and stability. This "
     "control disables that, for maximum solving control. Use Edit/Scene Settings for direct control of dependent "
     "parameters, rather than disabling the automatic adjustment.",
     "Solver"},
    {0, kGuiCheck, {A_SCENE, ScnF::StopOnIters, -1, -1}, "stopOnIters", "Stop on iterations", "", "0",
     "When set, solving stops if the iteration limit is hit. When off, solving continues as if it was "
     "successful---which it might have been.",
     "Solver"},
    {0, kGuiRealSpinner, {A_SCENE, ScnF::StopOnHPix, -1, -1}, "stopOnHPix", "Stop if error exceeds", "0 100 0.1",
     "15",
     "Stops the solve if the hpix error exceeds this limit at the completion of any stage. Set to zero to "
     "disable. ",
     "Solver"},
    {0, kGuiList, {A_SCENE, ScnF::TroubleMode, -1, -1}, "troubleMode", "Solving trouble mode",
     "Stop|Advance and hope|Proceed slowly|Always slow", "0",
     "Describes what action to take if trouble is encountered while solving (after first 10 seconds). 'Advance "
     "and hope' continues to the next pass immediately, in hopes that additional data will help. 'Proceed "
     "slowly' is the pre-2018 behavior, which uses a MUCH slower algorithm that tolerates problematic solves, "
     "even if that isn't useful. 'Always slow' STARTS with the slow and careful algorithm and stays with it, but "
     "it is too slow for large shots.",
     "Solver"},
    {0, kGuiList, {A_OBJ, kObj, ObjF::NoFarConvert, -1}, "noFarConvert", "If looks far:",
     "Convert to Far|Never convert to Far|Make ZWT|Disable it", "0",
     "What the solver does when it sees a tracker that looks far away. Convert it to far on typical shots. Don't "
     "for low-perspective tracks. Make ZWT for long (360VR?) shots, where it may start far then come near---ZWT "
     "keeps it idle on later Refines.",
     "Solver"},
    {0, kGuiList, {A_OBJ, kObj, ObjF::GlitchMode, -1}, "glitchMode", "Allow glitch mode", "Never|First|Always", "1",
     "'Allowing a glitch' can result in more reliable solve startups, but might cause a small glitch on the "
     "first solved frame. The First setting allows the glitch initially, but not as additional trackers and "
     "frames are added.",
     "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::PntJiggle, -1}, "pntJiggle", "Point fuzz", "0 10 0.02 100", "0",
     "Point randomization, percentage of world size.", "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::FpathJiggle, -1}, "fpathJiggle", "First path fuzz", "0 10 0.02 100",
     "1", "First-pass path randomization for normal shots, percentage of world size.", "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::TripodJiggle, -1}, "tripodJiggle", "Tripod fuzz", "0 10 0.02 100",
     "0.5", "First-pass rotation randomization for tripod shots, degrees.", "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::RpathJiggle, -1}, "rpathJiggle", "Rest path fuzz", "0 10 0.02 100",
     "0", "Remaining-pass path randomization, percentage of world size.", "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::PntpathJiggle, -1}, "pntpathJiggle", "Point-path fuzz",
     "0 10 0.02 100", "0", "Point-path randomization, percentage of world size.", "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::RefineJiggle, -1}, "refineJiggle", "Refine fuzz", "0 10 0.02 100", "0",
     "Refine mode randomization, percentage of world size.", "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::StartingNormalThres, -1}, "startingNormalThres",
     "Auto Startup Threshold", "0 1000 0.1 1000", "20",
     "Affects start/stop frame numbers for normal Automatic solves: smaller value allows them to be closer "
     "together, larger makes them further apart.",
     "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::StartingTripodThres, -1}, "startingTripodThres",
     "Tripod Startup Threshold", "0 1000 0.01 1000", "0.5",
     "Affects start/stop frame numbers for tripod Automatic solves: smaller value allows them to be closer "
     "together, larger makes them further apart.",
     "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, ObjF::Starting360VrThres, -1}, "starting360VRThres",
     "360VR Startup Threshold", "0 1000 0.1 1000", "60",
     "Affects start/stop frame numbers for 360VR Automatic solves: smaller value allows them to be closer "
     "together, larger makes them further apart.",
     "Solver"},
    {0, kGuiRealSpinner, {A_OBJ, kObj, 36, -1}, "objectWeight", "Overall weight", "0.1 10 0.01 1 3", "1",
     "Object's weight during solving, ie compared to other objects.", "Solver"},
    {0, kGuiIntSpinner, {A_OBJ, kObj, 17, -1}, "transitionFrames", "Transition Frames", "0 100 1", "3",
     "Number of transition frames the tracker's weight is linearly interpolated over when the tracker "
     "appears/disappears.",
     "Solver"},
};

// Null until Init has stored the scene, which is how the dialog procedure recognises messages that
// arrive too early.
QilI* SceneOf(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }
GUIArea* AreaOf(HWND hwnd) { return GUIAreaOf(GetDlgItem(hwnd, kSolverOptionsArea)); }

// The examined object and its shot as the area's placeholders.
void Retarget(QilI* s, HWND hwnd) {
  GUIArea* area = AreaOf(hwnd);
  // The examined object can change while the window stays open, so it is looked up afresh here and
  // not remembered from Init.
  const ObjRef o = GetExaminedObject(s);
  // Both slots are written below, so the area must already be bound with exactly two extras. With
  // no examined object the area keeps the rows it had.
  if (!area || area->extraCount != 2 || !o.Ok()) return;
  area->extras[0] = o.row;
  area->extras[1] = s->GetInt(A_OBJ, o.row, ObjF::Shot);
  // The controls still show the previous object's values until this reload, so it has to follow
  // both assignments.
  area->UpdateControls(-1);
}

void Init(QilI* s, HWND hwnd) {
  // Stored before anything else, so that messages sent to the window during the rest of the setup
  // already find their scene.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kSolverOptionsTemplate);
  s->advSolverWindow = hwnd;
  const ObjRef o = GetExaminedObject(s);
  // The shot is read from the object's own field, which needs a valid row; without an examined
  // object the shot slot gets -1.
  const int32_t extras[2] = {o.row, o.Ok() ? s->GetInt(A_OBJ, o.row, ObjF::Shot) : -1};
  if (GUIArea* area = AreaOf(hwnd)) area->Bind(s, kRows, kSolverOptionsRowCount, extras, 2);
  OpenFloatingWindowState(hwnd, kSolverOptionsMenu);
  // Comes after Bind, because it returns early unless the area already holds two extras.
  Retarget(s, hwnd);
  AddViewWindow(s, hwnd);
  UIEventNotes::Post(kSolverOptionsTemplate, hwnd, 4);
}

// The installed script tool of that menu name, run as the tool menu runs
// it; nothing when it is not installed.
void RunUnsolveTool(QilI* s) { RequestToolByName(s, "Unsolve frames script"); }

}  // namespace

const GuiRow* SolverOptionRows() { return kRows; }

// Needs the scene as the creation parameter in lParam. Results follow the dialog convention:
// nonzero means handled, zero leaves the message to the default dialog processing.
INT_PTR AdvancedSolverSettingsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOf(hwnd);
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG; they leave here before
  // the scene is used.
  if (!s) return 0;
  INT_PTR painted = 0;
  // Tested before the switch, and the result is passed on unchanged: for colour messages a dialog
  // procedure returns the brush handle itself, which is why the variable is an INT_PTR.
  if (HandlePrefColourMessage(hwnd, msg, wParam, &painted)) return painted;
  GUIArea* area = AreaOf(hwnd);
  switch (msg) {
    case WM_COMMAND:
      // Notes bracket the command, 1 before the area acts and 2 after; Init posts 4 once the
      // window is set up. The whole wParam is used, so the notification code sits above the
      // control id: a button click has code 0 and posts the plain id.
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      if (area) area->OnCommand(wParam, lParam);
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 1;
    case kREditChanged:
      if (area) area->OnEditText(wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY:
      if (area) area->OnSpinner(wParam, lParam);
      return 1;
    // Redraws the views after a row message from the area, since the options belong to scene data
    // that other windows may show too.
    case WMU_AREA_ROW:
      UpdateAllViews(s, 0);
      return 1;
    case WMU_AREA_BUTTON:
      // Other button commands are ignored, so a new button row needs its own number and a branch
      // here.
      if (static_cast<int>(wParam) == kUnsolveCommand) RunUnsolveTool(s);
      return 0;
    case WMU_PANELREFRESH:
    case WMU_VIEWREFRESH:
      Retarget(s, hwnd);
      return 1;
    case WMU_SAVEVIEWSTATE:
      SaveFloatingWindowState(hwnd);
      return 0;
    case WM_CLOSE:
      // DestroyWindow sends WM_DESTROY before it returns, so the cleanup in that case runs inside
      // this call.
      if (s->advSolverWindow) DestroyWindow(s->advSolverWindow);
      return 1;
    case WM_DESTROY:
      // Takes the address of the scene's handle field, not its value, so the callee can update the
      // field that toggling and WM_CLOSE depend on.
      CloseFloatingWindow(s, hwnd, kSolverOptionsTemplate, &s->advSolverWindow);
      return 0;
    default:
      return 0;
  }
}

// The scene must not be null, as its handle field is read straight away. That field tells the
// shared toggle code whether a window is already open.
void ToggleAdvancedSolverSettings(QilI* s) {
  ToggleFloatingWindow(s, s->advSolverWindow, kSolverOptionsTemplate, AdvancedSolverSettingsProc);
}
