// CaliMapCache: the one cache of calibration maps read from files (lens
// files and image maps), each entry holding one reference, kept in strcmp
// order of the map names. Preset maps are named by the preset's title, maps
// asked for by path by their path. The cache also holds the shared null map
// the factory hands out for lenses without distortion.
//
// Threads: one recursive mutex guards the list in every operation, held
// while files are read; fetch workers call Get while the main thread
// refreshes. The program's cache is made once at start-up and never
// destroyed; tests make their own.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/fileutil.h"
#include "core/base/str.h"
#include "core/base/tab.h"

class CaliMap;
struct FetchServicesHook;
struct stat;

class CaliMapCache {
 public:
  // Empty list and the null map; publishes itself as TheCaliMapCache and
  // refreshes from the lens preset list.
  CaliMapCache();
  // Releases every entry and the null map; TheCaliMapCache is cleared
  // when it is this cache.
  ~CaliMapCache();
  CaliMapCache(const CaliMapCache&) = delete;
  CaliMapCache& operator=(const CaliMapCache&) = delete;

  // Rebuilds the list from the lens presets: a preset whose cached map's
  // stamp equals its file's time keeps that map, every other is read anew
  // and named by its title; presets that cannot be read are left out, and
  // maps added by path are dropped.
  void Refresh();
  // The map of that name with one reference for the caller, read as a path
  // and cached under it when missing; null for an empty name or a file
  // that cannot be read.
  CaliMap* Get(const Str& name);
  // Entry i's name; empty outside [0, Count()).
  void GetName(int i, Str& out);
  int Count();
  // Reads the file and caches it under its path, replacing an entry of that
  // name; the entry's index, -1 when the file cannot be read.
  int Add(const char* path);
  // Reads entry i again from its path (a map named by its path keeps that
  // name, another takes its file's); the entry is removed when the file
  // can no longer be read. The entry's new index, -1 when removed or i is
  // outside the list.
  int Reload(int i);
  // Sets the stamp of every entry of that name to 0, so the next Refresh
  // reads it again; true when any matched.
  bool Invalidate(const Str& name);
  // The path of the last entry of that name; false when none.
  bool PathOf(const Str& name, Str* path);
  // No reference for the caller (the factory's rule).
  CaliMap* NullMap() const { return nullMap; }

 private:
  // The first entry whose name is not below `name` (strcmp).
  int LowerBound(const char* name) const;
  void SortByName();

  std::recursive_mutex lock;
  Tab<CaliMap*> maps;
  CaliMap* nullMap;
};

extern CaliMapCache* TheCaliMapCache;

// A lens file (extension ".lni", case-sensitive) or an image map read into a
// new map without references, named by the path (a lens file by its
// title), its stamp the file's time; null when the file cannot be used.
CaliMap* LoadCaliMap(const char* path);
// The file's stat when it is a regular file that opens for reading; false
// when it does not (what is skipped is said, as OpenRegularFd says it).
bool StatReadableFile(const char* path, struct stat* st);
// The lens entries of the frame services, over TheCaliMapCache.
void FillLensMapServices(FetchServicesHook* hook);
