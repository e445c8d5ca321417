/*
 * Finds a new path for a stored file name that cannot be read. RelocateMissingFile first looks
 * among the answers already given, then tries paths derived from where the scene was and is now,
 * then searches the scene's folder tree and the folder last chosen, and only then turns to the
 * preferences and the user. Answers are kept in gState, so one missing path used by many rows is
 * settled once; ClearRelocationState has to run between openings, or old answers would be applied
 * to another scene.
 */
#include "scene/relocate.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/commdlg.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "scene/scenefiles_pvt.h"
#include "scene/types/fields.h"
#include "script/text/shownname.h"

namespace {

// Texts of this length or longer are not processed; 2047 is the longest handled.
constexpr int kMaxStoredPath = 2048;

// What one opening has learned.
struct Relocation {
  // Parallel lists: newPaths[i] answers oldPaths[i], so both must always grow together.
  std::vector<std::string> oldPaths, newPaths;
  // Last path picked in the dialog; its folder is tried for later missing files.
  std::string lastChosen;
  bool paused = false;
};
Relocation gState;

// Both kinds count because the scene's own file name and its last saved name are not converted to
// forward slashes, unlike the stored path.
bool IsSep(char c) { return c == '/' || c == '\\'; }

int LastSep(const std::string& s) {
  for (int i = static_cast<int>(s.size()) - 1; i >= 0; i--)
    if (IsSep(s[i])) return i;
  return -1;
}

// Keeps the trailing separator, so a name can be appended directly. Without any separator LastSep
// gives -1, the folder is empty and NameOf returns the whole string.
std::string FolderOf(const std::string& s) { return s.substr(0, LastSep(s) + 1); }
std::string NameOf(const std::string& s) { return s.substr(LastSep(s) + 1); }

bool SamePrefixNoCase(const std::string& a, const std::string& b, size_t n) {
  return a.size() >= n && b.size() >= n && AsciiCaseCompareN(a.c_str(), b.c_str(), n) == 0;
}

// Step 5: the scene was saved as S and is now C; M sat beside S.
bool MovedProject(const std::string& s, const std::string& c, const std::string& m, std::string* out) {
  // Example: S "/a/proj/shots/s.qmf", C "/b/proj/shots/s.qmf", M "/a/proj/img/p.mov". The deepest
  // folder shared by S and M is "/a/proj/", C ends with the remaining "shots/s.qmf", so the new
  // root is "/b/proj/" and the result "/b/proj/img/p.mov". An unknown S is empty and ends here.
  if (s.size() < 2) return false;
  int k = -1;
  // Starts at 1 so that a leading root slash alone is no common folder. Later matches overwrite k,
  // which leaves the deepest one.
  for (size_t i = 1; i < s.size(); i++)
    if (IsSep(s[i]) && SamePrefixNoCase(s, m, i + 1)) k = static_cast<int>(i);
  if (k < 0) return false;
  const std::string sRest = s.substr(k + 1), mRest = m.substr(k + 1);
  // Fails when the scene was renamed or moved within its project, since C then no longer ends like
  // S. The size test keeps the subtraction below from wrapping.
  if (sRest.empty() || mRest.empty() || sRest.size() >= c.size() || !EndsWithNoCase(c.c_str(), sRest.c_str()))
    return false;
  *out = c.substr(0, c.size() - sRest.size()) + mRest;
  return true;
}

// Step 6: M runs through a folder of the scene folder's name.
bool SceneFolderName(const std::string& c, const std::string& m, std::string* out) {
  const int last = LastSep(c);
  if (last <= 0) return false;
  int before = -1;
  for (int i = last - 1; i >= 0; i--)
    if (IsSep(c[i])) {
      before = i;
      break;
    }
  if (before < 0) return false;
  // Includes the separators on both sides, so "/proj/" cannot match inside "/proj2/". With C
  // "/b/proj/s.qmf" and M "/a/proj/img/p.mov" the result is "/b" plus "/proj/img/p.mov". The
  // leftmost match in M wins.
  const std::string f = c.substr(before, last - before + 1);
  for (size_t k = 0; k + f.size() <= m.size(); k++) {
    if (!IsSep(m[k]) || AsciiCaseCompareN(m.c_str() + k, f.c_str(), f.size()) != 0) continue;
    *out = c.substr(0, before) + m.substr(k);
    return true;
  }
  return false;
}

void Answer(QilI* scene, const std::string& m, const std::string& a, int* replaced, int a0, int a1, int a2) {
  gState.oldPaths.push_back(m);
  gState.newPaths.push_back(a);
  scene->SetString(a.c_str(), a0, a1, a2);
  ++*replaced;
}

// Maps the path to itself, so the next row with the same path is left as it is without another
// question.
void GiveUp(const std::string& m, int* missing) {
  gState.oldPaths.push_back(m);
  gState.newPaths.push_back(m);
  ++*missing;
}

// Asks the user; true with the choice in *out.
bool Ask(QilI* scene, int output, const char* label, const std::string& m, std::string* out) {
  const std::string name = NameOf(m);
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  const std::string base = name.substr(0, dot == std::string::npos ? name.size() : dot);
  // "<ext> File" / "*<ext>", "All files" / "*.*", in at most 1000 bytes.
  std::string filter = ext + " File";
  // The filter is a list of NUL-terminated strings in pairs. The NULs must be pushed as
  // characters, because appending "\0" as a literal would add nothing; c_str() supplies the extra
  // NUL that ends the list.
  filter.push_back('\0');
  filter += "*" + ext;
  filter.push_back('\0');
  filter += "All files";
  filter.push_back('\0');
  filter += "*.*";
  filter.push_back('\0');
  if (filter.size() + 1 > 1000) return false;
  if (!gState.paused) {
    gState.paused = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  Str title;
  title.Printf("Find %s : %s", label, ShownName((base + ext).c_str()).c_str());
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, m.c_str());
  Str path(m.c_str());
  // On cancel lastChosen keeps its earlier value.
  if (!RunSceneFileDialog(output ? 1 : 0, scene->mainWindow, filter.c_str(), title.Text(), &path)) return false;
  gState.lastChosen = path.Text();
  *out = path.Text();
  return true;
}

bool FindInTree(const std::string& folder, const std::string& name, int depth, Str* result) {
  const std::string direct = folder + name;
  if (FileReadable(direct.c_str())) {
    *result = direct.c_str();
    return true;
  }
  // A folder at the depth limit is still checked for the file itself, but its sub-folders are not
  // listed.
  if (depth >= kMaxTreeDepth) return false;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  std::vector<std::string> subs;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    bool dir = e->d_type == DT_DIR;
    // Some file systems do not report the entry type, so it has to be asked for.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      const std::string p = folder + e->d_name;
      dir = lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // lstat: a link is no folder
    }
    if (dir) subs.push_back(e->d_name);
  }
  // Closed before descending, so the recursion holds no directory handles open, however deep it
  // goes.
  closedir(d);
  for (const std::string& s : subs)
    if (FindInTree(folder + s + "/", name, depth + 1, result)) return true;
  return false;
}

}  // namespace

bool FindFileInTree(const char* folder, const char* name, Str* result) {
  std::string f(folder ? folder : "");
  if (!f.empty() && f.back() != '/') f.push_back('/');
  return FindInTree(f, name ? name : "", 0, result);
}

void ClearRelocationState() { gState = Relocation{}; }

void RelocateMissingFile(QilI* scene, int output, int* replaced, int* missing, const char* label,
                         int table, int row, int field) {
  // An unsaved scene has no location to search from. Both cases return before the slashes are
  // converted.
  if (scene->fileName.IsEmpty() || (output && scene->batchJob)) return;
  const int a0 = table, a1 = row, a2 = field;
  if (scene->GetSafeType(a0, a1, a2) != DT_STR) return;
  Str text;
  scene->GetString(&text, a0, a1, a2);
  if (text.Len() >= kMaxStoredPath) {
    // No real path is that long: a damaged scene. Left as it is.
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, "Warning: a stored file name is too long, left unchanged.");
    ++*missing;
    return;
  }
  std::string m(text.Text());
  for (char& c : m)
    if (c == '\\') c = '/';
  // Written back even when the file exists, so the stored text has forward slashes from here on.
  scene->SetString(m.c_str(), a0, a1, a2);
  if (m.empty() || FileReadable(m.c_str())) return;

  // Compared without regard to case, and after the slash conversion, so different spellings of one
  // path share an answer.
  for (size_t i = 0; i < gState.oldPaths.size(); i++) {
    if (AsciiCaseCompare(gState.oldPaths[i].c_str(), m.c_str()) != 0) continue;
    scene->SetString(gState.newPaths[i].c_str(), a0, a1, a2);
    ++*replaced;
    return;
  }

  const std::string c(scene->fileName.Text());
  std::string saved;
  if (scene->GetSafeType(A_SCENE, ScnF::LastSavedFileName) == DT_STR) {
    Str s;
    scene->GetString(&s, A_SCENE, ScnF::LastSavedFileName);
    saved = s.Text();
  }
  std::string candidate, fallback;
  bool haveFallback = false;
  auto found = [&](const std::string& p) {
    Answer(scene, m, p, replaced, a0, a1, a2);
  };
  if (MovedProject(saved, c, m, &candidate)) {
    if (FileReadable(candidate.c_str())) return found(candidate);
    // An output file need not exist yet, so the first derived path is kept as a fallback although
    // nothing can be read there.
    if (output) fallback = candidate, haveFallback = true;
  }
  if (SceneFolderName(c, m, &candidate)) {
    if (FileReadable(candidate.c_str())) return found(candidate);
    if (output && !haveFallback) fallback = candidate, haveFallback = true;
  }
  candidate = FolderOf(c) + NameOf(m);
  if (FileReadable(candidate.c_str())) return found(candidate);
  Str inTree;
  // The tree search comes after the single-path guesses because it may have to list many folders.
  if (FindFileInTree(FolderOf(c).c_str(), NameOf(m).c_str(), &inTree)) return found(inTree.Text());
  if (!gState.lastChosen.empty()) {
    candidate = FolderOf(gState.lastChosen) + NameOf(m);
    if (FileReadable(candidate.c_str())) return found(candidate);
  }

  // Only input files get here in a batch job, as output ones returned at the top. Nobody can be
  // asked, so the path is logged and counted.
  if (scene->batchJob) {
    Str msg;
    msg.Printf("Warning: file %s not found, unavailable.", m.c_str());
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, msg.Text());
    if (TheBatchLog) TheBatchLog(scene, msg.Text());
    ++*missing;
    return;
  }
  std::string chosen;
  if (!output) {
    if (!PrefInt(kPrefAskMissingFiles)) return GiveUp(m, missing);
    if (Ask(scene, 0, label, m, &chosen)) return found(chosen);
    return GiveUp(m, missing);
  }
  // Taken without asking, ahead of the preference below.
  if (haveFallback) return found(fallback);
  // 0 empties the field, 1 places the file beside the scene, and other values ask the user.
  switch (PrefInt(kPrefAskMissingSaveFiles)) {
    case 0:
      return found("");
    case 1:
      return found(FolderOf(c) + NameOf(m));
    default:
      if (Ask(scene, 1, label, m, &chosen)) return found(chosen);
      return GiveUp(m, missing);
  }
}
