// Save Sequence's frame writer: makes and configures the writer for a job,
// produces every output frame of the shot (the shot's image, or a matte as
// grey, with an optional mesh overlay and burn-in, and an alpha plane made
// when the image has none), hands each to the writer and finishes the file.
// Image sequences are written in parallel on the pool; movies and mesh
// overlays in frame order on one thread.
//
// Runs on the Save Sequence writer thread or on the caller's (scripts and
// batch). While it runs, the scene's output frame, percentage and cancel
// flag are the only state others see; they are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/parallel.h"
#include "core/base/str.h"
#include "image/saveseqjob.h"

class BaseMovieOutput;
class ImgBuffer;
class QilI;
class ReplacingBatch;

// Posted to the progress window when the writer thread ends; wParam the
// result.
constexpr UINT kMsgSaveSeqDone = 3879;

// The services of other subsystems that frames are made with. Start-up
// installs them; a missing one does nothing (no overlay, no burn-in, no
// matte) and the frames are written as they are.
struct SaveSeqServices {
  // The shot's frame as the preprocessor makes it (one reference for the
  // caller). Default: the shot's images.
  ImgBuffer* (*getFrame)(QilI* scene, int shot, int frame) = nullptr;
  // With the scene's burn-in on, a new image with the frame's text, the
  // input released; else the input.
  ImgBuffer* (*burnIn)(QilI* scene, int shot, int frame, ImgBuffer* image) = nullptr;
  // The roto matte of the frame: as grey into the colour (intoColour 1), or
  // into a fresh alpha plane of the image.
  void (*rotoAlpha)(QilI* scene, int shot, int frame, ImgBuffer* image, int intoColour) = nullptr;
  // The green-screen key of the source: into the target's colour (combined
  // with the matte there when combine is 1), or into the source's alpha
  // plane when target is null.
  void (*greenScreenAlpha)(QilI* scene, int shot, int frame, ImgBuffer* source, ImgBuffer* target,
                           int combine) = nullptr;
  // Whether the shot's only roto spline is the full-frame rectangle.
  int (*isRotoFullFrame)(QilI* scene, int shot) = nullptr;
  // Draws the shown meshes of the frame into a cleared RGBA target (bytes
  // R, G, B, A with the coverage in A, rows bottom-up, width x height).
  void (*renderMeshes)(QilI* scene, int shot, int frame, uint8_t* target, int width, int height) = nullptr;
};
void InstallSaveSeqServices(const SaveSeqServices& services);
const SaveSeqServices& CurrentSaveSeqServices();

// Set by SaveSeqJob::Write when a movie was written through to the end.
extern int SaveSeqMovieWritten;

// The dialog's writer thread: runs SaveSeqJob::Write, takes the progress
// window from the job (leaving null) and posts kMsgSaveSeqDone to it.
void SaveSeqThreadMain(SaveSeqJob* job);

class SaveSeqTask : public ParallelTask {
public:
  // The file names of every frame written are made here, in order.
  SaveSeqTask(QilI* scene, SaveSeqJob* job, BaseMovieOutput* writer, const Str& firstName, int meshes);
  // Gives the job back the channels it came with.
  ~SaveSeqTask() override;
  // Frames first .. first + count - 1.
  void Run(int first, int count, int threadIndex) override;
  // The run's one batch of saves (see ReplacingBatch), which every thread's
  // frames join, so that the folder is synced once, at its end; null: each
  // Run is a batch of its own.
  void SetBatch(ReplacingBatch* runBatch) { batch = runBatch; }

  // The file name of a frame, or empty when it is not written.
  const Str& FileName(int frame) const;
  int AlphaToRGB() const { return alphaToRGB; }
  // How many frames were written; the first failure's words (empty while
  // none failed; a cancel is no failure).
  int FramesWritten() const { return written.load(); }
  Str Failure();
  // After a failed run on several threads, frames after the one that failed
  // may be written and frames before it not yet: the frame named becomes the
  // first one not written, and the files of the frames written after it are
  // removed, so that the files left are exactly those before it. Call once
  // the run has ended; FramesWritten and Failure then say what is left.
  void KeepOnlyBeforeFirstMissing();

private:
  // The usage record "SaveSequence" of the run.
  void RecordRun() const;
  int AlphaSource();
  ImgBuffer* SourceFrame(int frame);
  ImgBuffer* OverlayMeshes(int frame, ImgBuffer* source, uint8_t* target);
  bool WriteFrame(int frame, ImgBuffer* image);
  bool IsUnreadable(const ImgBuffer* image);
  // Keeps the words of the failure at the lowest frame and stops the run.
  // `read`: the frame could not be read (else written).
  void Fail(int frame, bool read, const char* text);
  // "Frame F could not be read: ..." / "... written to NAME."
  void FailureText(int frame, Str* out) const;

  QilI* scene;
  int32_t shot;
  SaveSeqJob* job;
  BaseMovieOutput* writer;
  int32_t alphaToRGB = 0;  // +1 roto matte as the image, -1 keyed matte
  int32_t alphaSource = -1;  // bit 0 roto, bit 1 key; -1 not known yet
  std::recursive_mutex lock;
  int32_t firstFrame = 0, lastFrame = -1;
  int32_t prefetch = 0;
  int32_t width = 0, height = 0;
  int32_t meshes = 0;
  int32_t restoreChannels = 0;
  std::vector<Str> fileNames;  // by frame
  std::atomic<int> written{0};
  std::vector<char> done;  // by frame: written (each set by its one thread)
  Str failure;  // under lock
  int32_t failedFrame = -1;  // under lock
  bool failedRead = false;  // under lock
  Str readWhy;  // under lock: why the reader stopped
  ReplacingBatch* batch = nullptr;
};

// Composites the mesh render (twice the size, bottom-up, coverage in A)
// over the source rows into the output, a 3 x 3 tent on the render.
class MeshOverlayTask : public ParallelTask {
public:
  MeshOverlayTask(const uint8_t* render, int renderWidth, ImgBuffer* source, ImgBuffer* output, int threads);
  ~MeshOverlayTask() override;
  void Run(int first, int count, int threadIndex) override;

private:
  const uint8_t* render;
  int renderWidth;
  ImgBuffer* source;
  ImgBuffer* output;
  int width, height;
  size_t colourStride, alphaStride;
  uint8_t* colourScratch = nullptr;
  uint8_t* alphaScratch = nullptr;
  bool sourceAlpha, outputAlpha;
};
