// Map sequences and the Shot menu's map commands.
#include <atomic>

#include "core/parallel.h"
#include "core/progresswork.h"
#include "duzeruzur/uvmapwrite.h"
#include "image/imgbuffer.h"
#include "image/numname.h"
#include "image/writerchoice.h"
#include "platform/dialog.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/filedlg.h"

namespace {

constexpr char kCaption[] = "Write UVMap";
constexpr char kUndistortFailed[] = "Couldn't write the undistortion file";
constexpr char kRedistortFailed[] = "Couldn't write the redistortion file";
constexpr char kFilter[] =
    "DPX Image\0*.dpx\0OpenEXR Image\0*.exr\0PNG Image\0*.png\0SGI Image\0*.sgi\0TIFF Image\0*.tif\0\0";
constexpr int kQueueBound = 4, kWriterThreads = 4;

// Writes one finished map; a failure is counted for the sequence.
class WUVWrImgQTask : public QueueTask {
public:
  WUVWrImgQTask(const char* path, ImgBuffer* map, const char* compression, double aspect,
                std::atomic<int>* failures)
      : path(path), map(map), compression(compression), aspect(aspect), failures(failures) {
    // The task's own reference keeps the map alive until a writer thread is done with it; the
    // worker adds the task and goes on to the next frame without touching the map again.
    map->AddRef();
  }
  ~WUVWrImgQTask() override { map->Release(); }
  void Run(int) override {
    // Several writer threads may fail at once, so the count is atomic.
    if (!WriteImageFile(path.Text(), map, compression.Text(), aspect)) failures->fetch_add(1);
  }

  // A string of its own, because the worker moves job->file on to the next name right after
  // queueing this task.
  Str path;
  ImgBuffer* map;
  Str compression;
  double aspect;
  std::atomic<int>* failures;
};

// Shared by the worker, the progress run and the writer threads: percent, cancel and failures are
// atomic because they are used across threads, while the other settings are filled in before the
// worker starts.
struct UVMapSequenceJob {
  std::atomic<double> percent{0};
  std::atomic<int> cancel{0};
  TaskQueue queue;
  QilI* scene = nullptr;
  int shot = 0;
  Str file, compression;
  bool redistort = false, isFloat = false, clip = true;
  int alphaMode = 0;
  std::atomic<int> failures{0};
};

// Generates the maps in frame order and leaves the writing to the queue. A failed frame or file is
// only counted and does not stop the run, so an answer of 1 means not cancelled rather than all
// written.
int UVMapSequenceWorker(void* data) {
  UVMapSequenceJob* job = static_cast<UVMapSequenceJob*>(data);
  QilI* s = job->scene;
  const int start = s->GetInt(A_SHOT, job->shot, ShotF::Start), stop = s->GetInt(A_SHOT, job->shot, ShotF::Stop);
  // Both ends are included, and cancel is looked at before each frame, so a frame already begun is
  // still queued.
  for (int f = start; f <= stop && !job->cancel.load(); ++f) {
    double aspect = 1;
    ImgBuffer* map = job->isFloat
                         ? MakeUVMapFloat(s, job->shot, f, job->redistort, job->alphaMode, job->clip, &aspect)
                         : MakeUVMap16(s, job->shot, f, job->redistort, job->alphaMode, &aspect);
    if (map) {
      TaskQueue::Add(&job->queue,
                     new WUVWrImgQTask(job->file.Text(), map, job->compression.Text(), aspect, &job->failures));
    } else {
      job->failures.fetch_add(1);
    }
    // Advances after a failed frame too, so that file numbers keep in step with frames: starting
    // at frame 1 with map0001.exr, frame 3 goes to map0003.exr even if frame 2 failed.
    NextNumberedName(&job->file);
    job->percent.store(UVMapSequencePercent(f, start, stop));
  }
  return job->cancel.load() ? 0 : 1;
}

// Stores a remembered file name of the shot as one undoable step; true
// when it changed.
bool RememberName(QilI* scene, int shot, int field, const Str& name) {
  Str stored;
  if (scene->GetSafeType(A_SHOT, shot, field) == DT_STR) scene->GetString(&stored, A_SHOT, shot, field);
  // Returns before Begin, so an unchanged name leaves no empty undo step.
  if (stored == name.Text()) return false;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString(name.Text(), A_SHOT, shot, field);
  scene->Accept("Set UVMap file name");
  return true;
}

void StoredName(QilI* scene, int shot, int field, Str* out) {
  out->Empty();
  if (scene->GetSafeType(A_SHOT, shot, field) == DT_STR) scene->GetString(out, A_SHOT, shot, field);
}

}  // namespace

double UVMapSequencePercent(int f, int start, int stop) {
  // Frames 10 to 14 give 50 at frame 12 and 100 at frame 14; a single-frame shot would divide by
  // zero and reports 100.
  return stop > start ? (f - start) * 100.0 / (stop - start) : 100.0;
}

bool WriteUVMapSequence(QilI* scene, HWND parent, int shot, const char* first, const char* compression,
                        bool redistort, bool isFloat, int alphaMode, bool clip) {
  UVMapSequenceJob job;
  job.scene = scene;
  job.shot = shot;
  job.file = first;
  job.compression = compression ? compression : "none";
  job.redistort = redistort, job.isFloat = isFloat, job.clip = clip;
  job.alphaMode = alphaMode;
  TaskQueue::Init(&job.queue, kQueueBound, kWriterThreads);
  ProgressWork work;
  work.title = "Writing UVMaps";
  work.run = UVMapSequenceWorker;
  work.data = &job;
  work.percent = &job.percent;
  work.cancel = &job.cancel;
  const int finished = RunProgressWork(scene, parent, work);
  // Has to precede the reading of failures, which queued tasks may still raise, and the end of
  // this function, since those tasks point into job.
  TaskQueue::Shutdown(&job.queue);  // writes every queued map first
  // A cancelled run answers false, though the maps queued by then have been written.
  return finished == 1 && job.failures.load() == 0;
}

bool WriteDistortionMaps(QilI* scene) {
  const int shot = scene->activeShot, frame = scene->currentFrame;
  Str path;
  StoredName(scene, shot, ShotF::UvMapFileName, &path);
  // The dialog starts from the remembered name; a new choice is stored only after both files are
  // written.
  if (!RunFileDialogStr(1, &path, 260, kFilter, "Select UVMap Output File Name", scene->mainWindow, -1)) return false;
  if (!WriteUVMapFile(scene, shot, frame, path.Text(), false, true)) {
    MessageBox(scene->mainWindow, kUndistortFailed, kCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  // Stays the suffix when there are no preferences to read it from.
  Str suffix("Redistort"), partner;
  if (TheWFPrefs) TheWFPrefs->GetString(&suffix, UVMapPref::Suffix);
  RedistortPartnerName(path.Text(), suffix.Text(), &partner);
  if (!WriteUVMapFile(scene, shot, frame, partner.Text(), true, true)) {
    MessageBox(scene->mainWindow, kRedistortFailed, kCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  // The answer tells whether the scene changed: writing both files again under the remembered name
  // gives false without a message.
  return RememberName(scene, shot, ShotF::UvMapFileName, path);
}

bool WriteDistortionSequence(QilI* scene, HWND parent, bool redistort) {
  const int shot = scene->activeShot;
  // Each direction remembers its own file name.
  const int field = redistort ? ShotF::RedistortSequence : ShotF::UndistortSequence;
  Str path;
  StoredName(scene, shot, field, &path);
  if (!RunFileDialogStr(1, &path, 260, kFilter, "Select UVMap Sequence's FIRST FRAME File Name", parent, -1))
    return false;
  UVMapFormat f;
  // Chosen once from the first file's extension, so all frames share one format; for exr the
  // preference may turn the clipping off.
  ChooseUVMapFormat(path.Text(), true, &f);
  if (!WriteUVMapSequence(scene, parent, shot, path.Text(), f.compression.Text(), redistort, f.isFloat, f.alphaMode,
                          f.clip)) {
    MessageBox(parent, redistort ? kRedistortFailed : kUndistortFailed, kCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  return RememberName(scene, shot, field, path);
}
