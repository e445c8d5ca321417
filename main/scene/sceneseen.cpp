/*
 * Keeps one list of what scenes last saw on disk, shared by the whole process and guarded by
 * gLock. The scene pointer is just a key and is never dereferenced here. Noting a path drops its
 * old record and appends the new one, so list order is age order, and the first record found for a
 * scene is its oldest.
 */
#include "scene/sceneseen.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A few files a scene: its own, a copy saved beside it, the one before a
// rename. Older records drop out first.
constexpr size_t kFilesPerScene = 8;

struct Seen {
  const QilI* scene;
  std::string path;
  FileSeen seen;
};

std::mutex gLock;
std::vector<Seen>& Table() {
  static auto* table = new std::vector<Seen>;  // outlives every scene's destructor
  return *table;
}

}  // namespace

bool SceneFileSeen(const QilI* scene, const char* path, FileSeen* out) {
  if (!path || !*path) return false;
  std::lock_guard<std::mutex> hold(gLock);
  for (const Seen& s : Table())
    if (s.scene == scene && s.path == path) return *out = s.seen, true;
  return false;
}

void NoteSceneFileSeen(const QilI* scene, const char* path, const FileSeen& seen) {
  if (!path || !*path) return;
  std::lock_guard<std::mutex> hold(gLock);
  std::vector<Seen>& t = Table();
  // Erasing the same path first keeps a re-save from pushing out another file: with 8 held, own
  // counts 7.
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Seen& s) { return s.scene == scene && s.path == path; }),
          t.end());
  size_t own = 0;
  for (const Seen& s : t) own += s.scene == scene;
  if (own >= kFilesPerScene) {
    const auto oldest = std::find_if(t.begin(), t.end(), [&](const Seen& s) { return s.scene == scene; });
    t.erase(oldest);
  }
  t.push_back(Seen{scene, path, seen});
}

void ForgetSceneFilesSeen(const QilI* scene) {
  std::lock_guard<std::mutex> hold(gLock);
  std::vector<Seen>& t = Table();
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Seen& s) { return s.scene == scene; }), t.end());
}
