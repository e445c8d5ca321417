// Batch processing: scenes submitted to the batch input queue and worked
// through, one job at a time, by a second process of the program started
// with "-b". That process has no main window: its batch window, with a
// time-stamped log, is its only user interface, and a scanning thread does
// the work (open, track, solve, write sequences, export, save) while the
// main thread sits in the window's modal loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

enum : int {
  IDD_BATCHER = 136,
  IDC_CRK_LIST = 1182,
  IDC_BATCH_STOPACTIVE = 1245,
  IDC_BATCH_STOPSCAN = 1247,
  IDC_BATCH_COPYLOG = 1249,
  IDC_BATCH_CLOSE = 1280,
  IDC_BATCH_START = 1282,
};
// Sent by the scanning thread to the batch window when it ends.
constexpr UINT WMU_BATCHDONE = 1246;

// Shot field 81's batch modes and the submission modes.
enum : int { kBatchNothing = -1, kBatchTrackSolve = 0, kBatchRender = 1, kBatchTrack = 2, kBatchSolve = 3 };

// One per batch window, owned by BatchStartup for the window's lifetime and
// shared with the window and the scanning thread (hence the atomics).
struct BatchState {
  QilI* scene = nullptr;
  std::atomic<int> running{0};        // 1 while a scanning thread exists
  std::atomic<int> stopScan{0};       // stop after the current job
  std::atomic<int> closeWhenIdle{0};  // close the window once the thread stopped
  std::atomic<int> showProgress{0};   // a frame-by-frame operation runs
  // The scanning thread, joined before another starts and at shutdown; the
  // idle wait between looks at the queue wakes early on a stop.
  std::thread thread;
  std::atomic<int> threadEnded{1};
  std::mutex wakeMutex;
  std::condition_variable wake;
};

// Marks the active shot (or its stereo pair) with `mode` and writes a copy
// of the scene into the input queue; 1 when the job was written.
int BatchSubmit(QilI* scene, int mode);
// Opens the input queue (0), the output queue (1) or the exports folder (2)
// in the file browser.
void OpenBatchFolder(QilI* scene, int which);
// The "-b" process's body: returns when the batch window closed, after the
// scanning thread ended (or its time limit passed).
void BatchStartup(QilI* scene);
INT_PTR BatchDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void BatchThread(BatchState* state);
// Appends a log line to the batch window (nothing without one); any thread.
void BatchLog(BatchState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for the other subsystems: the scene's batch window's log.
void BatchLogScene(QilI* scene, const char* text);
// "Stop Now": every long operation's stop request.
void RequestBatchCancel(QilI* scene);

// What a job calls on the subsystems; tests replace them. Null ones are
// skipped (a null solve counts as not solved).
struct BatchServices {
  bool (*findBlips)(QilI* scene, int shot, int first, int last) = nullptr;
  int (*linkBlips)(QilI* scene, int shot, int first, int last) = nullptr;
  void (*runPeel)(QilI* scene, int object) = nullptr;
  int (*solve)(QilI* scene) = nullptr;  // 1 solved
  // The multi-export: the count of files, and a result text when it has one.
  int (*exportAll)(QilI* scene, Str* result) = nullptr;
  // Writes the shot's image sequence with its Save Sequence settings: 1 done.
  int (*writeSequence)(QilI* scene, int shot) = nullptr;
  void (*runScript)(QilI* scene, const char* path) = nullptr;
  int (*runToolByName)(QilI* scene, const char* name) = nullptr;
  // Milliseconds between looks at an empty queue.
  int pollMs = 5000;
  // Longest wait for the scanning thread at shutdown, in milliseconds.
  int joinMs = 120000;
};
BatchServices StandardBatchServices();
void InstallBatchServices(const BatchServices& services);

// Processes job `name` of the input folder (claimed already under
// `claimed`): 1 done (saved, or moved to the output queue when it could not
// be opened), 0 cancelled, or saved too far in the future of this clock
// (the job is queued again; the latter also stops scanning), -1 its result
// could not be saved (the job stays in the input folder, set aside).
int ProcessBatchJob(BatchState* state, const char* name, const char* claimed, const Str& input,
                    const Str& output);
