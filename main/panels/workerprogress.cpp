/*
 * Shows a modal progress dialog while a worker thread does the job. Opening the dialog starts the
 * thread, a timer copies the job's percent to the bar, and Cancel or closing merely raises a flag
 * for the worker to notice. The dialog ends when WorkerJobDone sends it a private command, whose
 * high word becomes the result. The WorkerJob is shared by both threads and must outlive the
 * worker's use of it.
 */
#include "panels/workerprogress.h"

#include <cmath>

#include "core/base/globals.h"
#include "core/base/threadstart.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kCmdWorkerDone = 7;
constexpr uintptr_t kProgressTimer = 1;
constexpr int kColourProgressBar = 261, kColourProgressBack = 262;
constexpr UINT kMsgProgressColour1 = 1034, kMsgProgressColour2 = 1033;

WorkerJob* JobOf(HWND dialog) { return reinterpret_cast<WorkerJob*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

void Init(HWND dialog, WorkerJob* job) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(job));
  AdjustDialogOnOpen(dialog, kWorkerProgressTemplate);
  // Set before the thread starts: WorkerJobDone sends to this window, and a quick worker that
  // found it null would leave the dialog open for good.
  job->dialog = dialog;
  HWND bar = GetDlgItem(dialog, IDC_WORKER_PROGRESS);
  SendMessage(bar, kMsgProgressColour1, 0, PrefColor(kColourProgressBar));
  SendMessage(bar, kMsgProgressColour2, 0, PrefColor(kColourProgressBack));
  if (!job->title.IsEmpty()) SetWindowText(dialog, job->title);
  SetTimer(dialog, kProgressTimer, 1000, nullptr);
  UIEventNotes::Post(kWorkerProgressTemplate, dialog, 4);
  if (!StartThread(job->title.IsEmpty() ? "this work" : job->title.Text(), [job] { job->thread(job); })) {
    // No thread to be had (a limit on address space or threads): the work
    // never runs, so the scene stays as it was, and the user hears why.
    KillTimer(dialog, kProgressTimer);
    MessageBox(dialog, "Quillmere could not start a thread for this work, so nothing was done. Close other programs "
               "or raise the process limits, then try again.", "Quillmere", MB_OK | MB_ICONEXCLAMATION);
    // The -1 passes through RunWorkerProgress unchanged, telling the caller that the work never
    // ran.
    EndDialog(dialog, -1);
  }
}

void Command(HWND dialog, WorkerJob* job, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDCANCEL:
      *job->cancelAt = 1;
      // One request is enough, and the greyed button shows that it was taken while the worker
      // winds down.
      EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
      break;
    case kCmdWorkerDone:
      EndDialog(dialog, HIWORD(wParam));
      break;
    default:
      break;
  }
}

}  // namespace

INT_PTR WorkerProgressDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(dialog, reinterpret_cast<WorkerJob*>(lParam));
    return 1;
  }
  WorkerJob* job = JobOf(dialog);
  // Messages that arrive before WM_INITDIALOG find no job stored yet and get the default handling.
  if (!job) return 0;
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_TIMER:
      // The percent is a double and the bar takes whole steps, so 41.6 shows as 42.
      SendDlgItemMessage(dialog, IDC_WORKER_PROGRESS, PBM_SETPOS,
                         static_cast<WPARAM>(std::lround(job->progressAt->load())), 0);
      return 1;
    case WM_COMMAND:
      // The worker's own end is not a user command: no notes for it.
      if (LOWORD(wParam) == kCmdWorkerDone) {
        Command(dialog, job, wParam);
        return 1;
      }
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      Command(dialog, job, wParam);
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 1;
    case WM_CLOSE:
      // Closing asks the worker to stop like Cancel; the dialog stays up
      // until the worker has let go of the job.
      Command(dialog, job, IDCANCEL);
      return 1;
    case WM_DESTROY:
      KillTimer(dialog, kProgressTimer);
      UIEventNotes::Post(kWorkerProgressTemplate, dialog, 5);
      // From here on WorkerJobDone sends nothing, as there is no window left to end.
      job->dialog = nullptr;
      return 0;
    default:
      return 0;
  }
}

int RunWorkerProgress(WorkerJob* job) {
  *job->progressAt = 0;
  *job->cancelAt = 0;
  const INT_PTR answer = DialogBoxParam(AppInstance, kWorkerProgressTemplate, job->parent, WorkerProgressDlgProc,
                                        reinterpret_cast<LPARAM>(job));
  // The worker's own 0 and 1 pass; anything else, such as a dialog that failed to open, becomes
  // -1.
  return answer == 0 || answer == 1 ? static_cast<int>(answer) : -1;
}

// The job lives on this stack frame, which holds because the call blocks until the dialog ends.
// The result is what the work's run function returns, so work that finishes despite a late Cancel
// still counts as completed.
int RunWorkUnderProgress(QilI* scene, HWND parent, const ProgressWork& work) {
  WorkerJob job;
  job.scene = scene;
  job.parent = parent;
  if (work.title) job.title.Set(work.title);
  job.data = const_cast<ProgressWork*>(&work);
  if (work.percent) job.progressAt = work.percent;
  if (work.cancel) job.cancelAt = work.cancel;
  job.thread = [](WorkerJob* j) {
    const ProgressWork* w = static_cast<const ProgressWork*>(j->data);
    // Must stay the last use of the job: once the message is handled, the main thread may return
    // and the job is gone.
    WorkerJobDone(j, w->run(w->data));
  };
  return RunWorkerProgress(&job);
}

void WorkerJobDone(WorkerJob* job, int completed) {
  // SendMessage, not PostMessage, so the worker waits here until the main thread has handled the
  // command.
  if (job->dialog) SendMessage(job->dialog, WM_COMMAND, MAKEWPARAM(kCmdWorkerDone, completed ? 1 : 0), 0);
}
