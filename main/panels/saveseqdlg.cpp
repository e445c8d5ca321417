/*
 * Runs the modal Save Sequence dialog over one process-wide job, from choosing the file to the end
 * of the writer thread. Control edits go into the job, and Start reads them once more, checks them
 * against the chosen writer, opens a scene hold and starts the thread. While it runs, a timer
 * shows the progress fields the thread leaves in the scene, and Cancel only raises a flag there.
 * The thread's closing message leads to Finished, which lets the hold go and ends the dialog.
 */
#include "panels/saveseqdlg.h"

#include <cctype>
#include <cerrno>
#include <cmath>

#include "core/base/globals.h"
#include "core/base/threadstart.h"
#include "image/movieout.h"
#include "image/saveseq.h"
#include "image/saveseqshot.h"
#include "image/writerchoice.h"
#include "panels/preffont.h"
#include "persp/burn/burnin.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/panels/boxer.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/filedlg.h"
#include "ui/uieventnotes.h"

namespace {

constexpr const char* kTitle = "Save Sequence";
constexpr const char* kNoPath = "Click ... to set filename->";
// Each entry is a label and a pattern, both ended by a NUL. The literal's own terminator after the
// last one gives the double NUL that ends the list.
constexpr const char kFilter[] =
    "MP4 Movie\0*.mp4\0Bitmap Sequence\0*.bmp\0Cineon Sequence\0*.cin\0DPX Sequence\0*.dpx\0"
    "JPEG Sequence\0*.jpg\0OpenEXR Sequence\0*.exr\0PNG Sequence\0*.png\0Quicktime Movie\0*.mov\0"
    "SGI Sequence\0*.sgi\0Targa Sequence\0*.tga\0TIFF Sequence\0*.tif\0";
constexpr UINT kProgressTimer = 0;

const ToolTipRow kSaveSeqTips[] = {
    {kSaveSeqBrowse, "Click this button to set the output filename and file type."},
    {kSaveSeqClear, "Clear the filename."},
    {kSaveSeqSettings,
     "Set the compression settings. You must have set the file name and type already, as the file type "
     "determines the applicable settings and their quirks."},
    {kSaveSeqPrepset,
     "An image preprocessor prepset to be temporarily applied during this Save Sequence. Often a color-only "
     "prepset to remove color adjustments made for tracking, so saved footage color-matches the original."},
    {kSaveSeqRGB,
     "Include the RGB images, should be on normally, unless Alpha Included is on, to convert alpha to RGB."},
    {kSaveSeqAlpha,
     "Include the alpha channel, for supported file types  EXR, PNG, SGI, TGA, TIF, ProRes. If the source "
     "doesn't contain one, it will be generated from roto-splines or green-screen key."},
    {kSaveSeqMeshes,
     "When checked, a quick software render of the meshes will be overlaid on the imagery for previewing, "
     "and output will always be 8-bit/channel only. "},
    {kSaveSeqBurnIn,
     "Whether the frame#, timestamp, or timecode is burned into the preview movie, as configured by the "
     "View/Time Burn-in submenu. When on, output is always 8-bit/channel with no alpha. "},
    {0, nullptr},
};
const ToolTipTable gSaveSeqTipTable("saveseq", kSaveSeqTips);

// The dialog's state beside the job: whether the writer runs, and whether
// the run's hold was a mark in the caller's.
struct SaveSeqDlg {
  // Not owned: the job is process-wide, and WM_DESTROY deletes this struct without it.
  SaveSeqJob* job = nullptr;
  // Set before the thread starts and cleared first in Finished. It decides whether Cancel and
  // closing may end the dialog or must wait.
  bool writing = false;
  bool marked = false;
};

SaveSeqDlg* StateOf(HWND dlg) { return reinterpret_cast<SaveSeqDlg*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

// Exactly 1 counts as checked, so the indeterminate state (2) reads as off.
bool Checked(HWND dlg, int id) { return SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0) == 1; }
void Check(HWND dlg, int id, int on) { SendDlgItemMessage(dlg, id, BM_SETCHECK, on ? 1 : 0, 0); }

// The caller owns the writer and deletes it. Null means that the path has no extension or that no
// writer was made for it, so test before use.
BaseMovieOutput* WriterFor(const Str& path) {
  Str ext;
  if (!ext.ExtensionOf(path, 0)) return nullptr;
  return CreateMovieOutput(ext);
}

void ShowPath(HWND dlg, const SaveSeqJob* job) {
  SetDlgItemText(dlg, kSaveSeqPath, job->outputPath.IsEmpty() ? kNoPath : job->outputPath.Text());
}

// Makes a writer just to ask what it can do, then redraws the boxes from the job. With
// SupportsAlpha 0, colour on and alpha on, alpha is cleared in the job and its box greyed. With
// colour off, alpha stays on and available, because the run can then turn it into the image.
void UpdateControls(HWND dlg) {
  SaveSeqJob* job = StateOf(dlg)->job;
  BaseMovieOutput* writer = WriterFor(job->outputPath);
  if (writer) {
    const bool noAlpha = writer->SupportsAlpha() == 0 && job->rgb;
    if (noAlpha) job->alpha = 0;
    EnableWindow(GetDlgItem(dlg, kSaveSeqAlpha), !noAlpha);
    EnableWindow(GetDlgItem(dlg, kSaveSeqSettings), writer->HasSettings() != 0);
    delete writer;
  } else {
    EnableWindow(GetDlgItem(dlg, kSaveSeqSettings), FALSE);
  }
  Check(dlg, kSaveSeqRGB, job->rgb);
  Check(dlg, kSaveSeqAlpha, job->alpha);
  Check(dlg, kSaveSeqMeshes, job->meshes);
  // Burn-in is a bit of the scene, not a field of the job, so the box shows whatever was last set
  // there.
  Check(dlg, kSaveSeqBurnIn, job->scene->burnWhere & kBurnInSequence);
}

void ReadChecks(HWND dlg) {
  SaveSeqJob* job = StateOf(dlg)->job;
  job->rgb = Checked(dlg, kSaveSeqRGB);
  job->alpha = Checked(dlg, kSaveSeqAlpha);
  job->meshes = Checked(dlg, kSaveSeqMeshes);
  QilI* scene = job->scene;
  // Changes the sequence bit alone; the other bits of burnWhere keep their values.
  scene->burnWhere = Checked(dlg, kSaveSeqBurnIn) ? scene->burnWhere | kBurnInSequence
                                                  : scene->burnWhere & ~kBurnInSequence;
}

// The shown entry cut at its first "(" (the first entry names none), at
// most 80 characters, then at its first ">".
void ReadPrepset(HWND dlg) {
  Str text;
  if (Boxer* b = BoxerOf(GetDlgItem(dlg, kSaveSeqPrepset))) Boxer::GetSelText(b, &text);
  text.CutAtFirst('(');
  // SetMid reads from a temporary copy because source and target are the same string.
  if (text.Len() > 80) text.SetMid(Str(text), 0, 80);
  text.CutAtFirst('>');
  StateOf(dlg)->job->outputPrepset = text;
}

// Entry 0 is the prompt. It begins with "(", so ReadPrepset cuts it to an empty name, which means
// no prepset. Rows of other shots are skipped, so the selection must use the index AddString
// returns, not the row: if rows 0 and 3 match, they are the first and second names added. Of two
// equal names the later is selected.
void FillPrepsets(HWND dlg) {
  Boxer* b = BoxerOf(GetDlgItem(dlg, kSaveSeqPrepset));
  if (!b) return;
  SaveSeqJob* job = StateOf(dlg)->job;
  QilI* scene = job->scene;
  Boxer::ResetContent(b);
  Boxer::AddString(b, "(Set an output prepset)");
  int selected = 0;
  const int n = scene->GetSafeCount(A_PREPSET);
  for (int r = 0; r < n; ++r) {
    if (scene->GetInt(A_PREPSET, r, PrepF::Shot) != job->shot) continue;
    Str name;
    scene->GetString(&name, A_PREPSET, r, PrepF::Name);
    const int at = Boxer::AddString(b, name);
    if (name == job->outputPrepset.Text()) selected = at;
  }
  Boxer::SetSelection(b, selected);
}

void Open(HWND dlg, SaveSeqJob* job) {
  // Lives as long as the window; WM_DESTROY deletes it.
  auto* state = new SaveSeqDlg;
  state->job = job;
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(state));
  AdjustDialogOnOpen(dlg, kSaveSeqDialog);
  job->progressWindow = nullptr;
  job->savedCursor = nullptr;
  QilI* scene = job->scene;
  // These scene fields outlast a run. A cancel flag left at 1 by an earlier one would otherwise
  // still be set when the new writer starts.
  scene->outputFrame = 0;
  scene->outputPercent = 0;
  scene->outputCancel = 0;
  SaveSeqMovieWritten = 0;
  Str status;
  // Both end frames are written, hence the + 1: start 10 and stop 19 make 10 frames.
  status.Printf("Output size: %dx%d, %d frames", job->width, job->height,
                scene->GetInt(A_SHOT, job->shot, ShotF::Stop) - scene->GetInt(A_SHOT, job->shot, ShotF::Start) + 1);
  SetDlgItemText(dlg, kSaveSeqStatus, status);
  SendDlgItemMessage(dlg, kSaveSeqProgress, PBM_SETBKCOLOR, 0, PrefColor(261));
  SendDlgItemMessage(dlg, kSaveSeqProgress, PBM_SETBARCOLOR, 0, PrefColor(262));
  ShowPath(dlg, job);
  UpdateControls(dlg);
  // Runs from opening on, once a second; Tick does nothing until writing is set.
  SetTimer(dlg, kProgressTimer, 1000, nullptr);
  FillPrepsets(dlg);
  CreateDialogToolTips(scene, kSaveSeqTips, dlg, 0);
  UIEventNotes::Post(kSaveSeqDialog, dlg, 4);
  // Posted, not sent, so that Start runs after WM_INITDIALOG has returned and the dialog is fully
  // set up.
  if (job->autoStart) PostMessage(dlg, WM_COMMAND, IDOK, 0);
}

// The file name proposed when none is set: the scene's, else the first
// shot's, else "untitled", with the remembered extension.
void ProposePath(SaveSeqJob* job, Str* path) {
  Str source, name;
  if (!job->scene->fileName.IsEmpty())
    source = job->scene->fileName;
  else
    job->scene->GetFirstShotFile(&source);
  // Only the bare name is kept: a source "shots/bar.mov" with a remembered "exr" proposes
  // "bar.exr". With no remembered extension the name stands alone.
  source.SplitPath(nullptr, nullptr, &name, nullptr);
  *path = name.IsEmpty() ? "untitled" : name.Text();
  Str ext;
  if (TheWFPrefs) TheWFPrefs->GetString(&ext, kPrefSaveSeqExt);
  if (!ext.IsEmpty()) path->AppendMany(".", ext);
}

void Browse(HWND dlg) {
  SaveSeqJob* job = StateOf(dlg)->job;
  // The file dialog works on a copy, so backing out of it leaves the job's path alone.
  Str path(job->outputPath);
  if (path.IsEmpty()) ProposePath(job, &path);
  if (!RunFileDialogStr(1, &path, 260, kFilter, "Select Save Sequence Output File Name", dlg, 6)) return;
  job->outputPath = path;
  ShowPath(dlg, job);
  UpdateControls(dlg);
  BaseMovieOutput* writer = WriterFor(path);
  const bool movie = writer && writer->IsMovie();
  delete writer;
  Str name, ext;
  path.SplitPath(nullptr, nullptr, &name, &ext);
  // A name such as "shot0001" passes and "shot" brings up the note, which is advice only: the path
  // is already set. A path without a writer counts as a sequence here. The cast matters because
  // isdigit is undefined for negative char values.
  if (!movie && !name.IsEmpty() && !std::isdigit(static_cast<unsigned char>(name[name.Len() - 1])))
    MessageBox(dlg,
               "Note: sequence file names should end with \rthe starting sequence number, including the\rdesired "
               "number of zeroes.",
               kTitle, MB_OK);
  // The extension is remembered only when the preference asks for it. ProposePath puts the dot in
  // front itself.
  if (TheWFPrefs && TheWFPStore && TheWFPrefs->GetInt(kPrefSaveSeqKeepLast)) {
    Str bare;
    bare.ExtensionOf(path, 0);
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(bare, kPrefSaveSeqExt);
    TheWFPStore->Accept("Save save-sequence extension");
  }
}

void EditSettings(HWND dlg) {
  SaveSeqJob* job = StateOf(dlg)->job;
  Str ext;
  if (!ext.ExtensionOf(job->outputPath, 0)) {
    MessageBox(dlg, "You must set the file name and type to be able to set the compression options for the correct type.",
               kTitle, MB_OK);
    return;
  }
  if (BaseMovieOutput* writer = CreateMovieOutput(ext)) {
    // The writer is temporary; what the user sets survives in the job's compression settings.
    writer->EditSettings(dlg, &job->compression);
    delete writer;
  }
}

void FailStart(HWND dlg, const char* text) {
  MessageBox(dlg, text, kTitle, MB_OK);
  // An automatic run must not wait for a user, so the dialog ends with 0 and RunSaveSequence
  // answers 0 to its caller.
  if (!StateOf(dlg)->job->autoStart) return;  // "Start" stays disabled
  KillTimer(dlg, kProgressTimer);
  EndDialog(dlg, 0);
  UIEventNotes::Post(IDOK, dlg, 2);
}

void Finished(HWND dlg, int result);

// Checks everything before it touches the scene's hold or the thread, so each refusal can leave
// through FailStart with nothing to undo.
void Start(HWND dlg) {
  SaveSeqDlg* state = StateOf(dlg);
  SaveSeqJob* job = state->job;
  SaveSeqMovieWritten = 0;
  EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
  ReadChecks(dlg);
  job->depth = 0;
  ReadPrepset(dlg);
  BaseMovieOutput* writer = WriterFor(job->outputPath);
  if (!writer) return FailStart(dlg, "Bad filename or extension");
  // A writer that cannot write alpha alone is asked about colour: the
  // writer thread turns the alpha into the image then.
  SaveSeqJob asked;
  // The question is put with a copy, so the job keeps the user's choice. With alpha 1, rgb 0 and a
  // writer answering 1, the copy asks about colour alone, while the thread still sees an
  // alpha-only job.
  SaveSeqJob::Copy(&asked, job);
  if (asked.alpha && !asked.rgb && writer->SupportsAlpha() != 2) asked.alpha = 0, asked.rgb = 1;
  const int accepted = writer->AcceptsChannels(&asked);
  delete writer;
  // Meshes alone are enough to go on; only a job with all three off is refused.
  if (!job->rgb && !job->alpha && !job->meshes) return FailStart(dlg, "Nothing selected for output!");
  if (!accepted) return FailStart(dlg, "Invalid channel selections for selected output file type");
  SaveSeqJob::StoreToShot(job);
  // The thread works from the same job through a pointer, so the controls that edit it are locked
  // for the run.
  for (int id : {kSaveSeqBrowse, kSaveSeqClear, kSaveSeqRGB, kSaveSeqAlpha, kSaveSeqBurnIn, kSaveSeqSettings,
                 kSaveSeqMeshes, kSaveSeqPrepset})
    EnableWindow(GetDlgItem(dlg, id), FALSE);
  SetDlgItemText(dlg, IDCANCEL, "Cancel");
  QilI* scene = job->scene;
  // The choice is kept in marked, since Finished must close the same kind of hold that was opened
  // here.
  if (job->autoStart) {
    scene->SetSubStart();  // the caller holds a change
    state->marked = true;
  } else {
    scene->Begin(QM_BEGIN_TAG);
  }
  ApplyOutputPrepSet(scene, job);
  // The arrow or whatever was shown before is put back in WM_DESTROY.
  job->savedCursor = SetCursor(GetAppCursor(32514));
  // Window and flag are set before the thread starts, because a short run could end before
  // StartThread returns.
  job->progressWindow = dlg;
  state->writing = true;
  // The lambda takes the job pointer and not the dialog's state, which is deleted with the window.
  if (!StartThread("Save Sequence", [job] { SaveSeqThreadMain(job); })) {
    // Nothing was written: ends as a failed run does, the hold let go.
    job->failure.Set(ThreadRefusalText("Save Sequence", errno).c_str());
    job->progressWindow = nullptr;
    Finished(dlg, 0);
  }
}

// Reached from the thread's message or directly from a refused start. The flag is cleared, the
// hold closed and the timer stopped before the message box, whose own loop handles messages for
// this dialog. A result of 0 with no failure text ends silently.
void Finished(HWND dlg, int result) {
  SaveSeqDlg* state = StateOf(dlg);
  state->writing = false;
  SaveSeqJob* job = state->job;
  CloseSaveSeqHold(job->scene, state->marked);
  KillTimer(dlg, kProgressTimer);
  if (SaveSeqMovieWritten && job->openWhenDone) {
    Str url("file:");
    url.AppendStr(job->outputPath);
    ShellExecute(dlg, "open", url, nullptr, nullptr, SW_SHOW);
  }
  if (result == 0 && !job->failure.IsEmpty()) MessageBox(dlg, job->failure, kTitle, MB_OK);
  EndDialog(dlg, result);
}

void Tick(HWND dlg) {
  SaveSeqDlg* state = StateOf(dlg);
  if (!state->writing) return;
  QilI* scene = state->job->scene;
  // The writer thread updates these fields during the run, so they are read with atomic loads.
  const float percent = scene->outputPercent.load();
  Str status;
  // The offset turns the stored frame into the number users see: frame 11 with offset 1 shows
  // "Frame 12". The bar takes whole steps, so 12.6 percent sets it to 13.
  status.Printf("Frame %d (%.1f%%)", scene->frameUIOffset + scene->outputFrame.load(), percent);
  SetDlgItemText(dlg, kSaveSeqStatus, status);
  SendDlgItemMessage(dlg, kSaveSeqProgress, PBM_SETPOS, static_cast<WPARAM>(std::lround(percent)), 0);
}

void Command(HWND dlg, int id, int code) {
  SaveSeqDlg* state = StateOf(dlg);
  SaveSeqJob* job = state->job;
  switch (id) {
    case kSaveSeqBrowse: Browse(dlg); break;
    case kSaveSeqClear:
      job->outputPath.Empty();
      ShowPath(dlg, job);
      break;
    case kSaveSeqSettings: EditSettings(dlg); break;
    case kSaveSeqRGB:
    case kSaveSeqAlpha:
    case kSaveSeqMeshes:
    case kSaveSeqBurnIn:
      // Reading comes first: UpdateControls then applies the writer's alpha rule to the new choice
      // and puts the corrected state back into the boxes.
      ReadChecks(dlg);
      UpdateControls(dlg);
      break;
    case kSaveSeqPrepset:
      if (code == CBN_SELCHANGE) ReadPrepset(dlg);
      break;
    case IDOK:
      if (!state->writing) Start(dlg);
      break;
    case IDCANCEL:
      if (state->writing) {
        job->scene->outputCancel = 1;  // the dialog ends with the writer
        break;
      }
      // Cancel before a run still stores the choices with the shot, so they are there the next
      // time.
      ReadChecks(dlg);
      job->depth = 0;
      SaveSeqJob::StoreToShot(job);
      KillTimer(dlg, kProgressTimer);
      EndDialog(dlg, 0);
      break;
    default: break;
  }
}

INT_PTR SaveSeqProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Open(dlg, reinterpret_cast<SaveSeqJob*>(lParam));
      return 1;
    case WM_COMMAND:
      // Commands can arrive before WM_INITDIALOG has stored the state; Command uses it unchecked.
      if (!StateOf(dlg)) return 0;
      Command(dlg, LOWORD(wParam), HIWORD(wParam));
      return 1;
    case WM_TIMER:
      if (StateOf(dlg)) Tick(dlg);
      return 1;
    case kMsgSaveSeqDone:
      Finished(dlg, static_cast<int>(wParam));
      return 1;
    case WM_CLOSE:
      // During a run closing is swallowed, because the thread still reports to this window.
      if (StateOf(dlg) && !StateOf(dlg)->writing) {
        KillTimer(dlg, kProgressTimer);
        EndDialog(dlg, 0);
      }
      return 1;
    case WM_DESTROY: {
      SaveSeqDlg* state = StateOf(dlg);
      UIEventNotes::Post(kSaveSeqDialog, dlg, 5);
      // Must come before the delete, as the cursor is reached through the state. The user data is
      // cleared too, so later messages find null.
      if (state && state->job->savedCursor) SetCursor(state->job->savedCursor);
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      delete state;
      return 0;
    }
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      return 0;
    }
  }
}

}  // namespace

int RunSaveSequence(QilI* scene, int shot, HWND parent, int autoStart, int openWhenDone) {
  // One job serves the whole process, and each call overwrites it, so runs must not overlap.
  SaveSeqJob* job = &TheSaveSeqJob;
  SaveSeqJob::InitForShot(scene, shot, job);
  job->autoStart = autoStart;
  job->openWhenDone = openWhenDone;
  const INT_PTR result = DialogBoxParam(AppInstance, kSaveSeqDialog, parent, SaveSeqProc, reinterpret_cast<LPARAM>(job));
  // DialogBoxParam answers -1 when the dialog cannot be made; that too becomes 0.
  return result == 1 ? 1 : 0;
}
