/*
 * Compares the script files found in the system and user folders with the distribution's list and
 * hands the misplaced copies to the catalogue as suppressed paths. A check reads and sorts the
 * list, walks each folder, sorts its files the same way and merges the two sequences into one
 * class per file. The merge relies on both sides being ordered by last component. The classes then
 * select the full paths that fill the record's suppressed list and the global SuppressedScripts.
 * RunScriptTidyUp runs the check and, where there is cause, the dialog.
 */
#include "script/veriscript.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/boundedline.h"
#include "core/base/fileutil.h"
#include "platform/kernel.h"
#include "script/tamsel.h"
#include "script/tmscatalog.h"

ScriptVerification TheScriptVerification;

namespace {

// Whichever separator comes last counts, so "a/b\c" gives "c". The result points into `path` and
// is valid only as long as that string is unchanged.
const char* LastComponent(const std::string& path) {
  const char* p = path.c_str();
  const char* slash = std::strrchr(p, '/');
  const char* back = std::strrchr(p, '\\');
  if (back && (!slash || back > slash)) slash = back;
  return slash ? slash + 1 : p;
}

bool ByLastComponent(const std::string& a, const std::string& b) {
  return CompareUpper(LastComponent(a), LastComponent(b)) < 0;
}

bool ByPath(const std::string& a, const std::string& b) { return CompareUpper(a.c_str(), b.c_str()) < 0; }

// False when a read of the list fails (said, *out empty): half the list
// would judge the scripts after it misplaced.
bool ReadList(const Str& systemFolder, std::vector<std::string>* out) {
  Str path;
  path.Printf("%s/scriptlist.txt", systemFolder.Text());
  FILE* f = OpenRegularFile(path);
  // A list that cannot be opened is no failure: `out` stays empty, and Judge then finds nothing
  // misplaced.
  if (!f) return true;
  // A longer line names no script; it is skipped whole, not read as two.
  std::string line;
  for (LineRead read; (read = ReadBoundedLine(f, 2047, &line)) != LineRead::kEnd;) {
    if (read == LineRead::kError) {
      SayReadFailed(path, errno, "the installed scripts were not checked");
      std::fclose(f);
      out->clear();
      return false;
    }
    if (read == LineRead::kLine && !line.empty()) out->push_back(line);
  }
  std::fclose(f);
  return true;
}

// The merge walk of the sorted list against the sorted files. Equal names
// at the same path: the system's own file is dropped, a user's copy
// overrides (-2); at another path a misplaced copy (the entry's index).
void Judge(const std::vector<std::string>& listed, std::vector<std::string>* files, std::vector<int>* classes,
           bool user) {
  classes->clear();
  if (listed.empty()) {
    // With no list to judge by, every user file is novel and no system file is kept, so nothing
    // gets suppressed.
    if (user) classes->assign(files->size(), -1); else files->clear();
    return;
  }
  std::vector<std::string> kept;
  // `k` only moves forward and stays put after a match, so several files of one name are all
  // judged against the same entry. With a and c listed and files b and c, b moves k to c and is
  // unlisted; c then matches and its path decides.
  size_t k = 0;
  for (const std::string& file : *files) {
    int cmp = -1;
    while (k < listed.size() && (cmp = CompareUpper(LastComponent(listed[k]), LastComponent(file))) < 0) ++k;
    // The end of the list is tested first, because cmp then says nothing about this file.
    if (k >= listed.size() || cmp > 0) {
      kept.push_back(file);
      classes->push_back(-1);
    } else if (CompareUpper(listed[k].c_str(), file.c_str()) != 0) {
      kept.push_back(file);
      classes->push_back(static_cast<int>(k));
    } else if (user) {
      kept.push_back(file);
      classes->push_back(-2);
    }
  }
  *files = kept;
}

// Device and inode tell a folder apart whatever path or link led to it.
struct DirId {
  dev_t dev;
  ino_t ino;
};

void ListWalk(const char* folder, const std::string& prefix, std::vector<std::string>* out, std::vector<DirId>* walk) {
  struct stat st;
  if (stat(folder, &st) != 0 || walk->size() >= kScriptFolderDepth) return;
  // Only the folders between the start and here are on `walk`, so a link back up ends the descent,
  // while a folder reached by two separate branches is listed under both.
  for (const DirId& d : *walk)
    if (d.dev == st.st_dev && d.ino == st.st_ino) return;
  walk->push_back({st.st_dev, st.st_ino});
  Str pattern;
  pattern.Printf("%s/*", folder);
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile(pattern, &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // This also drops the "." and ".." entries, which would otherwise be walked as folders.
      if (data.cFileName[0] == '.') continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Str sub;
        sub.Printf("%s/%s", folder, data.cFileName);
        ListWalk(sub, prefix + data.cFileName + "/", out, walk);
      } else {
        out->push_back(prefix + data.cFileName);
      }
    } while (FindNextFile(h, &data));
    FindClose(h);
  }
  // Each folder leaves the chain once it is done; without this its siblings would count as deeper
  // levels.
  walk->pop_back();
}

void Collect(const Str& folder, const std::vector<std::string>& files, const std::vector<int>& classes, int cls,
             std::vector<std::string>* out) {
  for (size_t i = 0; i < files.size(); ++i) {
    // 0 stands for every misplaced file, not for entry 0 alone, and 1 for all files, not for entry
    // 1. `classes` must run parallel to `files`.
    const bool match = cls == 1 || (cls == 0 ? classes[i] >= 0 : classes[i] == cls);
    if (match) out->push_back(std::string(folder.Text()) + "/" + files[i]);
  }
}

}  // namespace

int (*ScriptTidyUpDialog)(QilI* scene, ScriptVerification* record) = nullptr;

void ScriptVerification::CollectSystemFiles(int cls, std::vector<std::string>* out) const {
  Collect(systemFolder, systemFiles, systemClasses, cls, out);
}

void ScriptVerification::CollectUserFiles(int cls, std::vector<std::string>* out) const {
  Collect(userFolder, userFiles, userClasses, cls, out);
}

void ListFolderFiles(const char* folder, const char* prefix, std::vector<std::string>* out) {
  std::vector<DirId> walk;
  ListWalk(folder, prefix ? prefix : "", out, &walk);
}

void VerifyInstalledScripts(QilI* scene, ScriptVerification* r) {
  // The reset below clears the whole record, so the two fields that belong to the caller and the
  // open dialog are carried across it.
  const int tidy = r->tidy;
  HWND dialog = r->dialog;
  *r = ScriptVerification();
  r->tidy = tidy;
  r->dialog = dialog;
  r->scene = scene;
  SystemScriptsFolder(scene, r->systemFolder);
  UserScriptFolder(&r->userFolder);
  // After a failed read the record's lists stay empty, and SuppressedScripts keeps the paths it
  // had.
  if (!ReadList(r->systemFolder, &r->listed)) return;
  // Sorting must come before the erase, since std::unique drops only neighbours. The sort is
  // stable, so of two entries with the same last component the one earlier in the list file stays.
  std::stable_sort(r->listed.begin(), r->listed.end(), ByLastComponent);
  r->listed.erase(std::unique(r->listed.begin(), r->listed.end(),
                              [](const std::string& a, const std::string& b) {
                                return CompareUpper(LastComponent(a), LastComponent(b)) == 0;
                              }),
                  r->listed.end());
  // `present` is filled after duplicates are gone, so that its indices match those of `listed`.
  for (const std::string& entry : r->listed) {
    FILE* f = OpenRegularFile((std::string(r->systemFolder.Text()) + "/" + entry).c_str());
    r->present.push_back(f ? 1 : 0);
    if (f) std::fclose(f);
  }
  ListFolderFiles(r->systemFolder, "", &r->systemFiles);
  std::stable_sort(r->systemFiles.begin(), r->systemFiles.end(), ByLastComponent);
  Judge(r->listed, &r->systemFiles, &r->systemClasses, false);
  ListFolderFiles(r->userFolder, "", &r->userFiles);
  std::stable_sort(r->userFiles.begin(), r->userFiles.end(), ByLastComponent);
  Judge(r->listed, &r->userFiles, &r->userClasses, true);
  r->CollectSystemFiles(0, &r->suppressed);
  r->CollectUserFiles(0, &r->suppressed);
  std::sort(r->suppressed.begin(), r->suppressed.end(), ByPath);

  // The entries are strdup copies owned by this table, so each is freed before Clear drops the
  // pointers.
  for (int i = 0; i < SuppressedScripts.Count(); ++i) std::free(SuppressedScripts[i]);
  SuppressedScripts.Clear();
  for (const std::string& p : r->suppressed) SuppressedScripts.Add(strdup(p.c_str()));
}

int IsScriptIgnored(const char* path) { return path && IsSuppressedScript(path) ? 1 : 0; }

int RunScriptTidyUp(QilI* scene, int tidy) {
  VerifyInstalledScripts(scene, &TheScriptVerification);
  if (tidy == 0 && TheScriptVerification.suppressed.empty()) return 0;
  TheScriptVerification.tidy = tidy;
  if (ScriptTidyUpDialog) ScriptTidyUpDialog(scene, &TheScriptVerification);
  // The count is read after the dialog has returned, so a check run again from inside it is
  // reflected in the answer.
  return static_cast<int>(TheScriptVerification.suppressed.size());
}
