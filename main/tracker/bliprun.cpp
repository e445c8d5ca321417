#include "tracker/bliprun.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/threadstart.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/blipmax.h"
#include "ui/uieventnotes.h"

namespace {

constexpr UINT kProgressTimer = 1;
constexpr int kAutoButton = 1301;       // the summary panel's "AUTO"
constexpr int kClearBlipsButton = 1229;  // the feature panel's "Clear all blips"
constexpr int kProgressBackColour = 261, kProgressBarColour = 262;

struct BlipJob {
  QilI* scene;
  int first, last;
  HCURSOR cursor = nullptr;
  HWND window = nullptr;
  bool failed = false;
};

// What the status line keeps after a failed search: its reason, never the
// timing of a run that found nothing.
std::string FailureText(std::string why) {
  if (why.rfind("Error: ", 0) == 0) why.erase(0, 7);
  return why.empty() ? "Blipping failed" : "Blipping failed: " + why;
}

void BlipThreadMain(void* arg) {
  auto* job = static_cast<BlipJob*>(arg);
  QilI* scene = job->scene;
  const int shot = scene->activeShot;
  const double tick = SecondsPerTick();
  const uint64_t t0 = MonotonicTicks();
  std::atomic<uint64_t> t1{0};
  // Linking starts on the pool while the search's last frames are in work;
  // the search's time ends with its last frame.
  std::string why;
  const bool found = FindAndLinkBlips(scene, shot, job->first, job->last, [&] {
    t1 = MonotonicTicks();
    // The worker reaches the window only through sends, which run on the
    // main thread.
    SendMessage(job->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Linking"));
  }, &why);
  if (!found) {
    job->failed = true;
    ErrorLog::Message(TheErrorLog, FailureText(why).c_str());
    SendMessage(job->window, WM_COMMAND, IDOK, 0);
    return;
  }
  const double blipping = (t1 - t0) * tick;
  const double linking = (MonotonicTicks() - t1) * tick;
  char text[160];
  CFormat(text, sizeof text, "Blipping: %.3lf sec (%.1lf fps), Linking: %.3lf sec", blipping,
                (job->last - job->first + 1) / blipping, linking);
  ErrorLog::Message(TheErrorLog, text);
  SendMessage(job->window, WM_COMMAND, IDOK, 0);
}

// Next to the summary panel's "AUTO" button when that panel is open, else
// next to the feature panel's "Clear all blips", else at (38, 50).
POINT ProgressPlace(QilI* scene) {
  for (int id : {kAutoButton, kClearBlipsButton})
    for (HWND panel : scene->panelWindows) {
      HWND button = panel && IsWindow(panel) ? GetDlgItem(panel, id) : nullptr;
      RECT r;
      if (button && GetWindowRect(button, &r)) return {r.left - 12, r.top};
    }
  return {38, 50};
}

void ShowProgress(HWND dialog, BlipJob* job) {
  QilI* scene = job->scene;
  char text[128];
  double percent = 0;
  BlipProgressText(scene->progressFrame.load(), scene->progressFrameOffset.load(), job->first, job->last, text,
                   sizeof text, &percent);
  SetDlgItemText(dialog, kBlipProgressText, text);
  SendDlgItemMessage(dialog, kBlipProgressBar, PBM_SETPOS, static_cast<WPARAM>(std::lround(percent)), 0);
}

// Minimising the progress window takes the main window down with it; when
// the progress window is shown again, the main window comes back too.
void FollowMinimise(QilI* scene, bool restored) {
  HWND main = scene->mainWindow;
  if (!main || !IsWindow(main)) return;
  if (!restored) {
    ShowWindow(main, SW_MINIMIZE);
  } else if (IsIconic(main)) {
    ShowWindow(main, SW_RESTORE);
  }
}

INT_PTR BlipProgressProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* job = reinterpret_cast<BlipJob*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_INITDIALOG: {
      job = reinterpret_cast<BlipJob*>(lParam);
      SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
      job->window = dialog;
      SendDlgItemMessage(dialog, kBlipProgressBar, PBM_SETBKCOLOR, 0, PrefColor(kProgressBackColour));
      SendDlgItemMessage(dialog, kBlipProgressBar, PBM_SETBARCOLOR, 0, PrefColor(kProgressBarColour));
      const POINT at = ProgressPlace(job->scene);
      SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      job->cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      SetTimer(dialog, kProgressTimer, 2000, nullptr);
      if (_beginthread(BlipThreadMain, 0, job, "the blip search") != 0) {
        // Nothing searched: the run ends failed, as one that found nothing.
        job->failed = true;
        MessageBox(dialog, ThreadRefusalText("the blip search", errno).c_str(), "Blips",
                   MB_OK | MB_ICONERROR);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
      }
      UIEventNotes::Post(kBlipProgressDialog, dialog, 4);
      return TRUE;
    }
    case WM_TIMER:
      if (job) ShowProgress(dialog, job);
      return TRUE;
    case WM_QUERYOPEN:  // the layer's minimise notice: wParam 0 down, 1 back
      if (job) FollowMinimise(job->scene, wParam != 0);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && job) {
        job->scene->stopFlag = 1;
        SetWindowText(dialog, "Stopping");
      } else if (LOWORD(wParam) == IDOK && job) {
        UIEventNotes::Post(kBlipProgressDialog, dialog, 5);
        KillTimer(dialog, kProgressTimer);
        QilI* scene = job->scene;
        const int f = scene->progressFrame.load();
        if (f >= scene->activeShotStart && f <= scene->activeShotStop) SetCurrentFrame(scene, f);
        SetCursor(job->cursor);
        EndDialog(dialog, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void BlipProgressText(int f, int offset, int first, int last, char* out, int size, double* percent) {
  const int n = last - first + 1, done = f - first;
  *percent = (done + 1) * 100.0 / n;
  char frame[24];
  std::snprintf(frame, sizeof frame, "%d", f + offset);
  CFormat(out, static_cast<size_t>(size), "Frame %sf\r\r%d of %d (%.1lf%%)", frame, done, n, *percent);
}

int RunBlipThread(QilI* scene, int first, int last) {
  if (last < first) return 0;
  BlipJob job{scene, first, last};
  scene->stopFlag = 0;
  scene->progressFrameOffset = scene->GetShotFrameUIOffset(scene->activeShot);
  scene->progressFrame = first;
  scene->drawingSuspended = 1;
  DialogBoxParam(AppInstance, kBlipProgressDialog, scene->mainWindow, BlipProgressProc,
                 reinterpret_cast<LPARAM>(&job));
  scene->drawingSuspended = 0;
  const int stopped = scene->stopFlag.exchange(0);
  return stopped || job.failed ? 0 : 1;
}
