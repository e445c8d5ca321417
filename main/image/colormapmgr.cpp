// ColorMapMgr: see the header.
#include "image/colormapmgr.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "image/colormap.h"
#include "image/fetchspec.h"
#include "platform/message.h"

std::vector<ColorMapFile> ColorMapFileList;
ColorMapMgr* TheColorMapMgr = nullptr;

namespace {

bool NameBelow(const ColorMap* a, const ColorMap* b) { return std::strcmp(a->name.Text(), b->name.Text()) < 0; }

// Named as its read will name it: by the title its header gives, else by
// its file name.
ColorMap* MakePlaceholder(const Str& path, const Str& title) {
  auto* map = new ColorMap;
  map->path = path;
  map->title = title;
  if (title.IsEmpty())
    path.SplitPath(nullptr, nullptr, &map->name, nullptr);
  else
    map->name = title;
  map->refCount = 1;
  return map;
}

// A found file as the scan left it.
struct FoundFile {
  const Str* path;
  uint64_t stamp;
  Str title;
};

}  // namespace

void ColorMapMgr::Create() {
  TheColorMapMgr = new ColorMapMgr;
  TheColorMapMgr->Refresh();
}

ColorMapMgr::~ColorMapMgr() {
  for (ColorMap* m : maps) ColorMap::Release(m);
  if (TheColorMapMgr == this) TheColorMapMgr = nullptr;
}

int ColorMapMgr::Search(const char* name, int* insertAt) const {
  int lo = -1, hi = static_cast<int>(maps.size());
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const int order = std::strcmp(name, maps[mid]->name.Text());
    if (order == 0) return mid;
    if (order < 0)
      hi = mid;
    else
      lo = mid;
  }
  if (insertAt) *insertAt = hi;
  return -1;
}

void ColorMapMgr::SortByName() { std::stable_sort(maps.begin(), maps.end(), NameBelow); }

ColorMap* ColorMapMgr::ReadMapOf(const Str& path) const {
  for (ColorMap* m : maps)
    if (m->modTime != 0 && m->path == path.Text() && !(m->name == m->path.Text())) return m;
  return nullptr;
}

void ColorMapMgr::Refresh() {
  ShowPendingReports();
  // The headers are read before the lock: workers looking maps up are not
  // held up by the files.
  std::vector<FoundFile> found;
  for (const ColorMapFile& file : ColorMapFileList) {
    struct stat st;
    Str title;
    if (file.path.IsEmpty() || !ColorMap::ReadHeader(file.path, &st, &title)) continue;
    found.push_back({&file.path, FileStampOf(st), title});
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  std::vector<ColorMap*> fresh;
  for (const FoundFile& file : found) {
    ColorMap* known = ReadMapOf(*file.path);
    if (known && known->modTime == file.stamp) {
      known->AddRef();
      fresh.push_back(known);
    } else {
      fresh.push_back(MakePlaceholder(*file.path, file.title));
    }
  }
  std::stable_sort(fresh.begin(), fresh.end(), NameBelow);
  for (ColorMap* m : maps) ColorMap::Release(m);
  maps.swap(fresh);
}

ColorMap* ColorMapMgr::Find(const Str& name) {
  if (name.IsEmpty()) return nullptr;
  ShowPendingReports();
  ColorMap* placeholder = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    int at = Search(name, nullptr);
    // A shot may name a titled map by its file name (one saved when lists
    // named maps by their files).
    if (at < 0) at = SearchFileName(name);
    if (at >= 0 && maps[at]->modTime != 0) {
      maps[at]->AddRef();
      return maps[at];
    }
    if (at >= 0) {
      placeholder = maps[at];
      placeholder->AddRef();  // ours while the lock is let go
    }
  }
  return Read(placeholder, placeholder ? placeholder->path : name);
}

int ColorMapMgr::SearchFileName(const char* name) const {
  for (size_t i = 0; i < maps.size(); ++i) {
    Str fileName;
    maps[i]->path.SplitPath(nullptr, nullptr, &fileName, nullptr);
    if (fileName == name) return static_cast<int>(i);
  }
  return -1;
}

ColorMap* ColorMapMgr::Read(ColorMap* placeholder, Str path) {
  uint64_t stamp = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    struct stat st;
    if (StatRegularFile(path, &st)) stamp = FileStampOf(st);
    auto bad = failed.find(path.Text());
    if (bad != failed.end() && bad->second == stamp) stamp = 0;  // read and failed before: unchanged since
  }
  // The file is read without the lock: a worker must not hold up the list
  // (or the main thread) while it reads.
  Str message;
  ColorMap* loaded = stamp ? ColorMap::LoadFile(path, placeholder == nullptr, &message) : nullptr;
  std::unique_lock<std::recursive_mutex> hold(lock);
  const auto held = placeholder ? std::find(maps.begin(), maps.end(), placeholder) : maps.end();
  if (!loaded) {
    if (held != maps.end()) {
      maps.erase(held);
      ColorMap::Release(placeholder);
    }
    if (!message.IsEmpty()) {
      // Two threads may have read the same broken file at once: one report.
      auto known = failed.find(path.Text());
      if (known != failed.end() && known->second == stamp)
        message.Empty();
      else
        failed[path.Text()] = stamp;
    }
    hold.unlock();
    if (placeholder) ColorMap::Release(placeholder);
    ReportFailure(message);
    return nullptr;
  }
  loaded->refCount = 2;  // the list's and the caller's
  // The entry to replace: the placeholder read, else one of its file that a
  // refresh made meanwhile.
  auto stale = held;
  if (placeholder && stale == maps.end())
    stale = std::find_if(maps.begin(), maps.end(), [&](const ColorMap* m) {
      return m->modTime == 0 && m->path == path.Text();
    });
  if (stale != maps.end()) {
    // The file's title renames the entry: it moves to where that name
    // sorts, or lookups by name would miss it and its neighbours.
    ColorMap* old = *stale;
    maps.erase(stale);
    ColorMap::Release(old);
    int insertAt = 0;
    Search(loaded->name, &insertAt);
    maps.insert(maps.begin() + insertAt, loaded);
  } else {
    int insertAt = 0;
    const int at = Search(loaded->name, &insertAt);
    if (at >= 0 && maps[at]->modTime != 0) {
      // Another thread read it meanwhile: hand out that one.
      ColorMap* other = maps[at];
      other->AddRef();
      delete loaded;
      loaded = other;
    } else if (at >= 0) {
      ColorMap::Release(maps[at]);
      maps[at] = loaded;
    } else {
      maps.insert(maps.begin() + insertAt, loaded);
    }
  }
  hold.unlock();
  if (placeholder) ColorMap::Release(placeholder);
  return loaded;
}

int ColorMapMgr::AddFile(const char* path) {
  Str message;
  ColorMap* loaded = ColorMap::LoadFile(path, true, &message);
  if (!loaded) {
    ReportFailure(message);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  loaded->refCount = 1;
  int insertAt = 0;
  const int at = Search(loaded->name, &insertAt);
  if (at >= 0) {
    ColorMap::Release(maps[at]);
    maps[at] = loaded;
    return at;
  }
  maps.insert(maps.begin() + insertAt, loaded);
  return insertAt;
}

int ColorMapMgr::Reload(int index) {
  Str message;
  int result = -1;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (index < 0 || index >= static_cast<int>(maps.size())) return -1;
    ColorMap* old = maps[index];
    ColorMap* loaded = ColorMap::LoadFile(old->path, old->name == old->path.Text(), &message);
    if (loaded) {
      loaded->refCount = 1;
      maps[index] = loaded;
    } else {
      maps.erase(maps.begin() + index);
    }
    ColorMap::Release(old);
    SortByName();
    if (loaded) {
      for (int i = static_cast<int>(maps.size()) - 1; i >= 0; --i)
        if (maps[i]->name == loaded->name.Text()) {
          result = i;
          break;
        }
    }
  }
  ReportFailure(message);
  return result;
}

void ColorMapMgr::GetName(int index, Str& out) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (index < 0 || index >= static_cast<int>(maps.size()))
    out.Empty();
  else
    out = maps[index]->name;
}

void ColorMapMgr::GetDisplayName(int index, Str& out) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (index < 0 || index >= static_cast<int>(maps.size()))
    out.Empty();
  else
    out = maps[index]->title.IsEmpty() ? maps[index]->name : maps[index]->title;
}

int ColorMapMgr::Count() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return static_cast<int>(maps.size());
}

void ColorMapMgr::ReportFailure(const Str& message) {
  if (message.IsEmpty()) return;
  if (IsMainThread()) {
    ShowColorMapError(message);
    return;
  }
  // A modal box on a worker would wait for a main thread that may be
  // waiting for this very frame.
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, message);
  std::lock_guard<std::recursive_mutex> hold(lock);
  pending.push_back(message);
}

void ColorMapMgr::ShowPendingReports() {
  if (!IsMainThread()) return;
  std::vector<Str> due;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (pending.empty()) return;
    due.swap(pending);
  }
  for (const Str& text : due) ShowColorMapError(text);
}

void FillColorMapServices(FetchServicesHook* hook) {
  hook->colorMapGet = [](const char* name) -> ColorMap* {
    return TheColorMapMgr ? TheColorMapMgr->Find(Str(name)) : nullptr;
  };
  hook->colorMapAddRef = [](ColorMap* map) { map->AddRef(); };
  hook->colorMapRelease = [](ColorMap* map) { ColorMap::Release(map); };
}
