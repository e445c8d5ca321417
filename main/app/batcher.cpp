// Batch processing: submission, the batch window and the scanning thread.
#include "app/batcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/batchnames.h"
#include "core/base/fileseen.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "core/base/threadstart.h"
#include "core/cliptext.h"
#include "core/dlganchor.h"
#include "core/parallel.h"
#include "image/fetcher.h"
#include "image/saveseqjob.h"
#include "panels/crankui.h"
#include "panels/preffont.h"
#include "phase/solvescene.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/shots/shotimages.h"
#include "scene/types/fields.h"
#include "script/multiexport.h"
#include "script/scripthooks.h"
#include "script/text/shownname.h"
#include "script/tmsdrive.h"
#include "solver/solverlog.h"
#include "tracker/blipmax.h"
#include "tracker/linkage.h"
#include "tracker/megapeel.h"
#include "ui/analytics.h"
#include "ui/dlgowner.h"
#include "ui/filedlg.h"
#include "ui/help.h"
#include "ui/panels/butt.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kFolderBatchIn = 0, kFolderBatchOut = 1, kFolderExports = 5;
constexpr int kSolverModeDisabled = 7, kSolverModeMocap = 9;
constexpr UINT kProgressTimer = 0;
// Frames each shot's cache may keep during a job, per thread of the pool.
constexpr int kJobFramesPerThread = 6;
// What the progress timer reads: the blip search's or the sequence writer's
// values.
enum : int { kProgressBlips = 1, kProgressSequence = 2 };
enum : int { kNoteCommandStart = 1, kNoteCommandDone = 2, kNoteDialogOpened = 4, kNoteDialogClosed = 5 };
constexpr const char* kCaption = "Quillmere";
constexpr const char* kBatchTitle = "Quillmere Batch Handling";  // the template's caption
constexpr const char* kClaimSuffix = ".running";
constexpr const char* kFailedSuffix = ".failed";
constexpr const char* kOlderSuffix = ".older";  // a job taken back where a newer one was queued

BatchServices gServices = StandardBatchServices();

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// A folder entry of the folder preferences, expanded and made; false when
// it is not set or cannot be made.
bool ResolveFolderEntry(int entry, Str* folder) {
  folder->Empty();
  if (!TheWFPrefs || TheWFPrefs->GetListCount(PREF_FOLDERS) <= entry) return false;
  TheWFPrefs->GetListString(folder, PREF_FOLDERS, entry);
  if (folder->IsEmpty()) return false;
  if (ResolveFolderPathHook && !ResolveFolderPathHook(folder)) return false;
  struct stat st;
  return stat(folder->Text(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SetShotMode(QilI* scene, int shot, int mode) { scene->SetInt(mode, A_SHOT, shot, ShotF::RenderReady); }
int ShotMode(QilI* scene, int shot) {
  return scene->GetSafeType(A_SHOT, shot, ShotF::RenderReady) >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::RenderReady) : 0;
}

void SceneText(QilI* scene, int field, Str* out) {
  out->Empty();
  if (scene->GetSafeType(A_SCENE, field) == DT_STR) scene->GetString(out, A_SCENE, field);
}

// Marks the active shot, and its partner when `both` and it is one of a
// stereo pair.
void MarkShots(QilI* scene, int mode, bool both) {
  const int shot = scene->activeShot;
  if (both && scene->IsShotStereo(shot)) {
    SetShotMode(scene, scene->GetStereoLeft(shot), mode);
    SetShotMode(scene, scene->GetStereoRight(shot), mode);
  } else {
    SetShotMode(scene, shot, mode);
  }
}

// -1 asks once and stores the answer; 0 on Cancel.
bool SettleOutMode() {
  if (PrefInt(kPrefBatchOutMode) >= 0) return true;
  const int answer = MessageBox(
      nullptr,
      "Would you like the output file stored back into this scene's original folder (Yes), or into the BatchOut "
      "folder (No)? BatchOut's location is set by a preference. If saved to the original folder, '_batched' will "
      "be appended to the filename.",
      kCaption, MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL);
  if (answer == IDCANCEL) return false;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(answer == IDYES ? 0 : 1, kPrefBatchOutMode);
  TheWFPStore->Accept("Change batch out preference");
  Analytics::Event(&TheAnalytics, "SetBatchOutPreference", "OutMode", answer == IDYES ? "OrigScene" : "BatchOut");
  Str error;
  TheWFPStore->SaveSource(WFSRC_USER, &error);
  return true;
}

}  // namespace

BatchServices StandardBatchServices() {
  BatchServices s;
  s.findBlips = [](QilI* scene, int shot, int sfrm, int efrm) { return FindBlips(scene, shot, sfrm, efrm); };
  s.linkBlips = LinkBlipsForShot;
  s.runPeel = RunPeel;
  s.solve = SolveScene;
  s.exportAll = RunMultiExport;
  s.writeSequence = [](QilI* scene, int shot) {
    SaveSeqJob job;
    SaveSeqJob::InitForShot(scene, shot, &job);
    return SaveSeqJob::Write(scene, &job);
  };
  s.runScript = RunScriptFile;
  s.runToolByName = RunToolByName;
  return s;
}

void InstallBatchServices(const BatchServices& services) { gServices = services; }

// ---- submitting ----

int BatchSubmit(QilI* scene, int mode) {
  Str input;
  if (!ResolveFolderEntry(kFolderBatchIn, &input)) return 0;
  if (!SettleOutMode()) return 0;

  const bool untitled = scene->fileName.IsEmpty();
  Str image, base, source;
  if (untitled && scene->GetCount(A_SHOT) > 0) scene->GetString(&image, A_SHOT, 0, ShotF::Name);
  BatchJobNames(scene->fileName.Text(), image.Text(), &base, &source);
  if (base.IsEmpty()) return 0;
  Str job;
  job.MakePath(nullptr, input, base, ".qmf");
  if (Exists(job.Text())) {
    Str text;
    text.Printf("Batch job %s already exists, overwrite?", ShownName(base.Text()).c_str());
    if (MessageBox(nullptr, text.Text(), kCaption, MB_OKCANCEL | MB_ICONHAND | MB_TASKMODAL) != IDOK) return 0;
  }

  scene->Begin(QM_BEGIN_TAG);
  scene->SetString(source.Text(), A_SCENE, ScnF::BatchOriginalSource);
  if (mode == kBatchRender) {
    bool both = true;
    if (scene->IsShotStereo(scene->activeShot))
      both = MessageBox(nullptr, "Output left and right sequences?", kCaption, MB_YESNOCANCEL | MB_ICONQUESTION) != IDNO;
    MarkShots(scene, mode, both);
    scene->Accept("Mark ready for render");
  } else {
    MarkShots(scene, mode, true);
    Str exporter;
    SceneText(scene, ScnF::ExportType, &exporter);
    if ((mode == kBatchTrackSolve || mode == kBatchSolve) && exporter.IsEmpty()) {
      TheWFPrefs->GetString(&exporter, kPrefDefaultExport);
      scene->SetString(exporter.Text(), A_SCENE, ScnF::ExportType);
    }
    scene->Accept("Set batch processing mode");
  }

  // Written through the one write path into its temporary, which the scene
  // is saved by name into, and renamed into the queue, so a job shows up
  // complete or not at all. The job's name is the program's, in a folder
  // others may write: whatever is there (a link, another's file) is
  // replaced, never followed or written through.
  const Str own = scene->fileName;
  const int changes = scene->unsavedChanges;
  // Only the job the user was asked about (or none) is replaced: one that
  // another instance queues meanwhile under the name is kept.
  ReplaceOnlyAsSeen asked(job.Text());
  ReplacingFile file;
  file.SetMadeName();
  int saved = file.Open(job.Text()) ? 1 : 0;
  if (saved) {
    scene->fileName = file.HandOverName();
    saved = SaveSceneFile(scene, kSaveBatchQueued);
  }
  scene->fileName = own;
  scene->unsavedChanges = untitled ? 0 : changes;
  const bool committed = saved && file.Commit();
  if (!committed && asked.Changed()) {
    Str text;
    text.Printf("Batch job %s was queued by another program meanwhile: it is not overwritten.",
                ShownName(base.Text()).c_str());
    MessageBox(nullptr, text.Text(), kCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    return 0;
  }
  if (!committed) {
    MessageBox(nullptr, "Couldn't write the batch job into the batch input folder.", kCaption,
               MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    return 0;
  }
  return 1;
}

// The user asked to see the folder: a folder that cannot be had, or that
// nothing opens, is said (OpenHelpLinkOrSay), never a silent choice.
void OpenBatchFolder(QilI*, int which) {
  static const int kEntries[3] = {kFolderBatchIn, kFolderBatchOut, kFolderExports};
  static const char* const kNames[3] = {"the batch input queue", "the batch output queue", "the exporter outputs"};
  if (which < 0 || which > 2) return;
  Str folder;
  if (ResolveFolderEntry(kEntries[which], &folder)) {
    OpenHelpLinkOrSay(folder.Text(), 0);
    return;
  }
  Str text;
  if (folder.IsEmpty())
    text.Printf("Quillmere could not open %s: no folder is set for it in the preferences.", kNames[which]);
  else
    text.Printf("Quillmere could not open %s: \"%s\" is not a folder and could not be made one. Its place is set "
                "in the preferences.",
                kNames[which], folder.Text());
  MessageBox(GetDialogOwner(), text.Text(), kCaption, MB_OK | MB_ICONWARNING);
}

// ---- the log ----

namespace {

struct LogCall {
  QilI* scene;
  const char* line;
  bool replace;
};

// The window is looked at here, on the main thread that destroys it, never
// on the thread that logs.
LRESULT AppendOnMainThread(void* data) {
  const LogCall* c = static_cast<const LogCall*>(data);
  HWND window = c->scene->batchWindow.load();
  if (!window || !IsWindow(window)) return 0;
  HWND list = GetDlgItem(window, IDC_CRK_LIST);
  if (!list) return 0;
  const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  if (c->replace && count > 0) SendMessage(list, LB_DELETESTRING, count - 1, 0);
  const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->line));
  SendMessage(list, LB_SETCURSEL, at, 0);
  return 0;
}

void AppendLine(QilI* scene, const char* message) {
  if (!scene || !scene->batchWindow.load()) return;
  Str line;
  const bool replace = FormatBatchLogLine(std::time(nullptr), message, &line);
  LogCall call{scene, line.Text(), replace};
  // One call on the main thread, so lines of two threads never interleave
  // between the count and the add.
  CallOnMainThread(AppendOnMainThread, &call);
}

}  // namespace

void BatchLog(BatchState* state, const char* format, ...) {
  if (!state || !state->scene || !state->scene->batchWindow) return;
  char message[kBatchLogLineMax + 1];
  va_list args;
  va_start(args, format);
  CVFormat(message, sizeof message, format, args);
  va_end(args);
  AppendLine(state->scene, message);
}

void BatchLogScene(QilI* scene, const char* text) { AppendLine(scene, text); }

void RequestBatchCancel(QilI* scene) {
  scene->batchCancelFlag = 1;
  scene->stopFlag = 1;
  scene->outputCancel = 1;
  scene->solveStop = 2;
}

namespace {

void ClearCancel(QilI* scene) {
  scene->batchCancelFlag = 0;
  scene->stopFlag = 0;
  scene->outputCancel = 0;
  scene->solveStop = 0;
}

// ---- one job ----

struct Job {
  BatchState* state;
  QilI* scene;
  double start;
  AnalyticsFields fields;
  bool Cancelled() const { return scene->batchCancelFlag != 0; }
};

bool Solvable(QilI* scene, int object) {
  const int mode = scene->GetInt(A_OBJ, object, ObjF::SolverMode);
  return mode != kSolverModeDisabled && mode != kSolverModeMocap;
}

bool ShotHasSolvableObject(QilI* scene, int shot) {
  for (int o = 0; o < scene->GetCount(A_OBJ); ++o)
    if (scene->GetInt(A_OBJ, o, ObjF::Shot) == shot && Solvable(scene, o)) return true;
  return false;
}

bool AnyShotInModes(QilI* scene, int a, int b) {
  for (int s = 0; s < scene->GetCount(A_SHOT); ++s) {
    const int m = ShotMode(scene, s);
    if (m == a || m == b) return true;
  }
  return false;
}

bool UsesMaskModel(QilI* scene) {
  for (int i = 0; i < scene->GetCount(A_SPLINE); ++i) {
    if (scene->GetSafeType(A_SPLINE, i, SplF::LayerInfo) != DT_STR) continue;
    Str info;
    scene->GetString(&info, A_SPLINE, i, SplF::LayerInfo);
    if (std::strstr(info.Text(), "\"VuvaRI\"")) return true;
  }
  return false;
}

// Every shot's cache keeps at most `frames` frames (0: no limit of its own).
void LimitShotCaches(QilI* scene, int frames) {
  for (int s = 0; s < scene->GetCount(A_SHOT); ++s) {
    ShotImages* images = scene->GetShotImages(s);
    if (Fetcher* fetcher = images ? images->GetFetcher() : nullptr) fetcher->SetFrameLimit(frames);
  }
}

// For the length of a job's work, the shot caches share the budget: six
// frames per pool thread each, so that one shot read from end to end
// cannot push out the frames of the others. Without a pool, no limit.
struct JobCacheLimits {
  explicit JobCacheLimits(QilI* scene) : scene(scene) {
    LimitShotCaches(scene, ThePool ? kJobFramesPerThread * PoolThreadCount : 0);
  }
  ~JobCacheLimits() { LimitShotCaches(scene, 0); }
  QilI* scene;
};

// Sequence job: each shot in render mode writes its image sequence. 0 when
// cancelled.
int WriteSequences(Job& job) {
  QilI* scene = job.scene;
  const double first = Seconds();
  scene->batchJob = 1;
  JobCacheLimits limits(scene);
  for (int s = 0; s < scene->GetCount(A_SHOT); ++s) {
    if (ShotMode(scene, s) != kBatchRender) continue;
    if (job.Cancelled()) {
      scene->batchJob = 0;
      return 0;
    }
    BatchLog(job.state, "Starting write.");
    job.state->showProgress = kProgressSequence;
    const int written = gServices.writeSequence ? gServices.writeSequence(scene, s) : 0;
    job.state->showProgress = 0;
    Str render;
    scene->GetString(&render, A_SHOT, s, ShotF::RenderFile);
    if (job.Cancelled()) {
      BatchLog(job.state, "Sequence write cancelled");
    } else if (!written) {
      // Kept queued for render: the next run tries it again.
      BatchLog(job.state, "\rERROR: couldn't write the sequence to %s", render.Text());
    } else {
      scene->Begin(QM_BEGIN_TAG);
      SetShotMode(scene, s, kBatchNothing);
      scene->Accept("Sequence written");
      BatchLog(job.state, "\rWrote sequence to %s", render.Text());
    }
  }
  Str total;
  BatchDurationText(Seconds() - first, &total);
  BatchLog(job.state, "Total time: %s", total.Text());
  scene->batchJob = 0;
  return 1;
}

// Solve job: tracking, peel, solve and the post-solve script. 0 when
// cancelled.
int TrackAndSolve(Job& job) {
  QilI* scene = job.scene;
  scene->batchJob = 1;
  JobCacheLimits limits(scene);
  const bool masks = UsesMaskModel(scene);
  if (masks && gServices.runScript) {
    Str script;
    script.MakePath(nullptr, AppBundlePath, "/Contents/Resources/scripts/Embedded/vuvaRI.tms", nullptr);
    gServices.runScript(scene, script.Text());
  }
  job.fields.Add("VuvaRIInvoked", masks ? "yes" : "no");

  for (int s = 0; s < scene->GetCount(A_SHOT); ++s) {
    const int mode = ShotMode(scene, s);
    if ((mode != kBatchTrackSolve && mode != kBatchTrack) || !ShotHasSolvableObject(scene, s)) continue;
    const int first = scene->GetInt(A_SHOT, s, ShotF::Start), last = scene->GetInt(A_SHOT, s, ShotF::Stop);
    BatchLog(job.state, "Processing frames...");
    job.state->showProgress = kProgressBlips;
    const double t0 = Seconds();
    if (gServices.findBlips) gServices.findBlips(scene, s, first, last);
    job.state->showProgress = 0;
    Str took;
    BatchDurationText(Seconds() - t0, &took);
    BatchLog(job.state, "Completed %d frames, %s", last - first + 1, took.Text());
    if (job.Cancelled()) return scene->batchJob = 0;
    BatchLog(job.state, "Linking ...");
    if (gServices.linkBlips) gServices.linkBlips(scene, s, first, last);
    if (job.Cancelled()) return scene->batchJob = 0;
  }
  for (int o = 0; o < scene->GetCount(A_OBJ); ++o) {
    if (!Solvable(scene, o)) continue;
    if (job.Cancelled()) return scene->batchJob = 0;
    const int mode = ShotMode(scene, scene->GetInt(A_OBJ, o, ObjF::Shot));
    if ((mode == kBatchTrackSolve || mode == kBatchTrack) && gServices.runPeel) gServices.runPeel(scene, o);
  }
  bool solve = false;
  for (int o = 0; o < scene->GetCount(A_OBJ) && !solve; ++o) {
    const int mode = ShotMode(scene, scene->GetInt(A_OBJ, o, ObjF::Shot));
    solve = Solvable(scene, o) && (mode == kBatchTrackSolve || mode == kBatchSolve);
  }
  if (solve && !job.Cancelled()) {
    BatchLog(job.state, "Solving ...");
    scene->solverDialog = scene->batchWindow;
    scene->solveRunScope = 2;
    scene->solveTargetPhase = -1;
    scene->Begin(QM_BEGIN_TAG);
    const int solved = gServices.solve ? gServices.solve(scene) : 0;
    scene->Accept("3-D solver");
    SolverLogFlush(scene);
    scene->solverDialog = nullptr;
    // The solver names its stages in its window's title; the batch window
    // keeps its own.
    if (HWND window = scene->batchWindow) SetWindowText(window, kBatchTitle);
    BatchLog(job.state, solved ? "Done solving" : "Done solving: not solved");
    if (!job.Cancelled() && gServices.runToolByName) gServices.runToolByName(scene, "Post-Solve Script");
  }
  scene->batchJob = 0;
  return 1;
}

// `from` renamed to `to` unless a file is there; false (errno EEXIST when
// one is) otherwise. Where the file system has no such rename (some network
// ones) a new name's link does the same.
bool RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return link(from, to) == 0 && unlink(from) == 0;
}

// Puts a claimed job back under `to` without ever replacing a job queued
// there meanwhile.
void PutBatchJobBack(BatchState* state, const char* claimed, const Str& to) {
  if (RenameNoReplace(claimed, to.Text())) return;
  if (errno != EEXIST) {
    BatchLog(state, "ERROR: couldn't put %s back as %s: %s", claimed, to.Text(), std::strerror(errno));
    return;
  }
  // Queued again meanwhile (the user saved and queued the scene anew, or
  // another instance queued one of that name): that job is the one to run.
  Str older;
  older.Printf("%s%s", to.Text(), kOlderSuffix);
  if (!RenameNoReplace(claimed, older.Text())) {
    BatchLog(state, "ERROR: %s was queued again meanwhile; the job taken from it stays as %s", to.Text(), claimed);
    return;
  }
  BatchLog(state, "%s was queued again meanwhile; the job taken from it is kept as %s", to.Text(), older.Text());
}

// Saves beside the old result, which becomes the backup only once the new
// file is complete; true when the result is in place and not empty.
bool SaveResult(QilI* scene, const Str& output) {
  Str backup;
  ReplacedExtension(output.Text(), ".bac", &backup);
  // The result goes through the one write path, as every save does: the
  // scene is written by name into its temporary, which it hands over, so an
  // earlier result keeps its mode, ACL, attributes and every name.
  ReplacingFile file;
  if (!file.Open(output.Text())) return false;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString("", A_SCENE, ScnF::BatchOriginalSource);
  scene->Accept("Clear the 'original' QMF filename");
  scene->fileName = file.HandOverName();
  const int saved = SaveSceneFile(scene, kSaveBatchResult);
  scene->fileName = output;
  struct stat st;
  if (!saved || fstat(file.Fd(), &st) != 0 || st.st_size == 0) return false;
  if (Exists(output.Text()) && !KeepBackup(output.Text(), backup.Text())) return false;
  if (!file.Commit()) return false;
  scene->unsavedChanges = 0;
  return true;
}

}  // namespace

int ProcessBatchJob(BatchState* state, const char* name, const char* claimed, const Str& input,
                    const Str& output) {
  QilI* scene = state->scene;
  Job job{state, scene, Seconds(), {}};
  BatchLog(state, "Starting to process %s", name);
  Str jobPath, queued;
  jobPath.MakePath(nullptr, input, name, nullptr);
  queued.MakePath(nullptr, output, name, nullptr);

  scene->batchJob = 1;
  const int opened = OpenSceneFile(scene, claimed, 0);
  if (!opened) {
    BatchLog(state, "Couldn't open %s, likely missing files", name);
    Analytics::Event(&TheAnalytics, "BatcherError", "Message", "Open failed, likely missing files");
    scene->batchJob = 0;
    PutBatchJobBack(state, claimed, queued);
    return 1;
  }
  // A scene saved in the future of this clock: up to a minute is waited
  // out; further ahead, its new rows would sort before its old ones, so
  // the job goes back to the queue untouched and scanning stops until the
  // clocks are set right.
  BatchOpeningScene = 1;
  const int clocksAgree = CheckClockSkew(scene);
  BatchOpeningScene = 0;
  scene->batchJob = 0;
  if (!clocksAgree) {
    PutBatchJobBack(state, claimed, jobPath);
    state->stopScan = 1;
    return 0;
  }
  CloseShotImages(scene);
  SyncActiveObject(scene);
  if (scene->GetSafeType(A_SCENE, ScnF::PlayStartAtSave) < 0 || scene->GetInt(A_SCENE, ScnF::PlayStartAtSave) < 0) {
    scene->playStart = 0;
    scene->playStop = 9;
  } else {
    scene->playStart = scene->GetInt(A_SCENE, ScnF::PlayStartAtSave);
    scene->playStop = scene->GetInt(A_SCENE, ScnF::PlayEndAtSave);
  }

  const bool sequence = AnyShotInModes(scene, kBatchRender, kBatchRender);
  job.fields.Add("BatchType", sequence ? "Sequence" : "Solve");
  Str source, result;
  SceneText(scene, ScnF::BatchOriginalSource, &source);
  if (PrefInt(kPrefBatchOutMode) == 0 && !source.IsEmpty())
    BatchedResultPath(source.Text(), &result);
  else
    result = queued;
  scene->fileName = result;

  auto requeue = [&]() {
    scene->batchJob = 0;
    PutBatchJobBack(state, claimed, jobPath);
    return 0;
  };
  if (!(sequence ? WriteSequences(job) : TrackAndSolve(job))) return requeue();
  if (job.Cancelled()) return requeue();

  int exported = 0;
  bool exportRan = false;
  if (AnyShotInModes(scene, kBatchTrackSolve, kBatchSolve) && gServices.exportAll) {
    exportRan = true;
    scene->batchJob = 1;
    Str text;
    exported = gServices.exportAll(scene, &text);
    if (!text.IsEmpty())
      BatchLog(state, "%s", text.Text());
    else
      BatchLog(state, "Multi-Exported %d files", exported);
    scene->batchJob = 0;
  }

  if (!SaveResult(scene, result)) {
    Str aside;
    aside.Printf("%s%s", jobPath.Text(), kFailedSuffix);
    std::rename(claimed, aside.Text());
    BatchLog(state, "ERROR: couldn't save %s; the job stays in the input folder as %s", result.Text(), aside.Text());
    Analytics::Event(&TheAnalytics, "BatcherError", "Message", "Save failed");
    return -1;
  }
  std::remove(claimed);
  Str took;
  BatchDurationText(Seconds() - job.start, &took);
  BatchLog(state, "Finished processing %s, %s", name, took.Text());
  job.fields.AddInt("Export", exportRan ? (exported > 1 ? exported : 1) : 0);
  job.fields.Add("ElapsedSec", "%.10g", Seconds() - job.start);
  Analytics::Write(&TheAnalytics, "BatcherFile", job.fields, nullptr);
  return 1;
}

// ---- scanning ----

namespace {

bool EndsWithNoCase(const char* name, const char* tail) {
  const size_t n = std::strlen(name), t = std::strlen(tail);
  return n > t && AsciiCaseCompare(name + n - t, tail) == 0;
}

// Takes the first job of the folder by renaming it aside: a rename is
// atomic, so of two batch processes only one gets a job. False when the
// queue is empty (or every job was taken by another process first).
bool ClaimJob(const Str& input, std::string* name, Str* claimed) {
  DIR* dir = opendir(input.Text());
  if (!dir) return false;
  bool got = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || !EndsWithNoCase(e->d_name, ".qmf")) continue;
    Str from;
    from.MakePath(nullptr, input, e->d_name, nullptr);
    claimed->Printf("%s%s", from.Text(), kClaimSuffix);
    if (Exists(claimed->Text())) continue;
    if (std::rename(from.Text(), claimed->Text()) == 0) {
      *name = e->d_name;
      got = true;
      break;
    }
  }
  closedir(dir);
  return got;
}

bool Stopping(BatchState* state) { return state->stopScan || state->scene->batchCancelFlag; }

void IdleWait(BatchState* state) {
  std::unique_lock<std::mutex> lock(state->wakeMutex);
  state->wake.wait_for(lock, std::chrono::milliseconds(gServices.pollMs), [&] { return Stopping(state); });
}

// Wakes the idle wait after a stop flag was set. The lock is taken first:
// a scanner between testing the flags and starting to wait would otherwise
// miss the notice and sleep out the whole poll interval.
void WakeScanner(BatchState* state) {
  { std::lock_guard<std::mutex> hold(state->wakeMutex); }
  state->wake.notify_all();
}

}  // namespace

void BatchThread(BatchState* state) {
  BatchLog(state, "Started scanning.");
  Str input, output, exports;
  if (ResolveFolderEntry(kFolderBatchIn, &input) && ResolveFolderEntry(kFolderBatchOut, &output) &&
      ResolveFolderEntry(kFolderExports, &exports)) {
    while (!Stopping(state)) {
      std::string name;
      Str claimed;
      if (!ClaimJob(input, &name, &claimed)) {
        IdleWait(state);
        continue;
      }
      if (ProcessBatchJob(state, name.c_str(), claimed.Text(), input, output) == 0) break;
    }
  }
  if (Stopping(state)) BatchLog(state, "Stopped scanning.");
  if (HWND window = state->scene->batchWindow) SendMessage(window, WMU_BATCHDONE, 0, 0);
  state->threadEnded = 1;
}

// ---- the batch window ----

namespace {

BatchState* StateOf(HWND dialog) { return reinterpret_cast<BatchState*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

DlgAnchor gAnchors[6] = {{IDC_CRK_LIST, 3, 0, 0, 0, 0, 0, 0, 0},         {IDC_BATCH_COPYLOG, 5, 0, 0, 0, 0, 0, 0, 0},
                         {IDC_BATCH_START, 15, 0, 0, 0, 0, 0, 0, 0},      {IDC_BATCH_STOPACTIVE, 15, 0, 0, 0, 0, 0, 0, 0},
                         {IDC_BATCH_STOPSCAN, 15, 0, 0, 0, 0, 0, 0, 0},   {IDC_BATCH_CLOSE, 15, 0, 0, 0, 0, 0, 0, 0}};

void EnableButton(HWND dialog, int id, bool on) {
  if (Butt* b = ButtOf(GetDlgItem(dialog, id)))
    Butt::Enable(b, on);
  else if (HWND w = GetDlgItem(dialog, id))
    EnableWindow(w, on ? TRUE : FALSE);
}

// "Close" stays enabled while scanning: pressed then, it asks whether to
// stop (RequestClose), where a greyed button would not say why it cannot.
void ShowScanning(HWND dialog, bool scanning) {
  EnableButton(dialog, IDC_BATCH_START, !scanning);
  EnableButton(dialog, IDC_BATCH_STOPSCAN, scanning);
  EnableButton(dialog, IDC_BATCH_STOPACTIVE, scanning);
}

void OnDone(HWND dialog, BatchState* state);

void StartScanning(HWND dialog, BatchState* state) {
  ShowScanning(dialog, true);
  if (state->thread.joinable()) state->thread.join();  // it has ended: WMU_BATCHDONE came
  ClearCancel(state->scene);
  state->stopScan = 0;
  state->running = 1;
  state->threadEnded = 0;
  if (!StartThread("batch processing", [state] { BatchThread(state); }, &state->thread)) {
    // No job was claimed: the window stays as before the press.
    MessageBox(dialog, ThreadRefusalText("batch processing", errno).c_str(), kCaption, MB_OK | MB_ICONERROR);
    state->threadEnded = 1;
    OnDone(dialog, state);
  }
}

void CloseWindow(HWND dialog) {
  KillTimer(dialog, kProgressTimer);
  EndDialog(dialog, 1);
}

void OnDone(HWND dialog, BatchState* state) {
  state->stopScan = 0;
  ClearCancel(state->scene);
  ShowScanning(dialog, false);
  state->running = 0;
  if (state->closeWhenIdle) CloseWindow(dialog);
}

constexpr const char* kCloseDuringJob =
    "A batch job is running. Cancel it and close the batch window? The job stays in the input queue for the "
    "next run.";
constexpr const char* kCloseWhileScanning =
    "Batch processing is waiting for jobs in the input queue. Stop it and close the batch window?";

// "Close", Escape and the window's close box. While scanning, the user is
// asked first; OK stops scanning (cancelling the running job, as "Stop Now"
// does) and the window closes once the thread has ended.
void RequestClose(HWND dialog, BatchState* state) {
  if (!state->running) {
    CloseWindow(dialog);
    return;
  }
  if (state->closeWhenIdle) return;  // asked and answered: stopping already
  QilI* scene = state->scene;
  const char* question = scene->batchJob ? kCloseDuringJob : kCloseWhileScanning;
  if (MessageBox(dialog, question, kCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) != IDOK) return;
  // The thread may have ended while the question was up.
  if (!state->running) {
    CloseWindow(dialog);
    return;
  }
  state->closeWhenIdle = 1;
  state->stopScan = 1;
  if (scene->batchJob) RequestBatchCancel(scene);
  WakeScanner(state);
  BatchLog(state, "Stopping: the window closes when scanning has stopped.");
}


void OnCommand(HWND dialog, BatchState* state, int id) {
  UIEventNotes::Post(id, dialog, kNoteCommandStart);
  QilI* scene = state->scene;
  switch (id) {
    case IDC_BATCH_STOPACTIVE:
      if (scene->batchJob &&
          MessageBox(dialog, "Cancel running job?", kCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) == IDOK) {
        RequestBatchCancel(scene);
        WakeScanner(state);
      }
      break;
    case IDC_BATCH_STOPSCAN:
      if (state->running) {
        state->stopScan = 1;
        WakeScanner(state);
      }
      break;
    case IDC_BATCH_COPYLOG: CopyListToClipboard(GetDlgItem(dialog, IDC_CRK_LIST)); break;
    case IDC_BATCH_CLOSE: RequestClose(dialog, state); break;
    case IDC_BATCH_START:
      if (!state->running) StartScanning(dialog, state);
      break;
    default: break;
  }
  UIEventNotes::Post(id, dialog, kNoteCommandDone);
}

}  // namespace

INT_PTR BatchDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  BatchState* state = msg == WM_INITDIALOG ? reinterpret_cast<BatchState*>(lParam) : StateOf(dialog);
  if (!state) return FALSE;
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(state));
      state->scene->batchWindow = dialog;
      AdjustDialogOnOpen(dialog, IDD_BATCHER);
      CaptureAnchors(gAnchors, 6, dialog);
      StartScanning(dialog, state);
      SetTimer(dialog, kProgressTimer, 1000, nullptr);
      UIEventNotes::Post(IDD_BATCHER, dialog, kNoteDialogOpened);
      return TRUE;
    case WM_TIMER:
      if (state->showProgress == kProgressBlips) {
        QilI* s = state->scene;
        BatchLog(state, "\rFrame %d (%.1f%%)", s->progressFrame + s->progressFrameOffset,
                 100.0 * s->progressFraction);
      } else if (state->showProgress == kProgressSequence) {
        BatchLog(state, "\rFrame %d (%.1f%%)", state->scene->outputFrame.load(),
                 static_cast<double>(state->scene->outputPercent.load()));
      }
      return TRUE;
    case WM_COMMAND:
      OnCommand(dialog, state, LOWORD(wParam));
      return TRUE;
    case WMU_BATCHDONE:
      OnDone(dialog, state);
      return TRUE;
    case kMsgSolverLogFlush:
      MovePendingSolverLines(GetDlgItem(dialog, IDC_CRK_LIST), state->scene);
      return TRUE;
    case WM_CLOSE:
      RequestClose(dialog, state);
      return TRUE;
    case WM_ENDSESSION:
      if (state->running) {
        state->closeWhenIdle = 1;
        state->stopScan = 1;
        WakeScanner(state);
      }
      OnDone(dialog, state);
      return TRUE;
    case WM_SIZE:
      ApplyAnchors(gAnchors, 6, dialog);
      InvalidateRect(dialog, nullptr, TRUE);
      return TRUE;
    case WM_DESTROY:
      UIEventNotes::Post(IDD_BATCHER, dialog, kNoteDialogClosed);
      state->scene->batchWindow = nullptr;
      return TRUE;
    default: return FALSE;
  }
}

namespace {

// Cancels the scanning thread and waits for it, serving the sends it may
// still make; past the limit it is left to end with the process. False
// when it was left running (it still uses the state).
bool StopAndJoin(BatchState* state) {
  if (!state->thread.joinable()) return true;
  state->stopScan = 1;
  RequestBatchCancel(state->scene);
  WakeScanner(state);
  const double until = Seconds() + gServices.joinMs / 1000.0;
  while (!state->threadEnded && Seconds() < until) {
    if (!ServeSendQueue()) usleep(1000);
  }
  if (!state->threadEnded) {
    state->thread.detach();
    return false;
  }
  state->thread.join();
  return true;
}

}  // namespace

void BatchStartup(QilI* scene) {
  if (!AskSaveScene(scene)) return;
  Analytics::Event(&TheAnalytics, "BatcherStartup", nullptr, nullptr);
  scene->FlushUndo();
  scene->mondoDepth++;
  NewScene(scene);
  {
    // On the heap: a thread left running past the limit keeps using it
    // until the process ends.
    auto* state = new BatchState;
    state->scene = scene;
    DialogBoxParam(AppInstance, IDD_BATCHER, nullptr, BatchDlgProc, reinterpret_cast<LPARAM>(state));
    scene->batchWindow = nullptr;
    if (StopAndJoin(state)) delete state;
    ClearCancel(scene);
  }
  scene->mondoDepth--;
  Analytics::Event(&TheAnalytics, "BatcherShutdown", nullptr, nullptr);
}
