#include "panels/recenttest.h"

#include <sys/stat.h>

#include "core/base/fileutil.h"
#include "core/base/str.h"
#include "core/base/threadstart.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

// Each round hands back the previous result and takes the next name, so
// the lock is never held during a test and every result is stored before
// the thread ends.
void TesterLoop(RecentFileTesters* t) {
  int tested = -1, result = 1;
  for (;;) {
    std::string name;
    int index;
    {
      std::lock_guard<std::recursive_mutex> hold(t->lock);
      if (tested >= 0) t->status[tested] = result;
      index = t->next++;
      if (index < static_cast<int>(t->names.size())) name = t->names[index];
    }
    if (index >= static_cast<int>(t->names.size())) break;
    result = RecentFileExists(name.c_str());
    tested = index;
  }
  ReleaseRecentFileTesters(t);
}

}  // namespace

int RecentFileExists(const char* path) {
  struct stat st {};
  return path && *path && StatRegularFile(path, &st) && st.st_size > 0 ? 1 : 0;
}

RecentFileTesters* StartRecentFileTesters(const std::vector<std::string>& names) {
  auto* t = new RecentFileTesters;
  t->names = names;
  t->status.assign(names.size(), 1);
  // A tester refused gives back its reference; with none, every name stays
  // present (its status starts at 1), as when its test has not answered.
  for (int i = 0; i < kRecentFileTesterThreads; ++i)
    if (!StartThread("testing the recent files", [t] { TesterLoop(t); })) ReleaseRecentFileTesters(t);
  return t;
}

RecentFileTesters* StartRecentSceneFileTesters() {
  std::vector<std::string> names;
  const int count = PrefInt(kPrefMRUFileCount);
  for (int i = 0; i < count; ++i) {
    Str entry;
    GetMRUSceneFile(i, &entry);
    if (entry.IsEmpty()) break;
    names.emplace_back(entry.Text());
  }
  return StartRecentFileTesters(names);
}

int RecentFilePresent(RecentFileTesters* t, int i) {
  std::lock_guard<std::recursive_mutex> hold(t->lock);
  return i >= 0 && i < static_cast<int>(t->status.size()) ? t->status[i] : 0;
}

void ReleaseRecentFileTesters(RecentFileTesters* t) {
  bool last;
  {
    std::lock_guard<std::recursive_mutex> hold(t->lock);
    last = --t->references == 0;
  }
  if (last) delete t;
}
