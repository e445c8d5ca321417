#include "image/saveseq.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <memory>

#include "core/base/alloc.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "core/usagerecord.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/movieout.h"
#include "image/numname.h"
#include "image/placeholder.h"
#include "image/writerchoice.h"
#include "persp/burn/burnin.h"
#include "platform/message.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

int SaveSeqMovieWritten = 0;

namespace {

constexpr unsigned kViewPrefetch = 0x8000;
constexpr unsigned kViewSolidMeshes = 0x10;
constexpr int kPrefetchAhead = 16;

SaveSeqServices Services;

void LogFailure(const char* text) {
  if (TheErrorLog) ErrorLog::LogStamped(TheErrorLog, text);
}

// A batch job shows no dialog: its window's log is where the user learns
// why the output is missing.
void LogJobFailure(QilI* scene, const char* text) {
  LogFailure(text);
  if (scene && scene->batchJob.load() && TheBatchLog) TheBatchLog(scene, text);
}

int ShotInt(QilI* scene, int shot, int field) {
  return scene->GetSafeType(A_SHOT, shot, field) == DT_INT ? scene->GetInt(A_SHOT, shot, field) : 0;
}

ImgBuffer* ShotFrame(QilI* scene, int shot, int frame) {
  if (Services.getFrame) return Services.getFrame(scene, shot, frame);
  ShotImages* images = scene->GetShotImages(shot);
  if (images) return images->GetFrame(frame, 0);
  ImgBuffer* none = NewEmptyImgBuffer(1920, 1080);
  none->AddRef();
  return none;
}

Fetcher* FetcherOf(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  return images ? static_cast<Fetcher*>(images->fetcher) : nullptr;
}

// Asks the shot's frame fetcher for a frame in advance (nothing without a
// fetcher).
void Prefetch(QilI* scene, int shot, int frame) {
  Fetcher* fetcher = FetcherOf(scene, shot);
  if (!fetcher) return;
  FetchSpec spec;
  FetchSpec::Build(&spec, scene, shot, frame, EARLY_STAGE);
  fetcher->Prefetch(spec);
}

// After a cancel: the queued requests go, the ones being waited for end,
// and the fetcher serves the views again.
void FlushFetcher(QilI* scene, int shot) {
  Fetcher* fetcher = FetcherOf(scene, shot);
  if (!fetcher) return;
  fetcher->Flush();
  fetcher->Resume();
}

// A block on a 64-byte boundary (sizes rounded up), freed with free().
uint8_t* AlignedBlock(size_t n) {
  n = (n + 63) & ~size_t(63);
  void* p = std::aligned_alloc(64, n ? n : 64);
  // Out of memory: the program's allocator culls and retries (unaligned,
  // which only costs speed).
  return static_cast<uint8_t*>(p ? p : RetryMalloc(n));
}

// A fresh 8-bit image of the size, black (a matte with nothing in it).
ImgBuffer* BlackImage(int w, int h) {
  ImgBuffer* b = NewGeneric24(w, h, nullptr, 0);
  std::vector<uint8_t> row(3 * static_cast<size_t>(w > 0 ? w : 0), 0);
  for (int y = 0; y < h; ++y) b->PutRow8(0, y, w, row.data());
  b->AddRef();
  return b;
}

}  // namespace

void InstallSaveSeqServices(const SaveSeqServices& services) { Services = services; }
const SaveSeqServices& CurrentSaveSeqServices() { return Services; }

// ---------------------------------------------------------------------------
// SaveSeqTask

namespace {

const char* YesNo(int v) { return v ? "yes" : "no"; }

}  // namespace

// One record per run, with the channels as the run writes them.
void SaveSeqTask::RecordRun() const {
  Str ext;
  ext.ExtensionOf(job->outputPath, 0);
  AnalyticsFields fields;
  fields.Add("Extension", ext.Text());
  fields.Add("Compression", job->compression.Text());
  fields.Add("HasPreset", YesNo(!job->outputPrepset.IsEmpty()));
  fields.AddInt("Width", width);
  fields.AddInt("Height", height);
  fields.Add("PixAsp", "%.10g", job->pixelAspect);
  fields.AddInt("Frames", lastFrame - firstFrame + 1);
  fields.Add("FrameRate", "%.10g", job->frameRate);
  fields.Add("Meshes", YesNo(job->meshes));
  fields.Add("RGB", YesNo(job->rgb));
  fields.Add("Alpha", YesNo(job->alpha));
  fields.Add("AlphaToRGB", YesNo(alphaToRGB));
  fields.Add("BurnIn", YesNo(scene->burnWhere & kBurnInSequence));
  RecordUsage("SaveSequence", fields);
}

SaveSeqTask::SaveSeqTask(QilI* sceneIn, SaveSeqJob* jobIn, BaseMovieOutput* writerIn, const Str& firstName,
                         int meshesIn)
    : scene(sceneIn), shot(jobIn->shot), job(jobIn), writer(writerIn), meshes(meshesIn) {
  firstFrame = ShotInt(scene, shot, ShotF::Start);
  lastFrame = ShotInt(scene, shot, ShotF::Stop);
  prefetch = (scene->viewFlags & kViewPrefetch) != 0;
  if (ShotImages* images = scene->GetShotImages(shot)) images->GetSize(&width, &height);
  // Interlaced shots write every other frame.
  const int interlace = ShotInt(scene, shot, ShotF::Interlace);
  const int step = interlace == 1 || interlace == 2 ? 2 : 1;
  if (lastFrame >= 0) fileNames.resize(static_cast<size_t>(lastFrame) + 1);
  done.assign(fileNames.size(), 0);
  Str name = firstName;
  for (int c = firstFrame; c <= lastFrame && c >= 0; c += step) {
    if (scene->outputCancel.load()) break;
    fileNames[c] = name;
    NextNumberedName(&name);
  }
  // Alpha alone, to a writer that cannot write it alone: the matte becomes
  // the image.
  if (job->alpha && !job->rgb && !job->meshes && writer->SupportsAlpha() != 2) {
    alphaToRGB = ShotInt(scene, shot, ShotF::GreenScreenFirst) ? -1 : 1;
    job->rgb = 1;
    job->alpha = 0;
    job->meshes = 0;
    restoreChannels = 1;
  }
  RecordRun();
}

SaveSeqTask::~SaveSeqTask() {
  if (!restoreChannels) return;
  job->rgb = 0;
  job->alpha = 1;
  job->meshes = 0;
}

const Str& SaveSeqTask::FileName(int frame) const {
  static const Str kNone;
  return frame >= 0 && frame < static_cast<int>(fileNames.size()) ? fileNames[frame] : kNone;
}

// Settled once for the run, by whichever thread needs it first.
int SaveSeqTask::AlphaSource() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (alphaSource >= 0) return alphaSource;
  int source = 0;
  if (ShotInt(scene, shot, ShotF::GreenScreenFirst)) source |= 2;
  if (!(Services.isRotoFullFrame && Services.isRotoFullFrame(scene, shot))) source |= 1;
  alphaSource = source;
  return alphaSource;
}

ImgBuffer* SaveSeqTask::SourceFrame(int c) {
  if (alphaToRGB == 1) {
    ImgBuffer* img = BlackImage(job->width, job->height);
    if (Services.rotoAlpha) Services.rotoAlpha(scene, shot, c, img, 1);
    return img;
  }
  if (prefetch && c + kPrefetchAhead <= lastFrame) Prefetch(scene, shot, c + kPrefetchAhead);
  if (alphaToRGB == -1) {
    const int source = AlphaSource();
    ImgBuffer* fetched = ShotFrame(scene, shot, c);
    ImgBuffer* img = BlackImage(job->width, job->height);
    if ((source & 1) && Services.rotoAlpha) Services.rotoAlpha(scene, shot, c, img, 1);
    if (Services.greenScreenAlpha) Services.greenScreenAlpha(scene, shot, c, fetched, img, source & 1);
    fetched->Release();
    return img;
  }
  if (!job->rgb && job->meshes) {
    ImgBuffer* img = new BlackImgBuffer(job->width, job->height);
    img->AddRef();
    if (job->alpha) {
      img->AllocAlpha(kAlphaPlane);
      std::vector<uint8_t> clear(static_cast<size_t>(job->width > 0 ? job->width : 0), 0);
      for (int y = 0; y < job->height; ++y) img->PutAlphaRow(0, y, job->width, clear.data());
    }
    return img;
  }
  return ShotFrame(scene, shot, c);
}

ImgBuffer* SaveSeqTask::OverlayMeshes(int c, ImgBuffer* source, uint8_t* target) {
  const int w = source->Wid(), h = source->Hei();
  std::memset(target, 0, 16 * static_cast<size_t>(w) * h);
  if (Services.renderMeshes) Services.renderMeshes(scene, shot, c, target, 2 * w, 2 * h);
  ImgBuffer* out = NewGeneric24(w, h, nullptr, 0);
  out->AddRef();
  if (source->GetAlphaFormat() == kAlphaPlane || job->alpha) out->AllocAlpha(kAlphaPlane);
  const int threads = ThePool && ThePool->threads > 1 ? ThePool->threads : 1;
  MeshOverlayTask overlay(target, 2 * w, source, out, threads);
  ParallelPool::Run(threads > 1 ? ThePool : nullptr, &overlay, 0, h, 16);
  source->Release();
  return out;
}

// Writes the frame, with an alpha plane made for it when one is asked for
// and the frame has none. The plane goes on a second buffer over the same
// pixels: the frame may be a cached one that other views share, and must
// not change under them.
bool SaveSeqTask::WriteFrame(int c, ImgBuffer* img) {
  const char* name = fileNames[c].Text();
  if (!job->alpha || img->GetAlphaFormat() == kAlphaPlane) return writer->WriteStill(name, img) != 0;
  const int source = AlphaSource();
  ImgBuffer* own = DuplicateImgBuffer(img);
  if (!own) own = img->Clone();
  own->AddRef();
  if ((source & 1) && Services.rotoAlpha) Services.rotoAlpha(scene, shot, c, own, 0);
  if ((source & 2) && Services.greenScreenAlpha) Services.greenScreenAlpha(scene, shot, c, own, nullptr, source & 1);
  bool ok = writer->WriteStill(name, own) != 0;
  own->AllocAlpha(kAlphaRemoved);
  own->Release();
  return ok;
}

// A stand-in for a frame whose reader stopped (a camera-raw helper that
// died) is no picture of the shot: it must not be written as one. A
// stand-in of a frame that is simply missing from a sequence is written, as
// the views show it.
bool SaveSeqTask::IsUnreadable(const ImgBuffer* image) {
  if (!image->standIn) return false;
  Fetcher* fetcher = FetcherOf(scene, shot);
  return fetcher && fetcher->ReaderStopped();
}

void SaveSeqTask::Fail(int frame, bool read, const char* text) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (failedFrame < 0 || frame < failedFrame) {
      failedFrame = frame;
      failedRead = read;
      if (read) readWhy = text;
      FailureText(frame, &failure);
    }
  }
  scene->outputCancel.store(1);
}

void SaveSeqTask::FailureText(int frame, Str* out) const {
  if (failedRead)
    out->Printf("Frame %d could not be read: %s.", scene->frameUIOffset + frame, readWhy.Text());
  else if (frame == failedFrame)
    out->Printf("Frame %d could not be written to %s.", scene->frameUIOffset + frame, FileName(frame).Text());
  else
    out->Printf("Frame %d was not written: frame %d could not be written to %s.", scene->frameUIOffset + frame,
                scene->frameUIOffset + failedFrame, FileName(failedFrame).Text());
}

void SaveSeqTask::KeepOnlyBeforeFirstMissing() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (failedFrame < 0) return;
  int missing = -1, kept = 0;
  for (int c = firstFrame; c <= lastFrame && c < static_cast<int>(fileNames.size()); ++c) {
    if (fileNames[c].IsEmpty()) continue;
    if (missing < 0 && !done[c]) {
      missing = c;
    } else if (missing < 0) {
      ++kept;
    } else if (done[c] && unlink(fileNames[c].Text()) != 0) {
      // A later frame that cannot be removed stays, and is said.
      Str text;
      text.Printf("ERROR: Save Sequence could not remove %s, written after the frame that failed.",
                  fileNames[c].Text());
      LogFailure(text.Text());
    }
  }
  if (missing < 0) return;
  written.store(kept);
  FailureText(missing, &failure);
}

Str SaveSeqTask::Failure() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return failure;
}

void SaveSeqTask::Run(int first, int count, int) {
  // The folder was swept once before the run (SaveSeqJob::Write).
  ReplacingBatch frames(batch);
  std::unique_ptr<uint8_t, void (*)(void*)> target(nullptr, std::free);
  if (meshes && width > 0 && height > 0)
    target.reset((AlignedBlock(16 * static_cast<size_t>(width) * height)));
  const int span = lastFrame - firstFrame + 1;
  for (int c = first; c < first + count; ++c) {
    if (scene->outputCancel.load()) break;
    if (FileName(c).IsEmpty()) continue;
    scene->outputFrame.store(c);
    scene->outputPercent.store(span > 0 ? float(c - firstFrame) * 100.0f / float(span) : 0.0f);
    ImgBuffer* img = SourceFrame(c);
    if (IsUnreadable(img)) {
      img->Release();
      Str why;
      FetcherOf(scene, shot)->ReaderStoppedReason(&why);
      Fail(c, true, why.Text());
      break;
    }
    if (meshes && target && img->Wid() == width && img->Hei() == height) img = OverlayMeshes(c, img, target.get());
    if (Services.burnIn) img = Services.burnIn(scene, shot, c, img);
    const bool ok = WriteFrame(c, img);
    img->Release();
    if (!ok) {
      LogFailure("ERROR: Couldn't write a frame successfully, aborting!");
      Fail(c, false, nullptr);
      break;
    }
    done[c] = 1;
    written.fetch_add(1);
  }
}

// ---------------------------------------------------------------------------
// MeshOverlayTask

MeshOverlayTask::MeshOverlayTask(const uint8_t* renderIn, int renderWidthIn, ImgBuffer* sourceIn,
                                 ImgBuffer* outputIn, int threads)
    : render(renderIn), renderWidth(renderWidthIn), source(sourceIn), output(outputIn) {
  width = output->Wid();
  height = output->Hei();
  colourStride = (3 * static_cast<size_t>(width) & ~size_t(63)) + 64;
  alphaStride = (static_cast<size_t>(width) & ~size_t(63)) + 64;
  colourScratch = (AlignedBlock(colourStride * threads));
  alphaScratch = (AlignedBlock(alphaStride * threads));
  sourceAlpha = source->GetAlphaFormat() == kAlphaPlane;
  outputAlpha = output->GetAlphaFormat() == kAlphaPlane;
}

MeshOverlayTask::~MeshOverlayTask() {
  std::free(colourScratch);
  std::free(alphaScratch);
}

void MeshOverlayTask::Run(int first, int count, int threadIndex) {
  uint8_t* colour = colourScratch + colourStride * threadIndex;
  uint8_t* alpha = alphaScratch + alphaStride * threadIndex;
  const int rw = renderWidth;
  for (int i = first; i < first + count; ++i) {
    source->GetRow8(0, i, width, colour);
    if (sourceAlpha)
      source->GetAlphaRow(0, i, width, alpha);
    else if (outputAlpha)
      std::memset(alpha, 255, static_cast<size_t>(width));
    // Twice the size and bottom-up: the centre render row of output row i.
    const int r = 2 * (height - 1 - i);
    const int rows[3] = {i == height - 1 ? r : r - 1, r, i == 0 ? r : r + 1};
    for (int j = 0; j < width; ++j) {
      const int cols[3] = {j == 0 ? 0 : 2 * j - 1, 2 * j, j == width - 1 ? 2 * j : 2 * j + 1};
      double s = 0, t[3] = {0, 0, 0};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          const uint8_t* p = render + 4 * (static_cast<size_t>(rows[a]) * rw + cols[b]);
          if (p[3] == 0) continue;
          const double wgt = (a == 1 && b == 1 ? 2.0 : 1.0) * p[3];
          s += wgt;
          for (int k = 0; k < 3; ++k) t[k] += wgt * p[k];
        }
      if (s == 0) continue;
      const double f = s / 2550.0;  // the coverage; 2550 = 255 x 10
      uint8_t* px = colour + 3 * j;  // B, G, R
      if (!outputAlpha) {
        for (int k = 0; k < 3; ++k) px[2 - k] = static_cast<uint8_t>(std::lround(t[k] / 2550.0 + (1 - f) * px[2 - k]));
        continue;
      }
      const double h = alpha[j] / 255.0, sum = f + h;
      if (sum > 1) {
        alpha[j] = 255;
        for (int k = 0; k < 3; ++k) px[2 - k] = static_cast<uint8_t>(std::lround(t[k] / 2550.0 + (1 - f) * px[2 - k]));
      } else {
        alpha[j] = static_cast<uint8_t>(std::lround(255 * sum));
        for (int k = 0; k < 3; ++k)
          px[2 - k] = static_cast<uint8_t>(std::lround(t[k] * f / (s * sum) + (h / sum) * px[2 - k]));
      }
    }
    output->PutRow8(0, i, width, colour);
    if (outputAlpha) output->PutAlphaRow(0, i, width, alpha);
  }
}

// ---------------------------------------------------------------------------
// Writing a job

namespace {

// The run's failure in words for the user, with what it left on disk; in
// the error log, and for a batch job in its log too.
void SayFailure(QilI* scene, SaveSeqJob* job, SaveSeqTask& task, bool movie) {
  const Str failure = task.Failure();
  if (failure.IsEmpty()) return;
  const int n = task.FramesWritten();
  Str text;
  if (movie)
    text.Printf("Save Sequence stopped: %s The movie %s holds only the %d frame%s before it.", failure.Text(),
                job->outputPath.Text(), n, n == 1 ? "" : "s");
  else if (n == 0)
    text.Printf("Save Sequence stopped: %s No frame was written.", failure.Text());
  else
    text.Printf("Save Sequence stopped: %s The %d frame%s written before it %s kept.", failure.Text(), n,
                n == 1 ? "" : "s", n == 1 ? "was" : "were");
  job->failure = text;
  LogJobFailure(scene, text.Text());
}

}  // namespace

int SaveSeqJob::Write(QilI* scene, SaveSeqJob* job) {
  SaveSeqMovieWritten = 0;
  job->failure.Empty();
  Str ext;
  ext.ExtensionOf(job->outputPath, 0);
  std::unique_ptr<BaseMovieOutput> writer(CreateMovieOutput(ext));
  if (!writer) return 0;
  // A writer that cannot write alpha alone is configured for colour; the
  // task turns the matte into the image.
  const int alpha = job->alpha;
  if (job->alpha && !job->rgb && !job->meshes && writer->SupportsAlpha() != 2) job->alpha = 0;
  const int configured = writer->Configure(job);
  job->alpha = alpha;
  if (!configured) {
    LogJobFailure(scene, "ERROR: Couldn't open the file for writing!");
    // The dialog tells the user which file and why, where the writer says.
    if (*writer->ConfigureFailure())
      job->failure.Printf("Save Sequence could not write %s: %s.", job->outputPath.Text(), writer->ConfigureFailure());
    return 0;
  }
  Str folder, name, firstName;
  job->outputPath.SplitPath(nullptr, &folder, &name, nullptr);
  firstName.MakePath(nullptr, folder, name, writer->DefaultExtension());
  // What a killed earlier run left goes now, once, not at every frame.
  if (writer->IsSequence()) RemoveStaleTempsIn(folder.IsEmpty() ? "." : folder.Text());

  const int shot = job->shot;
  const int first = ShotInt(scene, shot, ShotF::Start), last = ShotInt(scene, shot, ShotF::Stop);
  if (scene->viewFlags & kViewPrefetch)
    for (int f = first; f <= first + kPrefetchAhead - 1 && f < last; ++f) Prefetch(scene, shot, f);
  scene->frameUIOffset = scene->GetShotFrameUIOffset(shot);

  const bool parallel = ThePool && ThePool->threads > 1 && !writer->IsMovie() && !job->meshes &&
                        writer->IsSequence();
  int unconfirmed = 0;  // the run's folder flush that failed
  {
    SaveSeqTask task(scene, job, writer.get(), firstName, parallel ? 0 : job->meshes);
    if (last >= first) {
      // Each pool thread's frames join it: one folder sync for the run.
      ReplacingBatch runBatch;
      task.SetBatch(&runBatch);
      if (parallel)
        ParallelPool::Run(ThePool, &task, first, last - first + 1, 1);
      else
        task.Run(first, last - first + 1, 0);
      task.SetBatch(nullptr);
      if (!runBatch.End()) unconfirmed = errno;
    }
    if (!writer->IsMovie()) task.KeepOnlyBeforeFirstMissing();
    SayFailure(scene, job, task, writer->IsMovie());
    if (unconfirmed && job->failure.IsEmpty()) {
      const int n = task.FramesWritten();
      job->failure.Printf("Save Sequence wrote %d frame%s to %s: %s.", n, n == 1 ? "" : "s",
                          folder.IsEmpty() ? "." : folder.Text(), SaveErrorText(unconfirmed));
      LogJobFailure(scene, job->failure.Text());
    }
  }
  const bool cancelled = scene->outputCancel.load() != 0;
  if (cancelled)
    FlushFetcher(scene, shot);
  else if (writer->IsMovie())
    SaveSeqMovieWritten = 1;
  if (!writer->Finish()) {
    LogJobFailure(scene, "ERROR: File didn't close successfully, data loss likely.");
    return 0;
  }
  return cancelled || unconfirmed ? 0 : 1;
}

void SaveSeqThreadMain(SaveSeqJob* job) {
  const int result = SaveSeqJob::Write(job->scene, job);
  HWND window = job->progressWindow;
  job->progressWindow = nullptr;
  if (window) PostMessage(window, kMsgSaveSeqDone, static_cast<WPARAM>(result), 0);
}
