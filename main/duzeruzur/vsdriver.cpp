/*
 * Renders the frame range of a time warp and writes it as one movie or as numbered images. The
 * run's constructor picks the writer from the file extension and starts the write queue; Run
 * passes the object to the progress hook, which calls Work. For each output frame Work asks the
 * warp for a source frame, renders it and queues a task that owns the finished image. The tasks
 * report failures through the shared write log, which Work reads after the queue has shut down. An
 * object serves one pass, since Work deletes its queue at the end.
 */
#include "duzeruzur/vsdriver.h"

#include <glib.h>
#include <limits.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "duzeruzur/vsrender.h"
#include "duzeruzur/vstimewarp.h"
#include "image/imgbuffer.h"
#include "image/movieout.h"
#include "image/numname.h"
#include "image/reader.h"
#include "image/readerpool.h"
#include "image/saveseqjob.h"
#include "image/writerchoice.h"
#include "phase/interface/phase.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/view.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kQueueBound = 4;
constexpr int kSequenceWriters = 4;
constexpr int kDuzeRuzurKind = 51;
// The upstream phase is read with these numbers too, which holds because PrepareUpstream accepts
// only a phase of the same kind.
enum : int { kParamFileName = 0, kParamLimitOut = 1, kParamViewStart = 2, kParamDistance = 14, kParamFrame = 15 };

// Nobody reads this progress value and nothing outside Work can raise this cancel flag, so such a
// run ends by itself or at a render message.
int RunHere(DuzeRuzurRun* run, HWND, const char*) {
  std::atomic<double> progress{0};
  std::atomic<int> cancel{0};
  return run->Work(&progress, &cancel);
}
DuzeRuzurProgressHook gProgress{RunHere};

void ShowBox(const char* text) { MessageBox(GetActiveWindow(), text, "Quillmere", 48); }
int OpenWithSystem(const char* uri) { return ShellExecute(nullptr, "open", uri, nullptr, nullptr, 1) > 32; }
DuzeRuzurReportHook gReport{ShowBox, OpenWithSystem};

void PhaseName(QilI* s, int row, Str* out) { s->GetString(out, A_PHASE, row, PhzF::Name); }

// A phase object of the row for one operation.
std::unique_ptr<Phase> PhaseAt(QilI* s, int row) {
  // A row of -1 stands for a run without a phase, so callers must expect null.
  if (row < 0 || row >= s->GetSafeCount(A_PHASE)) return nullptr;
  return std::unique_ptr<Phase>(CreatePhaseOfKind(s->GetInt(A_PHASE, row, PhzF::Kind), s, row));
}

}  // namespace

// A null member falls back to the default, so the hook can be called without a test.
void InstallDuzeRuzurProgress(const DuzeRuzurProgressHook& hook) { gProgress.run = hook.run ? hook.run : RunHere; }

void InstallDuzeRuzurReport(const DuzeRuzurReportHook& hook) {
  gReport.message = hook.message ? hook.message : ShowBox;
  gReport.open = hook.open ? hook.open : OpenWithSystem;
}

void DuzeRuzurWriteLog::Failed(const char* name, int order) {
  // The first failure is taken whatever its order, because firstOrder starts at 0 and later frames
  // could not beat that. If frame 12 fails, then 9, then 10, the log counts 3 and names frame 9.
  std::lock_guard<std::mutex> hold(lock);
  // Several writers finish in any order: the earliest frame is named.
  if (failed++ == 0 || order < firstOrder) firstFailed.Set(name), firstOrder = order;
}

VSWrMovQTask::VSWrMovQTask(BaseMovieOutput* w, const char* n, ImgBuffer* img, DuzeRuzurWriteLog* l, int o)
    : writer(w), image(img), log(l), order(o) {
  name.Set(n);
}
// The task took over the caller's reference, so it is given up here whether or not the write
// succeeded.
VSWrMovQTask::~VSWrMovQTask() {
  if (image) image->Release();
}
void VSWrMovQTask::Run(int) {
  if (!writer->WriteStill(name.Text(), image)) log->Failed(name.Text(), order);
}

VSWrImgQTask::VSWrImgQTask(const char* n, const char* c, ImgBuffer* img, DuzeRuzurWriteLog* l, int o)
    : image(img), log(l), order(o) {
  name.Set(n);
  compression.Set(c ? c : "");
}
VSWrImgQTask::~VSWrImgQTask() {
  if (image) image->Release();
}
void VSWrImgQTask::Run(int) {
  if (!WriteImageFile(name.Text(), image, compression.Text(), 1.0)) log->Failed(name.Text(), order);
}

void DuzeRuzurRunTitle(QilI* s, int phaseRow, Str* out) {
  if (phaseRow >= 0) {
    Str name;
    PhaseName(s, phaseRow, &name);
    out->Printf("Running DuzeRuzur %s", name.Text() ? name.Text() : "");
  } else {
    out->Set("Running DuzeRuzur");
  }
}

DuzeRuzurRun::DuzeRuzurRun(QilI* s, const DuzeRuzurSettings& st, const char* name, const char* comp) : scene(s) {
  settings = st;
  settings.removalMeshes.Set(st.removalMeshes.Text() ? st.removalMeshes.Text() : "");
  settings.ignoreMeshes.Set(st.ignoreMeshes.Text() ? st.ignoreMeshes.Text() : "");
  firstOutputName.Set(name ? name : "");
  outputName.Set(firstOutputName.Text());
  compression.Set(comp ? comp : "");
  Str ext;
  // The extension decides the output type. On failure no queue exists yet, and Work returns 0 at
  // once because failed is set.
  if (!ext.ExtensionOf(outputName.Text(), 0) || !(movieWriter = CreateMovieOutput(ext.Text()))) {
    failed = 1;
    return;
  }
  if (movieWriter->IsMovie()) {
    const int view = FindObjectById(s, settings.viewId);
    if (view < 0) {
      failed = 1;
      return;
    }
    const int shot = s->GetInt(A_OBJ, DuzeRuzurHostCamera(s, view), ObjF::Shot);
    SaveSeqJob job;
    job.outputPath.Set(outputName.Text());
    job.compression.Set(compression.Text());
    job.scene = s;
    job.rgb = 1;
    job.alpha = movieWriter->SupportsAlpha() ? 1 : 0;
    if (settings.outMode == 2) {
      job.width = settings.texWidth, job.height = settings.texHeight, job.pixelAspect = 1;
    } else {
      int w = 0, h = 0;
      DuzeRuzurShotSize(s, shot, &w, &h);
      job.width = w, job.height = h;
      // The double comes first, so no integer division occurs: an image aspect of 1.778 at 1440 x
      // 1080 gives 1.778 * 1080 / 1440, about 1.333.
      job.pixelAspect = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) * h / w;
    }
    job.frameRate = s->GetDouble(A_SHOT, shot, ShotF::Rate);
    job.shot = shot;
    if (!movieWriter->Configure(&job)) failed = 1;
    writerQueue = new TaskQueue;
    TaskQueue::Init(writerQueue, kQueueBound, 1);
  } else {
    // From here on a null movieWriter means a numbered sequence; Work chooses the task type by it
    // and skips Finish and playback.
    delete movieWriter;
    movieWriter = nullptr;
    writerQueue = new TaskQueue;
    TaskQueue::Init(writerQueue, kQueueBound, kSequenceWriters);
  }
  if (settings.phaseRow >= 0 && !failed) PrepareUpstream();
}

// Opens the output of the DuzeRuzur phase feeding this one, so that rendering can read it. Any
// early return leaves upstreamReader null, which is a normal state and does not fail the run.
void DuzeRuzurRun::PrepareUpstream() {
  std::unique_ptr<Phase> phase = PhaseAt(scene, settings.phaseRow);
  if (!phase || phase->InputCount() < 1) return;
  std::unique_ptr<Phase> up(phase->GetInput(0));
  if (!up || up->GetKind() != kDuzeRuzurKind) return;
  Str name;
  up->GetParamString(kParamFileName, &name);
  if (!name.IsEmpty()) {
    Reader* r = ReaderPool::Open(&name);
    if (r && r->TypeCode() == '0')
      ReaderPool::Release(r);
    else
      upstreamReader = r;
  }
  // The frame where the upstream output begins: its own view start if its range is limited,
  // otherwise the start of its target's shot, or 0 without a shot.
  if (up->GetParamInt(kParamLimitOut)) {
    upstreamFirstFrame = up->GetParamInt(kParamViewStart);
  } else {
    const ObjRef target = up->GetTargetObject();
    const int shot = target.row >= 0 ? scene->GetInt(A_OBJ, target.row, ObjF::Shot) : -1;
    upstreamFirstFrame = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0;
  }
}

DuzeRuzurRun::~DuzeRuzurRun() {
  delete timeWarp;
  // The queue has to go before movieWriter, because queued movie tasks hold a bare pointer to that
  // writer. After a completed Work the queue is already null.
  if (writerQueue) {
    TaskQueue::Shutdown(writerQueue);
    delete writerQueue;
  }
  delete movieWriter;
  if (upstreamReader) ReaderPool::Release(upstreamReader);
}

int DuzeRuzurRun::Run(HWND parent) {
  Str title;
  DuzeRuzurRunTitle(scene, settings.phaseRow, &title);
  const int source = FindObjectById(scene, settings.sourceId);
  if (source >= 0) {
    const int shot = scene->GetInt(A_OBJ, DuzeRuzurHostCamera(scene, source), ObjF::Shot);
    // A source shot with both Start and Stop at 0 has no usable range yet, so it is reopened
    // before Work builds the warp from it.
    if (shot >= 0 && scene->GetInt(A_SHOT, shot, ShotF::Start) == 0 && scene->GetInt(A_SHOT, shot, ShotF::Stop) == 0)
      scene->ReopenShot(shot);
  }
  return gProgress.run(this, parent, title.Text());
}

int DuzeRuzurRun::Work(std::atomic<double>* progress, std::atomic<int>* cancel) {
  if (failed) return 0;
  if (!MakeTimeWarp(&timeWarp, scene, &settings)) {
    // Every frame needs a warp with a valid frame range: the run stops
    // before the first one.
    Str text;
    if (settings.timeMode < -1 || settings.timeMode > 7)
      text.Printf("DuzeRuzur time mode %d is unknown; nothing was rendered.\n", settings.timeMode);
    else
      text.Set("DuzeRuzur needs its source and viewing cameras; nothing was rendered.\n");
    message.AppendStr(text);
    gReport.message(message.Text());
    return 0;
  }
  const int first = timeWarp->DestFirst(), last = timeWarp->DestLast();
  const bool keyed = timeWarp->IsSearchBased();
  bool opened = false;
  // If the caller already holds an undo step, the keys join it and the caller closes it; only a
  // step opened here is accepted below. That also happens after a cancel, so keys set until then
  // remain.
  if (keyed && !scene->holding) {
    scene->Begin(QM_BEGIN_TAG);
    opened = true;
  }
  std::unique_ptr<Phase> phase = PhaseAt(scene, settings.phaseRow);
  bool stopped = false;
  for (int i = first; i <= timeWarp->DestLast() && !cancel->load(); ++i) {
    // Animated parameters are sampled at the output frame. This must precede SourceFrame, since
    // the warp was made with a pointer to these settings. Without a phase the values given at
    // construction stay in force.
    if (phase) {
      settings.frameControl = phase->GetParamAt(kParamFrame, i);
      settings.distance = phase->GetParamAt(kParamDistance, i);
    }
    const int src = timeWarp->SourceFrame(i);
    if (keyed && phase) phase->SetParamKey(kParamFrame, i, src);
    DuzeRuzurer vs;
    DuzeRuzurer::Setup(&vs, scene, settings, src, i, upstreamReader, upstreamFirstFrame);
    ImgBuffer* image = DuzeRuzurer::RenderFrame(&vs);
    // The task receives the image's reference and its own copy of the name, so outputName can
    // advance while the write is still waiting.
    QueueTask* task = movieWriter
                          ? static_cast<QueueTask*>(new VSWrMovQTask(movieWriter, outputName.Text(), image, &writeLog, i))
                          : new VSWrImgQTask(outputName.Text(), compression.Text(), image, &writeLog, i);
    TaskQueue::Add(writerQueue, task);
    NextNumberedName(&outputName);
    // A render message ends the run at this frame, though its image is already queued. Raising
    // cancel also prevents playback.
    if (!vs.message.IsEmpty()) {
      message.AppendStr(vs.message);
      cancel->store(1);
      stopped = true;
      break;
    }
    // A run of one frame is done when that frame is.
    progress->store(last == first ? 100.0 : 100.0 * (i - first) / (last - first));
  }
  // The writers must be done before the movie is finished and before writeLog is read without its
  // lock.
  TaskQueue::Shutdown(writerQueue);
  delete writerQueue;
  writerQueue = nullptr;
  // INT_MAX sorts after every frame, so a failed finish is named only when no single frame failed.
  if (movieWriter && !movieWriter->Finish()) writeLog.Failed(firstOutputName.Text(), INT_MAX);
  if (opened) {
    Str label;
    if (settings.phaseRow >= 0) {
      Str name;
      PhaseName(scene, settings.phaseRow, &name);
      label.Printf("Ran DuzeRuzur %s", name.Text() ? name.Text() : "");
    } else {
      label.Set("Ran DuzeRuzur");
    }
    scene->Accept(label.Text());
    UpdateAllViews(scene, 0);
  }
  if (writeLog.failed > 0) {
    Str text;
    text.Printf("%d frame(s) could not be written, the first %s.\n", writeLog.failed, writeLog.firstFailed.Text());
    message.AppendStr(text);
  }
  if (!message.IsEmpty()) gReport.message(message.Text());
  const bool completed = !cancel->load() && !stopped && writeLog.failed == 0;
  if (settings.playWhenDone && !cancel->load() && movieWriter && writeLog.failed == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    char full[PATH_MAX];
    // g_filename_to_uri accepts only absolute paths, so the name is resolved first.
    // firstOutputName is used because outputName has moved on with each frame.
    if (realpath(firstOutputName.Text(), full)) {
      gchar* uri = g_filename_to_uri(full, nullptr, nullptr);
      if (uri) gReport.open(uri);
      g_free(uri);
    }
  }
  return completed ? 1 : 0;
}
