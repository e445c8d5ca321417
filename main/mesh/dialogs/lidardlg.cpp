/*
 * Imports a LIDAR file into a mesh row through a modal dialog. ReadLidar prepares the row, opens
 * the file and runs the dialog; OK copies the choices into the shared read state and starts a
 * reading thread, while a one-second timer shows how far it has come. The state's dialog handle
 * doubles as the sign that reading is under way, and it decides what OK, Cancel and close do. Only
 * after the dialog has ended, with the read finished and free of errors, are the points and
 * colours moved into the row.
 */
#include "mesh/dialogs/lidardlg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/base/globals.h"
#include "core/base/threadstart.h"
#include "core/base/str.h"
#include "mesh/lidarread.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshimportrow.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/timer.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "tracker/panels/dlgctl.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kProgressBackground = 261;
constexpr int kProgressBar = 262;
constexpr UINT kProgressTimer = 0;
constexpr double kMaxBudgetMillions = 2000;

const ToolTipRow kLidarTips[] = {
    {IDC_LIDAR_BUDGET, "Decimate lidar data to approximately this many million points"},
    {IDC_LIDAR_RECENTER, "Recenter lidar data to the origin if it is substantially offcenter"},
    {IDC_LIDAR_AXES, "Interpret the LIDAR file as being in this axis mode. NOT the scene's axis mode."},
    {IDC_LIDAR_COLORS, "Set the range of the color values"},
    {IDC_LIDAR_PROGRESS, "Progress bar"},
    {0, nullptr},
};
// Linked into the program's tooltip tables at start-up.
ToolTipTable RegisterLidarTips("rdadvlidar", kLidarTips);

// The dialog's own window state beside the import's.
struct LidarDialogExtra {
  HWND tooltips = nullptr;
};

LidarReadState* StateOf(HWND dialog) { return reinterpret_cast<LidarReadState*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

// Empties the box before filling it; selected is the zero-based position in items, the same number
// that Start reads back.
void Fill(HWND box, std::initializer_list<const char*> items, int selected) {
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (const char* item : items) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessage(box, CB_SETCURSEL, selected, 0);
}

LidarDialogExtra& Extra() {
  static LidarDialogExtra extra;
  return extra;
}

INT_PTR InitDialog(HWND dialog, LidarReadState* s) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(dialog, IDD_LIDAR);
  // A null handle means no thread is running yet. The stop flag and progress are reset too, since
  // they belong to the scene and would otherwise carry over from earlier work.
  s->dialog = nullptr;
  s->previousCursor = nullptr;
  s->scene->stopFlag = 0;
  s->scene->progressFraction = 0;
  HWND progress = GetDlgItem(dialog, IDC_LIDAR_PROGRESS);
  SendMessage(progress, PBM_SETBKCOLOR, 0, PrefColor(kProgressBackground));
  SendMessage(progress, PBM_SETBARCOLOR, 0, PrefColor(kProgressBar));
  SetDlgItemText(dialog, IDC_LIDAR_FILE, s->fileName.Text());
  LidarChoices& c = RememberedLidarChoices();
  // A negative value means nothing is remembered yet, so the preference supplies the first choice;
  // later openings keep what the user last started with.
  if (c.axisMode < 0) c.axisMode = std::clamp(PrefInt(kPrefLidarAxes), 0, 2);
  Fill(GetDlgItem(dialog, IDC_LIDAR_AXES), {"Z Up (MAX)", "Y Up (Maya)", "Y Up Left (LW)"}, c.axisMode);
  Fill(GetDlgItem(dialog, IDC_LIDAR_COLORS), {"0..255", "Auto", "0..1"}, c.colorMode);
  if (c.recenter < 0) c.recenter = PrefInt(kPrefLidarRecenter) ? 1 : 0;
  CheckDlgBox(dialog, IDC_LIDAR_RECENTER, c.recenter != 0);
  Str estimate;
  estimate.Printf("%.1fM", s->estimatedPoints / 1000000);
  SetDlgItemText(dialog, IDC_LIDAR_ESTIMATE, estimate.Text());
  const double limit = PrefDouble(kPrefLidarLimit);
  // The finite test comes first because clamping a NaN would return NaN. A limit of 2500 becomes
  // 2000, and a negative or non-finite one becomes 0.
  const double millions = std::isfinite(limit) ? std::clamp(limit, 0.0, kMaxBudgetMillions) : 0;
  SetUpDlgSpinner(dialog, IDC_LIDAR_BUDGET, 0, 0, kMaxBudgetMillions, 0.1, millions);
  SetDlgSpinner(dialog, IDC_LIDAR_BUDGET, millions);
  Extra().tooltips = CreateDialogToolTips(s->scene, kLidarTips, dialog, 0);
  // The timer runs from the start, but its ticks do nothing until the read has begun.
  SetTimer(dialog, kProgressTimer, 1000, nullptr);
  UIEventNotes::Post(IDD_LIDAR, dialog, 4);
  return 1;
}

// Takes the choices from the controls, locks them and hands the state to the thread. All fields
// the thread is to use are filled before it starts, and the state must outlive it, because the
// thread gets only a pointer.
void Start(HWND dialog, LidarReadState* s) {
  EnableWindow(GetDlgItem(dialog, 1), FALSE);
  LidarChoices& c = RememberedLidarChoices();
  c.axisMode = static_cast<int>(SendDlgItemMessage(dialog, IDC_LIDAR_AXES, CB_GETCURSEL, 0, 0));
  c.colorMode = static_cast<int>(SendDlgItemMessage(dialog, IDC_LIDAR_COLORS, CB_GETCURSEL, 0, 0));
  c.recenter = DlgBoxChecked(dialog, IDC_LIDAR_RECENTER) ? 1 : 0;
  // A combo box without a selection answers -1, so the values for the reader are clamped to valid
  // positions.
  s->axisMode = std::clamp(c.axisMode, 0, 2);
  s->colorMode = std::clamp(c.colorMode, 0, 2);
  s->recenter = c.recenter;
  s->pattern = PrefInt(kPrefLidarPattern) == 1 ? 1 : 0;
  // The spinner counts in millions: 2.5 becomes a budget of 2500000 points.
  s->budget = DlgSpinnerValue(dialog, IDC_LIDAR_BUDGET) * 1000000;
  for (int id : {IDC_LIDAR_BUDGET, IDC_LIDAR_AXES, IDC_LIDAR_COLORS, IDC_LIDAR_RECENTER})
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  s->previousCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Set before the thread starts, so that from its first moment Cancel and close treat the read as
  // running.
  s->dialog = dialog;
  if (!StartThread("the LIDAR import", [s] { LidarReadThread(s); })) {
    // No thread: the import ends as a cancel would, and says why.
    s->dialog = nullptr;
    KillTimer(dialog, kProgressTimer);
    MessageBox(dialog, ThreadRefusalText("the LIDAR import", errno).c_str(), "LIDAR Import",
               MB_OK | MB_ICONERROR);
    // 2 is also the answer of a Cancel before reading, and ReadLidar returns 0 for it.
    EndDialog(dialog, 2);
  }
}

void Progress(HWND dialog, LidarReadState* s) {
  // Skips ticks outside a read, and a file size that would make the division meaningless.
  if (!s->dialog || s->fileSize <= 0) return;
  // Measured in file position, not points: 250 of 1000 gives 25.0%. The position is loaded
  // atomically because the thread advances it meanwhile.
  const double percent = static_cast<double>(s->position.load()) * 100 / static_cast<double>(s->fileSize);
  s->scene->progressFraction = static_cast<float>(percent);
  Str text;
  text.Printf("Completed %.1f%%", percent);
  SetDlgItemText(dialog, IDC_LIDAR_PROGRESS_TEXT, text.Text());
  SendDlgItemMessage(dialog, IDC_LIDAR_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(std::lround(percent)), 0);
}

// The result message: points, offset, colours, thinning.
void Report(QilI* scene, int row, const LidarReadState& s) {
  Str text;
  text.Printf("Read %d points. ", static_cast<int>(s.pointCount));
  if (s.offset[0] != 0 || s.offset[1] != 0 || s.offset[2] != 0)
    text.AppendPrintf(" Offset by %.12lg,%.12lg,%.12lg (Z-Up).", s.offset[0], s.offset[1], s.offset[2]);
  // Asks the row and not the read state, whose colour pointer has been cleared by then; so this
  // has to run after the colours are stored.
  if (scene->GetSafeCount(A_MESH, row, MeshF::VertexColors) > 0) text.AppendPrintf(" Includes color data.");
  if (s.keepFraction > 0) {
    // Turns the kept share into a ratio: 0.4 gives "~2.5 : 1", while 0.1 gives "~10 : 1", as
    // ratios from 4 up are shown without decimals.
    const double ratio = 1 / s.keepFraction;
    text.AppendPrintf(ratio >= 4 ? " Decimated ~%.0lf : 1." : " Decimated ~%.1lf : 1.", ratio);
  }
  if (s.nonFinite > 0) text.AppendPrintf(" Skipped %lld lines with nan or infinite numbers.", static_cast<long long>(s.nonFinite));
  ImportMessage(scene, text.Text(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// One static record for the whole program run, so the choices carry over from one import to the
// next.
LidarChoices& RememberedLidarChoices() {
  static LidarChoices choices;
  return choices;
}

INT_PTR LidarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return InitDialog(dialog, reinterpret_cast<LidarReadState*>(lParam));
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  LidarReadState* s = StateOf(dialog);
  // Messages that come before the state is attached or after it is detached stop here.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Changes in the combo boxes and the spinner need no handling, since Start reads them all at
      // once.
      if (id != 1 && id != 2) return 0;
      UIEventNotes::Post(id, dialog, 1);
      // A second OK during a read is ignored, so one dialog cannot have two threads on the same
      // state.
      if (id == 1 && !s->dialog) {
        Start(dialog, s);
      } else if (id == 2) {
        if (s->dialog) {
          // Only asks for a stop; the dialog stays open, because the thread is still using the
          // state that lives in ReadLidar.
          s->scene->stopFlag = 1;
        } else {
          KillTimer(dialog, kProgressTimer);
          EndDialog(dialog, 2);
        }
      }
      UIEventNotes::Post(id, dialog, 2);
      return 1;
    }
    case WM_TIMER: Progress(dialog, s); return 1;
    case WM_CLOSE:
      // Ignored while the thread reads: answered as handled, since the
      // dialog's default for an unhandled close is Cancel.
      if (s->dialog) return 1;
      KillTimer(dialog, kProgressTimer);
      EndDialog(dialog, 1);
      return 1;
    case WM_DESTROY:
      UIEventNotes::Post(IDD_LIDAR, dialog, 5);
      // Null unless a read was started, in which case the wait cursor is still to be replaced.
      if (s->previousCursor) SetCursor(s->previousCursor);
      if (Extra().tooltips) DestroyWindow(Extra().tooltips);
      Extra().tooltips = nullptr;
      SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

int ReadLidar(QilI* scene, const char* path, int* mesh) {
  // A trial open, so a null path or an unreadable file returns before any row is prepared.
  FILE* f = path ? fopen(path, "re") : nullptr;
  if (!f) return 0;
  fclose(f);
  const int row = PrepareImportRow(scene, path, mesh, ImportRowKind{"Lidar", 0, 1});
  LidarReadState s;
  s.mesh = row;
  s.scene = scene;
  s.fileName = path;
  if (!s.Open(path)) return 0;
  s.estimatedPoints = EstimateLidarPoints(&s);
  const INT_PTR answer = DialogBoxParam(AppInstance, IDD_LIDAR, scene->mainWindow, LidarDlgProc, reinterpret_cast<LPARAM>(&s));
  // Tested ahead of the answer, so the user learns the reason even when the import is then given
  // up.
  if (s.tooMany) {
    Str text;
    text.Printf("%s holds more points than fit in memory: decimate it to fewer points.", path);
    ImportMessage(scene, text.Text(), MB_OK | MB_ICONEXCLAMATION);
  }
  // Answer 1 alone proves nothing: closing the dialog before reading starts gives 1 as well, and
  // then finished is what stops the import.
  if (answer != 1 || !s.finished || s.readError) return 0;
  scene->PutNode(s.points, A_MESH, row, MeshF::Vertices);
  // The node now belongs to the row, so the local state lets go of it; the colours below are
  // handed over the same way.
  s.points = nullptr;
  if (s.colors) {
    scene->PutNode(s.colors, A_MESH, row, MeshF::VertexColors);
    s.colors = nullptr;
  }
  // The bounds hold the three minimums first, then the three maximums.
  const Vector low{s.bounds[0], s.bounds[1], s.bounds[2]}, high{s.bounds[3], s.bounds[4], s.bounds[5]};
  scene->Set(DT_VECTOR, &low, sizeof low, A_MESH, row, MeshF::BoxLow);
  scene->Set(DT_VECTOR, &high, sizeof high, A_MESH, row, MeshF::BoxHigh);
  UpdateMeshTexCoordBounds(scene, row);
  if (mesh) *mesh = row;
  Report(scene, row, s);
  return 1;
}
