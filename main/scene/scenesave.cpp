#include "scene/scenesave.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/safesave.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qbmfile.h"
#include "scene/qili.h"
#include "scene/scenefile.h"
#include "scene/scenefiles_pvt.h"
#include "scene/sceneseen.h"
#include "scene/types/uid.h"
#include "script/text/shownname.h"

namespace {

constexpr int kFolderScenes = 3;
constexpr int kSceneSource = 3;
constexpr int kAttempts = 3;
constexpr int kPathLimit = 260;

SceneSaveHook gHook;
SceneTreeWriter gWriter = nullptr;
int gRetryPauseMs = 200;

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Where the extension of the last name component starts (its '.'), or the
// length when there is none.
int ExtensionStart(const std::string& p) {
  for (int i = static_cast<int>(p.size()) - 1; i >= 0 && !IsSep(p[i]); i--)
    if (p[i] == '.') return i;
  return static_cast<int>(p.size());
}

// The digit run at the end of base [0, end): its start.
int DigitRunStart(const std::string& p, int end) {
  int i = end;
  while (i > 0 && p[i - 1] >= '0' && p[i - 1] <= '9') i--;
  return i;
}

bool NonEmptyFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && st.st_size > 0;
}

bool Exists(const std::string& p) { return FileReadable(p.c_str()); }

// Keeps the previous file as `path`.bac without ever leaving the name
// without a file (a second name of the old file, or a copy). Where none
// can be made (a colleague's file at that name in a sticky shared folder,
// a FIFO there) the reason is put in `failure`; a new file has none to keep.
void MakeBackup(const char* path, Str* failure) {
  const std::string backup = std::string(path) + ".bac";
  struct stat st;
  if (lstat(path, &st) != 0 && errno == ENOENT) return;
  if (KeepBackup(path, backup.c_str())) return;
  failure->Printf("The backup %s could not be made: %s. The scene is saved without it.",
                  ShownName(backup.c_str()).c_str(), SaveErrorText(errno));
}

// A backup not made is said once a run for each file and reason in a box
// (an auto-save would bring it up again and again), and every time in the
// error log.
void SayBackupFailure(QilI* scene, const Str& failure) {
  static std::string lastBoxed;
  ErrorLog::Message(TheErrorLog, failure.Text());
  if (scene->batchJob || lastBoxed == failure.Text()) return;
  lastBoxed = failure.Text();
  MessageBox(scene->mainWindow, failure.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
}

// The save dialog; false when cancelled.
bool AskFileName(QilI* scene, int mode, Str* chosen) {
  Str initial;
  if (!scene->fileName.IsEmpty() && (mode == kSaveAs || mode == kSaveCopy)) {
    initial = scene->fileName;
  } else {
    Str shot, base;
    scene->GetFirstShotFile(&shot);
    SceneNameFromShot(shot.Text(), &base);
    Str folder;
    if (TheWFPrefs && TheWFPrefs->GetListCount(PREF_FOLDERS) > kFolderScenes)
      TheWFPrefs->GetListString(&folder, PREF_FOLDERS, kFolderScenes);
    if (!folder.IsEmpty() && mkdir(folder.Text(), 0755) != 0 && errno != EEXIST) folder.Empty();
    if (!folder.IsEmpty()) {
      initial.Printf("%s%s%s", folder.Text(), folder.EndsWith("/") ? "" : "/", base.Text());
    } else {
      std::string s(shot.Text());
      int cut = -1;
      for (int i = 0; i < static_cast<int>(s.size()); i++)
        if (IsSep(s[i])) cut = i;
      initial.Printf("%s%s", s.substr(0, cut + 1).c_str(), base.Text());
    }
  }
  static const char kFilter[] = "Quillmere Files\0*.qmf\0";
  *chosen = initial;
  (void)kPathLimit;
  return RunSceneFileDialog(1, scene->mainWindow, kFilter, "Quillmere Save File Name", chosen);
}

void Stamp(QilI* scene) {
  scene->SetString(scene->layoutName.Text(), A_SCENE, ScnF::LayoutName);
  scene->SetInt(scene->roomIndex, A_SCENE, ScnF::RoomAtSave);
  scene->SetInt(scene->currentPanel, A_SCENE, ScnF::ViewState);
  scene->SetInt(scene->playStart, A_SCENE, ScnF::PlayStartAtSave);
  scene->SetInt(scene->playStop, A_SCENE, ScnF::PlayEndAtSave);
  scene->SetInt(scene->currentFrame, A_SCENE, ScnF::FrameAtSave);
  const int64_t writer = InstallationId();
  scene->Set(DT_LONG, &writer, sizeof writer, A_SCENE, ScnF::WriterId);
  const int64_t stamp = LastTimeStamp();
  scene->Set(DT_LONG, &stamp, sizeof stamp, A_SCENE, ScnF::SaveStamp);
  scene->SetString(scene->fileName.Text(), A_SCENE, ScnF::LastSavedFileName);
}

// 1 when a write landed; else 0, with the attempts made in `tried`.
int WriteAttempts(QilI* scene, int* tried) {
  const char* gzMode = PrefInt(kPrefCompress) ? "wb9" : "wb0";
  *tried = 0;
  for (int attempt = 0; attempt < kAttempts; attempt++) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gRetryPauseMs));
    SceneTreeWriter write = gWriter ? gWriter : WriteSceneTree;
    errno = 0;
    ++*tried;
    if (write(scene->root, scene->fileName.Text(), gzMode)) return 1;
    // Another program holds the file: it was waited for, and each attempt
    // would wait as long again. Or another wrote it during the write: the
    // user is asked before anything is tried again.
    if (errno == EBUSY || errno == ESTALE) break;
  }
  return 0;
}

bool HasNonAscii(const char* text) {
  for (const char* p = text; *p; p++)
    if (static_cast<unsigned char>(*p) >= 0x80) return true;
  return false;
}

// The folder of `path` lies on a file system reached over a network.
bool OnNetworkFolder(const char* path) {
  Str dir(path);
  int cut = -1;
  for (int i = 0; i < dir.Len(); i++)
    if (dir[i] == '/') cut = i;
  Str folder;
  folder.SetMidC(dir.Text(), 0, cut > 0 ? cut : 1);
  struct statfs fs;
  if (statfs(cut >= 0 ? folder.Text() : ".", &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x65735546:  // FUSE (sshfs and the like)
      return true;
    default:
      return false;
  }
}

// The system's reason comes first; the hints only where they may apply.
// The count in the first line is the attempts made: a save not tried
// again does not claim three.
// A file that took the new contents but could not be confirmed on the disk
// (`unconfirmed`) is said as saved, not as unwritten.
void ShowWriteFailure(QilI* scene, int tried, bool unconfirmed) {
  static_assert(kAttempts == 3, "the box's text counts the attempts");
  const char* head = unconfirmed ? (tried == kAttempts ? "File could not be confirmed on the disk(3x), please re-save!"
                                                       : "File could not be confirmed on the disk, please re-save!")
                                 : (tried == kAttempts ? "File could not be written(3x), please re-save!"
                                                       : "File could not be written, please re-save!");
  Str msg;
  msg.Printf("%s\r%s%s", head, "Error: ", IoErrorText());
  const char* path = scene->fileName.Text();
  if (HasNonAscii(path)) msg.Append("\rFile name or path may have non-ASCII characters.");
  if (OnNetworkFolder(path)) msg.Append("\rOr possible network problem: turn off auto-save?");
  MessageBox(scene->mainWindow, msg.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
}

// Asked at most this often in one save: each round needs the user's answer
// or another writer's save landing meanwhile.
constexpr int kWriteOverRounds = 5;

int AskWriteOverChanged(QilI* scene) {
  Str msg;
  msg.Printf(
      "%s was changed on the disk since this scene was opened or saved: another program, or Quillmere in another "
      "window, wrote it.\r\rWrite over it with this scene? Yes writes over it, No saves this scene under another "
      "name, Cancel saves nothing.",
      ShownName(scene->fileName.Text()).c_str());
  return MessageBox(scene->mainWindow, msg.Text(), "Quillmere", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
}

// Whether the save may write over what is at the scene's file name: the
// file this scene read or last wrote (or nothing) is written over as ever;
// one another writer put there since only when the user says so. No saves
// under a name the user picks instead (the scene takes it, as Save As
// gives it), Cancel nothing. A batch job, which has no one to ask, never
// writes over such a file.
bool ClearToWrite(QilI* scene, int* mode) {
  for (int round = 0; round < kWriteOverRounds; round++) {
    FileSeen seen;
    const char* path = scene->fileName.Text();
    if (!SceneFileSeen(scene, path, &seen) || StillAsSeen(path, seen)) return true;
    if (scene->batchJob) return false;
    const int answer = AskWriteOverChanged(scene);
    if (answer == IDYES) return true;
    if (answer != IDNO) return false;
    Str chosen;
    if (!AskFileName(scene, kSaveAs, &chosen)) return false;
    scene->fileName = chosen;
    if (*mode == kSaveNormal) *mode = kSaveAs;
  }
  return false;
}

}  // namespace

void InstallSceneSaveHook(const SceneSaveHook& hook) { gHook = hook; }
void SetSceneTreeWriter(SceneTreeWriter writer) { gWriter = writer; }
void SetSaveRetryPause(int milliseconds) { gRetryPauseMs = milliseconds; }

void SequenceCode(int k, Str* out) {
  out->Empty();
  do {
    out->AppendChar(static_cast<char>('A' + k % 26));
    k /= 26;
  } while (k > 0);
}

void NextNumberedName(const char* path, Str* out) {
  const std::string p(path);
  const int ext = ExtensionStart(p);
  const int run = DigitRunStart(p, ext);
  const int width = ext - run;
  unsigned long long v = 0;
  for (int i = run; i < ext; i++) v = v * 10 + static_cast<unsigned>(p[i] - '0');
  char digits[64];
  std::snprintf(digits, sizeof digits, "%0*llu", width > 0 ? (width < 40 ? width : 40) : 1, v + 1);
  out->Printf("%s%s%s", p.substr(0, run).c_str(), digits, p.substr(ext).c_str());
}

void NextVersionName(const char* path, Str* out) {
  NextNumberedName(path, out);
  if (!NonEmptyFile(out->Text())) return;
  const std::string p(path);
  const int ext = ExtensionStart(p);
  // Bounded: three letters of codes are far more names than any folder holds.
  for (int k = 0; k < 26 * 26 * 26; k++) {
    Str code;
    SequenceCode(k, &code);
    out->Printf("%s_%s1%s", p.substr(0, ext).c_str(), code.Text(), p.substr(ext).c_str());
    if (!NonEmptyFile(out->Text())) return;
  }
}

void SceneNameFromShot(const char* shotFile, Str* out) {
  const std::string s(shotFile ? shotFile : "");
  int start = s.size() >= 2 && s[1] == ':' ? 2 : 0;
  for (int i = start; i < static_cast<int>(s.size()); i++)
    if (IsSep(s[i])) start = i + 1;
  int end = static_cast<int>(s.size());
  const int dot = static_cast<int>(s.rfind('.'));
  if (dot >= start) {
    bool digits = dot + 1 < end;
    for (int i = dot + 1; i < end; i++)
      if (s[i] < '0' || s[i] > '9') digits = false;
    if (!digits) end = dot;
  }
  std::string base = s.substr(start, end - start);
  if (!base.empty()) base += ".qmf";
  *out = base.c_str();
}

int PruneSceneVersions(const char* path, int keep) {
  if (keep < 2) return 0;
  const std::string p(path);
  const int ext = ExtensionStart(p);
  const int run = DigitRunStart(p, ext);
  const int width = ext - run;
  long long v = 0;
  for (int i = run; i < ext && v < 1000000000LL; i++) v = v * 10 + (p[i] - '0');
  const std::string prefix = p.substr(0, run), tail = p.substr(ext);
  bool padded = false;
  int found = 0;
  for (long long k = v - 1; k >= 0; k--) {
    auto name = [&](bool pad) {
      char d[64] = "";
      if (pad)
        std::snprintf(d, sizeof d, "%0*lld", width < 40 ? width : 40, k);
      else if (k > 0)
        std::snprintf(d, sizeof d, "%lld", k);
      return prefix + d + tail;
    };
    std::string cand = name(padded);
    if (!Exists(cand)) {
      char d[32];
      std::snprintf(d, sizeof d, "%lld", k);
      if (padded || static_cast<int>(std::strlen(d)) >= width) break;
      padded = true;
      cand = name(true);
      if (!Exists(cand)) break;
    }
    if (++found < keep) continue;
    struct stat st;
    if (AsciiCaseCompare(cand.c_str(), path) == 0 || lstat(cand.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return unlink(cand.c_str()) == 0 ? 1 : 0;
  }
  return 0;
}

void RotateSceneBackups(QilI* scene) {
  if (scene->fileName.IsEmpty()) return;
  DropMRUSceneFile(scene->fileName.Text());
  Str next;
  NextVersionName(scene->fileName.Text(), &next);
  scene->fileName = next;
  scene->pruneVersionsDue = 1;
  scene->lastSaveTime = MonotonicTicks();
}

bool AutoIncrementDue(QilI* scene) {
  if (scene->fileName.IsEmpty() || !PrefInt(kPrefAutoinc)) return false;
  const double minutes = PrefInt(kPrefAutoincMin);
  const double since = (MonotonicTicks() - scene->lastSaveTime) * SecondsPerTick() / 60.0;
  return minutes <= 0 || since >= minutes;
}

int SaveSceneFile(QilI* scene, int mode) {
  // A change left open beside the save (a form's preview such as Clean Up
  // Trackers', a drag) was never taken: the file gets the scene without it,
  // and the save's own hold below can open.
  scene->CancelOpenChange();
  if (mode == kSaveNormal && !scene->fileName.IsEmpty()) {
    if (AutoIncrementDue(scene)) RotateSceneBackups(scene);
  } else if (mode == kSaveBatchQueued || mode == kSaveBatchResult) {
    if (scene->fileName.IsEmpty()) return 0;
  } else {
    Str chosen;
    if (!AskFileName(scene, mode, &chosen)) return 0;
    scene->fileName = chosen;
  }

  // A batch job writes the program's own names, which no other writer has.
  const bool batchName = mode == kSaveBatchResult || mode == kSaveBatchQueued;
  Str backupFailure;
  for (int round = 0;; round++) {
    if (!batchName && !ClearToWrite(scene, &mode)) return 0;
    // A batch job's file is the program's copy of the scene, not the user's.
    backupFailure.Set("");
    if (PrefInt(kPrefSaveBackup) && !batchName && !scene->batchJob) MakeBackup(scene->fileName.Text(), &backupFailure);
    // The file the user was heard about, as the backup's second name left
    // it: a write that fails leaves it the one the next save knows.
    if (!batchName) NoteSceneFileSeen(scene, scene->fileName.Text(), SeeFile(scene->fileName.Text()));

    scene->Begin(QM_BEGIN_TAG);
    scene->StampSceneDate(false);
    if (mode != kSaveBatchResult) {
      Stamp(scene);
      if (gHook.saveAllWindowState) gHook.saveAllWindowState(scene);
      if (DeDupeMeshes(scene) < 0) {
        scene->Cancel();
        return 0;
      }
    }
    if (TheWFPStore) {
      Str error;
      TheWFPStore->SaveSource(kSceneSource, &error);
    }
    int tried = 0;
    // The file as it was once the user was heard and its backup made: a
    // save that lands from elsewhere during the write is not written over.
    std::optional<ReplaceOnlyAsSeen> guard;
    if (!batchName) guard.emplace(scene->fileName.Text());
    const int ok = WriteAttempts(scene, &tried);
    const bool unconfirmed = !ok && SaveUnconfirmed(errno);
    scene->Cancel();
    if (!ok && guard && guard->Changed() && round + 1 < kWriteOverRounds) continue;
    // A save the disk did not confirm still left this scene's new contents
    // there: the next save is their own writer's, not another's.
    if (guard && (ok || unconfirmed)) {
      const char* written = scene->fileName.Text();
      NoteSceneFileSeen(scene, written, guard->Written().taken ? guard->Written() : SeeFile(written));
    }
    if (!ok) {
      if (!scene->batchJob) ShowWriteFailure(scene, tried, unconfirmed);
      return 0;
    }
    break;
  }
  if (!backupFailure.IsEmpty()) SayBackupFailure(scene, backupFailure);
  if (mode == kSaveNormal || mode == kSaveAs) scene->unsavedChanges = 0;
  if (scene->pruneVersionsDue) {
    scene->pruneVersionsDue = 0;
    if (PrefInt(kPrefLimitEna)) PruneSceneVersions(scene->fileName.Text(), PrefInt(kPrefLimitCnt));
  }
  return 1;
}

int SaveSceneTreeTo(QilI* scene, const char* path) {
  FileSeen seen;
  if (path && SceneFileSeen(scene, path, &seen) && !StillAsSeen(path, seen)) {
    Str msg;
    msg.Printf("Not saved to %s: it was changed on the disk since this scene was opened or saved there.",
               ShownName(path).c_str());
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, msg.Text());
    return 0;
  }
  std::optional<ReplaceOnlyAsSeen> guard;
  if (path && *path) guard.emplace(path);
  const int ok = Scene::WriteFile(scene, path, 0);
  if (ok && guard) NoteSceneFileSeen(scene, path, guard->Written().taken ? guard->Written() : SeeFile(path));
  return ok;
}

int AskSaveScene(QilI* scene) {
  if (scene->unsavedChanges == 0) return 1;
  const bool silent = PrefInt(kPrefAutosaveEnable) == 1 && PrefInt(kPrefAutosaveMinutes) > 0 &&
                      !scene->fileName.IsEmpty();
  if (!silent) {
    const int answer =
        MessageBox(scene->mainWindow, "Scene changed, save file?", "Quillmere", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return 0;
    // No lets the step that asked give the changes up; they count until it
    // replaces the scene, so a step that ends otherwise (its chooser
    // cancelled) leaves the scene as unsaved as before.
    if (answer == IDNO) return 1;
    if (answer != IDYES) return 1;
  }
  return SaveSceneFile(scene, kSaveNormal) ? 1 : 0;
}
