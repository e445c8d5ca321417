// The calibration map cache and the loader of map files.
#include "lens/calimapcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "lens/calimap.h"
#include "lens/imagemapcali.h"
#include "lens/lensfile.h"
#include "lens/lenspresets.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

// Maps are looked up by name in a list sorted with strcmp; a miss reads the file, by extension
// either as a lens file or as an image map with an optional companion image. Loaded maps arrive
// with no reference, so each path that stores one adds the list's own, and replacing or dropping
// an entry gives that one back. A map still held by a fetch therefore outlives its entry. This
// pointer is set by the latest cache constructed.
CaliMapCache* TheCaliMapCache = nullptr;

namespace {

constexpr const char* kDefaultUvMapSuffix = "Redistort";

// Must order as LowerBound compares, or its binary search would miss entries.
bool NameBelow(const CaliMap* a, const CaliMap* b) { return std::strcmp(a->name.Text(), b->name.Text()) < 0; }

// One image of an image map; false only when the image is refused (too
// small). An unreadable file leaves that image out.
bool ReadMapImage(ImageMapCali* map, int which, const char* path) {
  ReadOptions options;
  options.alphaRequest = 1;
  options.depthCode = kDepthFloat;
  ImgBuffer* image = ReadImageFile(path, &options, nullptr);
  if (!image) return true;
  // The image is deleted below whether or not the map takes it.
  const bool taken = map->SetImage(which, image);
  delete image;
  return taken;
}

// The redistort companion: the suffix preference appended to the name.
Str CompanionPath(const char* path) {
  Str suffix;
  if (TheWFPrefs) TheWFPrefs->GetString(&suffix, kPrefUvMapSuffix);
  // An empty suffix would name the undistort map itself.
  if (suffix.IsEmpty()) suffix = kDefaultUvMapSuffix;
  Str drive, folder, name, ext, out;
  Str(path).SplitPath(&drive, &folder, &name, &ext);
  name.AppendStr(suffix);
  out.MakePathStrs(&drive, &folder, &name, &ext);
  return out;
}

CaliMap* LoadImageMap(const char* path) {
  struct stat st;
  if (!StatReadableFile(path, &st)) return nullptr;
  auto* map = new ImageMapCali;
  // An empty file is not read at all; the IsValid test below then decides.
  bool accepted = st.st_size <= 0 || ReadMapImage(map, ImageMapCali::kUndistort, path);
  const Str companion = CompanionPath(path);
  struct stat cst;
  // The companion is optional: when it is missing or empty the map goes on with the undistort
  // image alone.
  if (accepted && stat(companion.Text(), &cst) == 0 && cst.st_size > 0)
    accepted = ReadMapImage(map, ImageMapCali::kRedistort, companion.Text());
  if (!accepted || !map->IsValid()) {
    // Deleted directly because no reference has been added yet.
    delete map;
    return nullptr;
  }
  map->name = path;
  map->path = path;
  map->stamp = FileStampOf(st);
  return map;
}

}  // namespace

bool StatReadableFile(const char* path, struct stat* st) {
  const int fd = OpenRegularFd(path);
  if (fd < 0) return false;
  // Asking the open descriptor ties the size and time to the very file that opened, even if the
  // path is replaced meanwhile.
  const bool ok = fstat(fd, st) == 0;
  close(fd);
  return ok;
}

CaliMap* LoadCaliMap(const char* path) {
  Str ext;
  ext.ExtensionOf(path, 1);
  if (ext == ".lni") return ReadLensFileMap(path);
  return LoadImageMap(path);
}

CaliMapCache::CaliMapCache() : nullMap(new NullLensCali) {
  // The cache's own reference keeps the count above 0 while users add and release theirs.
  nullMap->AddRef();
  TheCaliMapCache = this;
  Refresh();
}

CaliMapCache::~CaliMapCache() {
  for (int i = 0; i < maps.Count(); ++i) maps[i]->Release();
  nullMap->Release();
  if (TheCaliMapCache == this) TheCaliMapCache = nullptr;
}

// Entries before lo are below the name, those from hi on are not. With a, c, e and the name d: mid
// 1 moves lo to 2, mid 2 moves hi to 2, and 2 is the insertion place. The result can be Count(),
// so callers check the range and the name; they also hold the lock.
int CaliMapCache::LowerBound(const char* name) const {
  int lo = 0, hi = maps.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (std::strcmp(maps[mid]->name.Text(), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Stable, so presets sharing a title stay in preset order.
void CaliMapCache::SortByName() { std::stable_sort(maps.Items(), maps.Items() + maps.Count(), NameBelow); }

void CaliMapCache::Refresh() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const std::vector<LensPreset> presets = CopyLensPresets();
  Tab<CaliMap*> fresh;
  for (const LensPreset& preset : presets) {
    const int at = LowerBound(preset.title.Text());
    CaliMap* cached = at < maps.Count() && maps[at]->name == preset.title.Text() ? maps[at] : nullptr;
    struct stat st;
    if (cached && StatReadableFile(preset.path.Text(), &st) && FileStampOf(st) == cached->stamp) {
      // Added before the old list is released: a count of 1 goes to 2 and back to 1, where the
      // other order would delete the map.
      cached->AddRef();
      fresh.Add(cached);
      continue;
    }
    CaliMap* loaded = LoadCaliMap(preset.path.Text());
    if (!loaded) continue;
    loaded->name = preset.title;
    loaded->AddRef();
    fresh.Add(loaded);
  }
  for (int i = 0; i < maps.Count(); ++i) maps[i]->Release();
  // The references taken for the new list move with the pointers, so none are added here.
  maps = fresh;
  SortByName();
}

CaliMap* CaliMapCache::Get(const Str& name) {
  if (name.IsEmpty()) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(lock);
  const int at = LowerBound(name.Text());
  if (at < maps.Count() && maps[at]->name == name.Text()) {
    maps[at]->AddRef();
    return maps[at];
  }
  CaliMap* loaded = LoadCaliMap(name.Text());
  if (!loaded) return nullptr;
  // The requested name replaces a lens file's title, so the next Get of this path finds the entry.
  loaded->name = name;
  loaded->AddRef();  // the cache's
  // The index is still right because the lock has been held since the search.
  maps.InsertAt(at, loaded);
  loaded->AddRef();  // the caller's
  return loaded;
}

void CaliMapCache::GetName(int i, Str& out) {
  // Fetch workers may insert through Get meanwhile: copy under the lock.
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (i < 0 || i >= maps.Count())
    out.Empty();
  else
    out = maps[i]->name;
}

int CaliMapCache::Count() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return maps.Count();
}

int CaliMapCache::Add(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // Read before the list is touched, so a failed read leaves an existing entry in place.
  CaliMap* loaded = LoadCaliMap(path);
  if (!loaded) return -1;
  loaded->name = path;
  loaded->AddRef();
  const int at = LowerBound(path);
  if (at < maps.Count() && maps[at]->name == path) {
    maps[at]->Release();
    maps[at] = loaded;
  } else {
    maps.InsertAt(at, loaded);
  }
  return at;
}

int CaliMapCache::Reload(int i) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (i < 0 || i >= maps.Count()) return -1;
  CaliMap* old = maps[i];
  CaliMap* loaded = LoadCaliMap(old->path.Text());
  if (!loaded) {
    maps.RemoveAt(i);
    old->Release();
    return -1;
  }
  if (old->name == old->path.Text()) loaded->name = old->path;
  loaded->AddRef();
  maps[i] = loaded;
  old->Release();
  // The new name may sort elsewhere than index i, so order is restored before the search below.
  SortByName();
  const int next = LowerBound(loaded->name.Text());
  int last = next;
  while (last + 1 < maps.Count() && maps[last + 1]->name == loaded->name.Text()) ++last;
  return last;
}

bool CaliMapCache::Invalidate(const Str& name) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  bool any = false;
  for (int i = 0; i < maps.Count(); ++i) {
    if (maps[i]->name != name.Text()) continue;
    // Only the stamp changes; the map stays in the list and Get still hands it out until the
    // refresh.
    maps[i]->stamp = 0;
    any = true;
  }
  return any;
}

bool CaliMapCache::PathOf(const Str& name, Str* path) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (int i = maps.Count() - 1; i >= 0; --i) {
    if (maps[i]->name != name.Text()) continue;
    *path = maps[i]->path;
    return true;
  }
  return false;
}

void FillLensMapServices(FetchServicesHook* hook) {
  // The cache is looked up on each call, so the hook may be filled before one exists. A map
  // returned here carries the caller's reference, given back through lensMapRelease.
  hook->lensMapGet = [](const char* name) -> CaliMap* {
    return TheCaliMapCache ? TheCaliMapCache->Get(Str(name)) : nullptr;
  };
  hook->lensMapAddRef = [](CaliMap* map) { map->AddRef(); };
  hook->lensMapRelease = [](CaliMap* map) { map->Release(); };
  hook->lensMapMM = [](const CaliMap* map) { return map->mm; };
}
