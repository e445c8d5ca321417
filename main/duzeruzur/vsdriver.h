// One re-projection run: every output frame of the viewing camera rendered
// from the source frame its time warp picks, written as one movie or as a
// numbered image sequence. The starter (the DuzeRuzur phase, the scene
// script method) constructs the run, calls Run and destroys it.
//
// Run blocks the main thread in the progress display while Work renders on
// a worker thread and hands finished images to the run's writer queue (1
// writer for a movie so frames stay in order, 4 for a sequence; at most 4
// images wait). A search-based time warp keys each chosen source frame into
// the phase's "frame" parameter, all of it one undo step.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/parallel.h"
#include "core/base/str.h"
#include "duzeruzur/settings/vssettings.h"
#include "core/base/win32.h"

class BaseMovieOutput;
class ImgBuffer;
class QilI;
class Reader;
class VSTimeWarp;

class DuzeRuzurRun;

// Runs the run's Work under a progress display and answers its result;
// start-up installs the modal progress dialog. Without it Work runs on the
// calling thread (scripts without windows, tests).
struct DuzeRuzurProgressHook {
  int (*run)(DuzeRuzurRun* run, HWND parent, const char* title) = nullptr;
};
void InstallDuzeRuzurProgress(const DuzeRuzurProgressHook& hook);

// How a run reports to the user: start-up leaves the message box; tests
// collect the texts.
struct DuzeRuzurReportHook {
  void (*message)(const char* text) = nullptr;    // shown after the run
  int (*open)(const char* uri) = nullptr;         // play-when-done; 1 when opened
};
void InstallDuzeRuzurReport(const DuzeRuzurReportHook& hook);

// What the writer tasks share with their run: how many frames could not
// be written and the earliest of them (order: the output frame).
struct DuzeRuzurWriteLog {
  std::mutex lock;
  int failed = 0;
  Str firstFailed;
  int firstOrder = 0;
  void Failed(const char* name, int order);
};

class VSWrMovQTask : public QueueTask {
public:
  VSWrMovQTask(BaseMovieOutput* writer, const char* name, ImgBuffer* image, DuzeRuzurWriteLog* log, int order);
  ~VSWrMovQTask() override;
  void Run(int threadIndex) override;

  BaseMovieOutput* writer;
  Str name;
  ImgBuffer* image;  // one reference owned
  DuzeRuzurWriteLog* log;
  int order;  // the output frame
};

class VSWrImgQTask : public QueueTask {
public:
  VSWrImgQTask(const char* name, const char* compression, ImgBuffer* image, DuzeRuzurWriteLog* log, int order);
  ~VSWrImgQTask() override;
  void Run(int threadIndex) override;

  Str name, compression;
  ImgBuffer* image;  // one reference owned
  DuzeRuzurWriteLog* log;
  int order;  // the output frame
};

class DuzeRuzurRun {
public:
  DuzeRuzurRun(QilI* scene, const DuzeRuzurSettings& settings, const char* outputName, const char* compression);
  ~DuzeRuzurRun();
  DuzeRuzurRun(const DuzeRuzurRun&) = delete;
  DuzeRuzurRun& operator=(const DuzeRuzurRun&) = delete;

  // 1 when every frame was rendered and written; 0 when cancelled, stopped
  // by a render problem or a write failure, or when preparation failed.
  int Run(HWND parent);
  // The worker body; progress in percent, cancel raised by the display.
  // The same answer as Run.
  int Work(std::atomic<double>* progress, std::atomic<int>* cancel);

  TaskQueue* writerQueue = nullptr;
  QilI* scene;
  DuzeRuzurSettings settings;
  BaseMovieOutput* movieWriter = nullptr;
  int failed = 0;
  Reader* upstreamReader = nullptr;
  int upstreamFirstFrame = 0;
  Str firstOutputName, outputName, compression;
  VSTimeWarp* timeWarp = nullptr;
  Str message;  // the texts gathered while running
  DuzeRuzurWriteLog writeLog;

private:
  void PrepareUpstream();
};

// The run's title: "Running DuzeRuzur <phase>" or "Running DuzeRuzur".
void DuzeRuzurRunTitle(QilI* scene, int phaseRow, Str* out);
