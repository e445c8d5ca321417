#include "scene/scenekeep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "scene/qili.h"

void ShutdownSaveName(const char* path, Str* out) {
  Str drive, folder, name, ext;
  Str(path).SplitPath(&drive, &folder, &name, &ext);
  name.Append("SystemShutDown");
  out->MakePathStrs(&drive, &folder, &name, &ext);
}

void UserFolderFile(Str* out, const char* name, const char* ext) {
  out->MakePath(nullptr, UserFolder ? UserFolder : "", name, ext);
}

mode_t KeptCopyMode(QilI* scene) {
  struct stat st;
  for (const Str* source : {&scene->fileName, &scene->firstShotFile})
    if (!source->IsEmpty() && stat(source->Text(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0600;
}

namespace {
// Gives the file about to be saved at `path` its mode beforehand: the save
// replaces a file keeping the mode it had, so the copy never exists with a
// wider one. True when the file was made here (an empty one, to remove if
// the save fails).
bool PrepareMode(const char* path, mode_t mode) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) chmod(path, mode);
    return false;
  }
  fchmod(fd, mode);  // past the umask
  close(fd);
  return true;
}

// Whether a file can be created or replaced at `path`, without damaging a
// file that is already there.
bool CanWriteAt(const char* path) {
  struct stat st;
  const bool existed = stat(path, &st) == 0;
  FILE* f = std::fopen(path, "abe");
  if (!f) return false;
  std::fclose(f);
  if (!existed) std::remove(path);
  return true;
}

// <name>_recovered.qmf beside the scene's file, else beside its first shot;
// empty when neither is known or the folder takes no file.
void RecoveryPathFor(QilI* scene, Str* out) {
  out->Empty();
  Str source = scene->fileName;
  if (source.IsEmpty()) source = scene->firstShotFile;
  if (source.IsEmpty()) return;
  Str drive, folder, name, ext;
  source.SplitPath(&drive, &folder, &name, &ext);
  name.Append("_recovered");
  out->MakePath(nullptr, folder.Text(), name.Text(), "qmf");
  if (!CanWriteAt(out->Text())) out->Empty();
}

void LogLine(const Str& line) {
  std::fprintf(stderr, "Quillmere: %s\n", line.Text());
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, line.Text());
}
}  // namespace

int SaveKeptCopy(QilI* scene, const char* path, mode_t mode) {
  const bool made = PrepareMode(path, mode);
  const int saved = Scene::WriteFile(scene, path, 0);
  if (!saved && made) std::remove(path);
  return saved;
}

bool WriteRecoveryNote(const Str& kept) {
  Str note;
  UserFolderFile(&note, "last_crash_file.txt", nullptr);
  Str text;
  text.Printf("%s\n", kept.Text());
  const bool ok = SaveFileReplacing(note.Text(), text.Text(), static_cast<size_t>(text.Len()), nullptr) != 0;
  if (!ok) std::remove(note.Text());
  return ok;
}

bool KeepForCrashRecovery(QilI* scene, Str* path) {
  RecoveryPathFor(scene, path);
  const mode_t mode = path->IsEmpty() ? 0600 : KeptCopyMode(scene);
  if (path->IsEmpty()) UserFolderFile(path, "crash", "qmf");
  int saved = SaveKeptCopy(scene, path->Text(), mode);
  if (!saved) {
    // The scene's own folder took the test but not the file: the user folder
    // is the last place left.
    Str fallback;
    UserFolderFile(&fallback, "crash", "qmf");
    if (fallback != path->Text()) {
      *path = fallback;
      saved = SaveKeptCopy(scene, path->Text(), 0600);
    }
  }
  if (!saved) {
    AddBreadcrumb("Crash file save failed.", 1);
    return false;
  }
  if (!WriteRecoveryNote(*path)) AddBreadcrumb("Crash note not written.", 1);
  AddBreadcrumb("Crash file saved ok.", 0);
  return true;
}

bool KeepSceneInUserFolder(QilI* scene) {
  Str drive, folder, name, ext, path, line;
  if (!scene->fileName.IsEmpty()) scene->fileName.SplitPath(&drive, &folder, &name, &ext);
  // A name the folder cannot hold with the suffix goes as an untitled one
  // rather than cut; the log and the note say where it is.
  constexpr int kNameMax = 255;
  if (name.IsEmpty() || name.Len() + static_cast<int>(sizeof "SystemShutDown.qmf") - 1 > kNameMax)
    name.Set("untitled");
  name.Append("SystemShutDown");
  UserFolderFile(&path, name.Text(), "qmf");
  if (!UserFolder || !*UserFolder || !SaveKeptCopy(scene, path.Text(), 0600)) {
    line.Printf("The changed scene could not be kept at %s: %s", path.Text(), IoErrorText());
    LogLine(line);
    return false;
  }
  line.Printf("The changed scene was kept at %s; the next start offers it.", path.Text());
  if (!WriteRecoveryNote(path)) line.Printf("The changed scene was kept at %s.", path.Text());
  LogLine(line);
  return true;
}

bool KeepSceneWithoutWindows(QilI* scene) {
  if (!scene || scene->unsavedChanges == 0) return true;
  if (!scene->fileName.IsEmpty()) {
    Str beside, line;
    ShutdownSaveName(scene->fileName.Text(), &beside);
    if (SaveKeptCopy(scene, beside.Text(), KeptCopyMode(scene))) {
      line.Printf("The changed scene was kept at %s.", beside.Text());
      LogLine(line);
      return true;
    }
    line.Printf("The changed scene could not be saved at %s: %s", beside.Text(), IoErrorText());
    LogLine(line);
  }
  return KeepSceneInUserFolder(scene);
}
