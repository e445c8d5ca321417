/*
 * Runs the preview dialog from its opening until the output file is closed. RunPreviewMovieDialog
 * keeps a PreviewDialog on its stack, and InitDialog ties it to the window, where
 * PreviewMovieDlgProc finds it for later messages. The controls hold the user's choices until
 * Start copies them into the PreviewOptions, checks them and calls StartPreviewMovie;
 * kMsgPreviewSlice messages then carry the render forward. Cancel during a render only raises the
 * scene's stop flag. The dialog closes through WM_CLOSE once render.dialog is null again, and
 * WM_DESTROY releases what InitDialog created.
 */
#include "persp/panels/prvdlg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "image/movieout.h"
#include "image/writerchoice.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "persp/perspect.h"
#include "persp/perspprvu.h"
#include "persp/perspsample.h"
#include "persp/prvframe.h"
#include "persp/prvrender.h"
#include "persp/burn/burnin.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/panels/dlgctl.h"
#include "ui/filedlg.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"

// Also serves as a marker: HoldsPlaceholder looks for this text to tell that no file was chosen,
// so the control must be given exactly this string.
const char kPreviewNoFile[] = "Click ... to set filename->";

namespace {

constexpr int kProgressBackground = 261, kProgressBar = 262;
// Label and pattern alternate, each ended by a null. The null written last and the one the
// compiler appends form the double null that ends the list.
constexpr const char kFilter[] =
    "MP4 Movie\0*.mp4\0Bitmap Sequence\0*.bmp\0Cineon Sequence\0*.cin\0DPX Sequence\0*.dpx\0"
    "JPEG Sequence\0*.jpg\0OpenEXR Sequence\0*.exr\0PNG Sequence\0*.png\0Quicktime Movie\0*.mov\0"
    "SGI Sequence\0*.sgi\0Targa Sequence\0*.tga\0TIFF Sequence\0*.tif\0";

const ToolTipRow kPreviewTips[] = {
    {IDC_PREVIEW_BROWSE, "Click this button to set the output filename and file type."},
    {IDC_PREVIEW_CLEARFNM, "Clear the filename."},
    {IDC_PREVIEW_COMPRESS,
     "Set the compression settings. You must have set the file name and type already, as the file type determines "
     "the applicable settings and their quirks."},
    {IDC_PREVIEW_ALLITEMS, "Show all the items in the perspective view, pretty literal WYSIWYG."},
    {IDC_PREVIEW_SHOWGRID,
     "Include the main perspective-view grid, ie typically the ground plane. Irrelevant if Show All Viewport Items "
     "is checked."},
    {IDC_PREVIEW_SQUAREPIX,
     "If off, the movie is produced with the resolution and pixel aspect of the original shot (as modified by the "
     "image preprocessor). When on, the resolution is adjusted to a 1:1 pixel aspect, which is better for normal "
     "preview playback."},
    {IDC_PREVIEW_RGBINCL, "Include the RGB images, should be on normally."},
    {IDC_PREVIEW_ALPHAINCL,
     "Include the alpha of drawn items, for supported file types  EXR, PNG, SGI, TGA, TIF, ProRes. Turn off "
     "right-click/View/Show Image so the shot imagery doesn't cover the entire image and wipe out the alpha."},
    {IDC_PREVIEW_DEPINCL,
     "Output depth map data for drawn items. OK to have RGB on for EXR, otherwise turn off RGB image data."},
    {IDC_PREVIEW_BURNIN,
     "Whether the frame#, timestamp, or timecode is burned into the preview movie, as configured by the View/Time "
     "Burn-in submenu."},
    {IDC_PREVIEW_ALIAS, "Set the amount of anti-aliasing used for renders; more blur will increase render time, of course."},
    {IDC_PREVIEW_SHUTANG, "Shutter angle in degrees. Saved in the scene for this specific shot/camera."},
    {IDC_PREVIEW_SHUTPHS,
     "Shutter phase (starting angle) in degrees. Saved in the scene for this specific shot/camera. Usually should "
     "be kept centered, ie minus half the shutter angle."},
    {0, nullptr},
};
// Linked into the program's tooltip tables at start-up.
ToolTipTable RegisterPreviewTips("previewer", kPreviewTips);

// The controls a render locks.
constexpr int kOptionControls[] = {IDC_PREVIEW_BROWSE,   IDC_PREVIEW_ALIAS,     IDC_PREVIEW_ALLITEMS,
                                   IDC_PREVIEW_SHOWGRID, IDC_PREVIEW_SQUAREPIX, IDC_PREVIEW_RGBINCL,
                                   IDC_PREVIEW_ALPHAINCL, IDC_PREVIEW_DEPINCL,  IDC_PREVIEW_BURNIN,
                                   IDC_PREVIEW_COMPRESS, IDC_PREVIEW_CLEARFNM,  IDC_PREVIEW_SHUTANG,
                                   IDC_PREVIEW_SHUTPHS};

// The working compression text, shared with the writer's settings dialog.
Str& WorkingCompression() {
  // Outlives the dialog, but InitDialog refills it at every opening, so settings edited in a
  // dialog that never reached Start are dropped.
  static Str text;
  return text;
}

// Lives as long as the modal call in RunPreviewMovieDialog. The scene, the view and the options it
// points to belong to the caller.
struct PreviewDialog {
  QilI* scene = nullptr;
  PreviewRender render;
  HWND tooltips = nullptr;
  HCURSOR savedCursor = nullptr;
  // True from Start until WM_CLOSE is accepted or the start fails; it decides whether Cancel stops
  // the render or ends the dialog.
  bool rendering = false;
};

// Null until WM_INITDIALOG has stored the pointer and again after WM_DESTROY, so callers must test
// it.
PreviewDialog* StateOf(HWND dialog) { return reinterpret_cast<PreviewDialog*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

// The buffer bounds the result: text beyond 1023 characters is cut.
std::string TextOf(HWND dialog, int id) {
  char text[1024] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// Compares only the beginning, so text typed after the placeholder still counts as no file. An
// empty name does not match.
bool HoldsPlaceholder(const std::string& name) {
  return name.compare(0, std::strlen(kPreviewNoFile), kPreviewNoFile) == 0;
}

// The object the view is locked to goes before the scene's active one. The result is a valid row
// of the shot table or -1, which callers take as "no shot".
int ShotOfView(PreviewDialog* s) {
  Perspect* v = s->render.view;
  const int object = v->lockObject >= 0 ? v->lockObject : s->scene->activeObject.row;
  if (object < 0 || object >= s->scene->GetSafeCount(A_OBJ) || s->scene->GetSafeType(A_OBJ, object, ObjF::Shot) != DT_INT)
    return -1;
  const int shot = s->scene->GetInt(A_OBJ, object, ObjF::Shot);
  return shot >= 0 && shot < s->scene->GetSafeCount(A_SHOT) ? shot : -1;
}

// Gives the fallback both for shot -1 and for a field that holds no double, so a dialog without a
// shot still shows usable values.
double ShotDouble(QilI* scene, int shot, int field, double fallback) {
  return shot >= 0 && scene->GetSafeType(A_SHOT, shot, field) == DT_DBL ? scene->GetDouble(A_SHOT, shot, field)
                                                                           : fallback;
}

// The render calls this through showProgress. The bar takes whole steps, so 42.4 percent sets it
// to 42.
void ShowProgress(PreviewRender* r, int shownFrame, float percent) {
  if (!r->dialog) return;
  SetDlgItemText(r->dialog, IDC_PREVIEW_MONITOR, PreviewProgressText(shownFrame, percent).c_str());
  SendDlgItemMessage(r->dialog, IDC_PREVIEW_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(std::lround(percent)), 0);
}

// The progress bar is switched the opposite way to the options. Buttons 1 and 2 are not in the
// list: Start handles the first itself, and the second stays usable to stop the render.
void EnableOptions(HWND dialog, bool on) {
  for (int id : kOptionControls) EnableWindow(GetDlgItem(dialog, id), on);
  EnableWindow(GetDlgItem(dialog, IDC_PREVIEW_PROGRESS), !on);
}

INT_PTR InitDialog(HWND dialog, PreviewDialog* s) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(dialog, IDD_PREVIEW);
  PreviewRender& r = s->render;
  // Stays null until Start, because WM_CLOSE reads a non-null dialog here as a render in progress.
  r.dialog = nullptr;
  r.showProgress = ShowProgress;
  // An auto-reset event, not signalled at first; WM_DESTROY closes it.
  r.wakeEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  s->savedCursor = nullptr;
  // A stop raised by Cancel in an earlier dialog must not carry over into this one.
  s->scene->stopFlag = 0;
  s->scene->progressFraction = 0;
  Str& working = WorkingCompression();
  working = r.options->compression.c_str();
  // The options' own compression text comes first; the preference fills in only when that is
  // empty.
  if (working.IsEmpty() && TheWFPrefs) TheWFPrefs->GetString(&working, kPrefRenderCompression);
  HWND progress = GetDlgItem(dialog, IDC_PREVIEW_PROGRESS);
  SendMessage(progress, PBM_SETBKCOLOR, 0, PrefColor(kProgressBackground));
  SendMessage(progress, PBM_SETBARCOLOR, 0, PrefColor(kProgressBar));
  EnableWindow(progress, FALSE);
  SetDlgItemText(dialog, IDC_PREVIEW_NAME, r.options->file.empty() ? kPreviewNoFile : r.options->file.c_str());
  HWND list = GetDlgItem(dialog, IDC_PREVIEW_ALIAS);
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  for (const char* name : kPerspQualityNames) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // A stored quality outside the list selects the nearest entry, so -1 shows the first one.
  SendMessage(list, CB_SETCURSEL, std::clamp(r.options->quality, 0, kPerspQualityCount - 1), 0);
  CheckDlgBox(dialog, IDC_PREVIEW_ALLITEMS, r.options->allItems != 0);
  CheckDlgBox(dialog, IDC_PREVIEW_SHOWGRID, r.options->showGrid != 0);
  CheckDlgBox(dialog, IDC_PREVIEW_SQUAREPIX, r.options->squarePixels != 0);
  CheckDlgBox(dialog, IDC_PREVIEW_RGBINCL, r.options->rgb != 0);
  CheckDlgBox(dialog, IDC_PREVIEW_ALPHAINCL, r.options->alpha != 0);
  CheckDlgBox(dialog, IDC_PREVIEW_DEPINCL, r.options->depth != 0);
  // Burn-in is a bit of the scene's burnWhere and not one of the preview options, so it is read
  // from there and Start writes it back there.
  CheckDlgBox(dialog, IDC_PREVIEW_BURNIN, (s->scene->burnWhere & kBurnInPreview) != 0);
  const int shot = ShotOfView(s);
  // clamp would let a NaN through, since every comparison with it is false. Values that are not
  // finite are therefore replaced first, and an infinite angle becomes 180 instead of 360.
  auto finiteOr = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  const double angle = std::clamp(finiteOr(ShotDouble(s->scene, shot, ShotF::ShutterAngle, 180), 180), 0.0, 360.0);
  const double phase = std::clamp(finiteOr(ShotDouble(s->scene, shot, ShotF::ShutterPhase, -90), -90), -360.0, 360.0);
  SetUpDlgSpinner(dialog, IDC_PREVIEW_SHUTANG, 0, 0, 360, 1, 180);
  SetDlgSpinner(dialog, IDC_PREVIEW_SHUTANG, angle);
  SetUpDlgSpinner(dialog, IDC_PREVIEW_SHUTPHS, 0, -360, 360, 1, 0);
  SetDlgSpinner(dialog, IDC_PREVIEW_SHUTPHS, phase);
  s->tooltips = CreateDialogToolTips(s->scene, kPreviewTips, dialog, 0);
  UIEventNotes::Post(IDD_PREVIEW, dialog, 4);
  return 1;
}

// Stores the text only while the user's "keep last" preference is on. The change sits between
// Begin and Accept, with undo as its label.
void KeepPreference(int id, const char* text, const char* undo) {
  if (!TheWFPrefs || !TheWFPStore || !TheWFPrefs->GetInt(kPrefRenderKeepLast)) return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(text, id);
  TheWFPStore->Accept(undo);
}

void Browse(HWND dialog, PreviewDialog* s) {
  Str path(TextOf(dialog, IDC_PREVIEW_NAME).c_str());
  // With no file chosen yet, a name is proposed from the scene file, or from the first shot's file
  // when the scene has none. A base name of shot5 and a kept extension of mp4 give shot5.mp4;
  // without any base name it starts from "untitled".
  if (HoldsPlaceholder(path.Text())) {
    Str source, name;
    if (!s->scene->fileName.IsEmpty())
      source = s->scene->fileName;
    else
      s->scene->GetFirstShotFile(&source);
    source.SplitPath(nullptr, nullptr, &name, nullptr);
    path = name.IsEmpty() ? "untitled" : name.Text();
    Str ext;
    if (TheWFPrefs) TheWFPrefs->GetString(&ext, kPrefRenderExt);
    if (!ext.IsEmpty()) path.AppendMany(".", ext.Text());
  }
  // Backing out of the file dialog leaves the shown name and the kept extension as they were.
  if (!RunFileDialogStr(1, &path, 260, kFilter, "Select Preview Output File Name", dialog, 6)) return;
  SetDlgItemText(dialog, IDC_PREVIEW_NAME, path.Text());
  const std::string ext = PreviewExtension(path.Text());
  // The writer is created only to ask whether the type is a movie, and is deleted straight away.
  BaseMovieOutput* writer = ext.empty() ? nullptr : CreateMovieOutput(ext.c_str());
  const bool movie = writer && writer->IsMovie();
  delete writer;
  Str name;
  path.SplitPath(nullptr, nullptr, &name, nullptr);
  // For a sequence, shot0001 passes and shot brings up the note, but the name is kept either way.
  // The empty test must come before the last character is read, and the cast keeps isdigit defined
  // for characters with negative values. An extension without a writer is treated as a sequence.
  if (!movie && !name.IsEmpty() && !std::isdigit(static_cast<unsigned char>(name[name.Len() - 1])))
    MessageBox(dialog,
               "Note: sequence file names should end with \rthe starting sequence number, including the\rdesired "
               "number of zeroes.",
               "Save Sequence", MB_OK);
  KeepPreference(kPrefRenderExt, ext.c_str(), "Keep preview movie extension");
}

void EditCompression(HWND dialog) {
  const std::string name = TextOf(dialog, IDC_PREVIEW_NAME);
  if (HoldsPlaceholder(name)) {
    MessageBox(dialog,
               "You must set the file name and type to be able to set the compression options for the correct type.",
               "Preview Movie", MB_OK);
    return;
  }
  const std::string ext = PreviewExtension(name);
  BaseMovieOutput* writer = ext.empty() ? nullptr : CreateMovieOutput(ext.c_str());
  // The settings are edited in place in the working text and reach the options only when Start
  // copies them.
  if (writer && writer->HasSettings())
    writer->EditSettings(dialog, &WorkingCompression());
  else
    MessageBox(dialog, "This file type does not have any compression settings.", "Preview Movie", MB_OK);
  delete writer;
}

void Start(HWND dialog, PreviewDialog* s) {
  // Disabled before anything else, so every early return below has to enable it again.
  EnableWindow(GetDlgItem(dialog, 1), FALSE);
  const std::string name = TextOf(dialog, IDC_PREVIEW_NAME);
  if (HoldsPlaceholder(name)) {
    MessageBox(dialog, "No file name present", "Previewer", MB_OK);
    EnableWindow(GetDlgItem(dialog, 1), TRUE);
    return;
  }
  PreviewOptions& o = *s->render.options;
  // From here on the caller's options are overwritten, and they keep the new values even when the
  // output check below refuses them.
  o.file = name;
  const LRESULT quality = SendDlgItemMessage(dialog, IDC_PREVIEW_ALIAS, CB_GETCURSEL, 0, 0);
  // No selection, or one outside the list, takes the nearest quality.
  o.quality = std::clamp(static_cast<int>(quality), 0, kPerspQualityCount - 1);
  o.allItems = DlgBoxChecked(dialog, IDC_PREVIEW_ALLITEMS);
  o.showGrid = DlgBoxChecked(dialog, IDC_PREVIEW_SHOWGRID);
  o.squarePixels = DlgBoxChecked(dialog, IDC_PREVIEW_SQUAREPIX);
  o.rgb = DlgBoxChecked(dialog, IDC_PREVIEW_RGBINCL);
  o.depth = DlgBoxChecked(dialog, IDC_PREVIEW_DEPINCL);
  o.alpha = DlgBoxChecked(dialog, IDC_PREVIEW_ALPHAINCL);
  // Only the preview bit changes; the other places named in burnWhere keep their setting.
  if (DlgBoxChecked(dialog, IDC_PREVIEW_BURNIN))
    s->scene->burnWhere |= kBurnInPreview;
  else
    s->scene->burnWhere &= ~kBurnInPreview;
  o.compression = WorkingCompression().Text();
  // An empty text is not stored, so it cannot wipe out a compression kept earlier.
  if (!o.compression.empty()) KeepPreference(kPrefRenderCompression, o.compression.c_str(), "Save preview movie compression");
  // Has to follow the copying above, since it judges the file name and the channels together from
  // the options.
  if (!CheckPreviewOutput(o)) {
    MessageBox(dialog,
               "Invalid RGB/Alpha/Depth channel selections for selected output file type. Did you set the filename and "
               "extension yet?",
               "Previewer", MB_OK);
    EnableWindow(GetDlgItem(dialog, 1), TRUE);
    return;
  }
  const int shot = ShotOfView(s);
  // The shutter is stored per shot, so without one the spinner values are not kept.
  if (shot >= 0) {
    const double angle = DlgSpinnerValue(dialog, IDC_PREVIEW_SHUTANG);
    const double phase = DlgSpinnerValue(dialog, IDC_PREVIEW_SHUTPHS);
    s->scene->Begin(QM_BEGIN_TAG);
    // Compared against the same defaults InitDialog shows: a shot with neither field set and
    // spinners left at 180 and -90 gets nothing written. A change to either one writes both.
    if (angle != ShotDouble(s->scene, shot, ShotF::ShutterAngle, 180) ||
        phase != ShotDouble(s->scene, shot, ShotF::ShutterPhase, -90)) {
      s->scene->SetDouble(angle, A_SHOT, shot, ShotF::ShutterAngle);
      s->scene->SetDouble(phase, A_SHOT, shot, ShotF::ShutterPhase);
    }
    s->scene->Accept("Update shutter angle/phase");
  }
  EnableOptions(dialog, false);
  s->savedCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Set before the start call because ShowProgress drops reports while the dialog is null, and
  // WM_CLOSE must already be refused.
  s->render.dialog = dialog;
  s->rendering = true;
  // A failed start takes back each step above, lock, cursor and flags, so the user can change the
  // options and try again.
  if (!StartPreviewMovie(&s->render)) {
    s->render.dialog = nullptr;
    s->rendering = false;
    EnableWindow(GetDlgItem(dialog, 1), TRUE);
    EnableOptions(dialog, true);
    if (s->savedCursor) SetCursor(s->savedCursor);
    s->savedCursor = nullptr;
  }
}

}  // namespace

INT_PTR PreviewMovieDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only this message carries the state in lParam; later ones fetch it from the window.
  if (msg == WM_INITDIALOG) return InitDialog(dialog, reinterpret_cast<PreviewDialog*>(lParam));
  INT_PTR painted = 0;
  // Colour messages need no state, so they are answered before the lookup.
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  PreviewDialog* s = StateOf(dialog);
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY have no state and are left to
  // the default handling.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dialog, 1);
      switch (id) {
        // 1 and 2 are the standard OK and Cancel ids, so the Enter and Esc keys arrive here too.
        case 1:
          if (!s->rendering) Start(dialog, s);
          break;
        case 2:
          // The dialog stays open while the render winds down; it is ended here only when nothing
          // is running.
          if (s->rendering)
            s->scene->stopFlag = 1;
          else
            EndDialog(dialog, 0);
          break;
        case IDC_PREVIEW_BROWSE: Browse(dialog, s); break;
        case IDC_PREVIEW_COMPRESS: EditCompression(dialog); break;
        case IDC_PREVIEW_CLEARFNM: SetDlgItemText(dialog, IDC_PREVIEW_NAME, kPreviewNoFile); break;
        default: break;
      }
      // EndDialog merely marks the dialog for closing, so the window still exists for this note.
      UIEventNotes::Post(id, dialog, 2);
      return 1;
    }
    // One slice of work per message returns control to the message loop in between, which lets a
    // click on Cancel be handled during a render.
    case kMsgPreviewSlice:
      PreviewSlice(&s->render);
      return 0;
    case WM_CLOSE:
      // The driver clears the dialog pointer before it asks to close.
      if (s->render.dialog) return 1;
      s->rendering = false;
      // A writer still present means the output is unfinished, so it is completed before the
      // dialog ends.
      if (s->render.writer) FinishPreviewMovie(&s->render);
      EndDialog(dialog, 1);
      return 1;
    case WM_DESTROY:
      UIEventNotes::Post(IDD_PREVIEW, dialog, 5);
      if (s->savedCursor) SetCursor(s->savedCursor);
      s->savedCursor = nullptr;
      // Each handle is cleared once released, so nothing that looks at the state afterwards can
      // use it again.
      if (s->render.wakeEvent) CloseHandle(s->render.wakeEvent);
      s->render.wakeEvent = nullptr;
      if (s->tooltips) DestroyWindow(s->tooltips);
      s->tooltips = nullptr;
      s->render.dialog = nullptr;
      // Unties the window from the state, which lies on the caller's stack; messages after this
      // one find null.
      SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

void RunPreviewMovieDialog(QilI* scene, Perspect* copy, PreviewOptions* options) {
  // Can live on the stack because DialogBoxParam returns only after the dialog has ended.
  PreviewDialog state;
  state.scene = scene;
  state.render.view = copy;
  state.render.options = options;
  DialogBoxParam(AppInstance, IDD_PREVIEW, scene->mainWindow, PreviewMovieDlgProc, reinterpret_cast<LPARAM>(&state));
  // A render the dialog did not see to its end (the dialog torn down
  // under it) still closes its file.
  if (state.render.writer) FinishPreviewMovie(&state.render);
}
