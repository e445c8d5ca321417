// ColorMapMgr: the one list of known colour maps, sorted by name (strcmp
// order; names may repeat), each entry holding one reference. Files found
// by the script-folder scan enter as placeholders (time 0) named by the
// title their header gives, else by their file names, and their tables are
// read on their first Find; maps asked for by path join the list under
// their path.
//
// Threads: one recursive mutex guards the list. Find runs on fetch workers
// as well as the main thread, so it reads files with the mutex let go, and
// a worker never shows a message box: a map that fails to read is reported
// once, on the main thread (at its next call here), and the failure is
// remembered by path and file time so the file is not read again until it
// changes. Everything else runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/str.h"

class ColorMap;
struct FetchServicesHook;

// A colour-map file the script-folder scan found.
struct ColorMapFile {
  Str name;      // the file name without folder and extension
  Str path;
  Str menuPath;  // the sub-folder, as a menu path
  int kind = 0;  // the scan kind that found it
};
// The files of the last scan, in scan order; the scan empties and refills it.
extern std::vector<ColorMapFile> ColorMapFileList;

class ColorMapMgr {
 public:
  // Makes TheColorMapMgr (empty) and refreshes it; once at start-up.
  static void Create();

  ColorMapMgr() = default;
  ~ColorMapMgr();
  ColorMapMgr(const ColorMapMgr&) = delete;
  ColorMapMgr& operator=(const ColorMapMgr&) = delete;

  // Rebuilds the list from ColorMapFileList: a listed map whose file time is
  // unchanged stays as it is, every other found file becomes a placeholder
  // (its header read for its title); maps opened by path leave the list.
  void Refresh();
  // The map of that name with one reference for the caller (give it back
  // with ColorMap::Release), reading a placeholder when needed; null for an
  // empty name or a file that does not load. A read map is named by its
  // file's title when it has one (the entry moves to where that sorts, for
  // a title after the table). A name no entry has may be the file name of a
  // titled map; last it is read as a path. No other file is read.
  ColorMap* Find(const Str& name);
  // Reads the file, named by its path, into the list (replacing an entry of
  // that name); its index, -1 when it does not load. No reference for the
  // caller.
  int AddFile(const char* path);
  // Reads entry index again (named by its path when it was); the entry's new
  // index, or -1 when the index is outside the list or the file no longer
  // loads (the entry is then removed).
  int Reload(int index);
  // The name of entry index; empty outside the list.
  void GetName(int index, Str& out);
  // What lists show for entry index: the file's title, else the name.
  void GetDisplayName(int index, Str& out);
  int Count();

  // Shows the reports that workers left for the main thread; does nothing
  // off the main thread.
  void ShowPendingReports();

 private:
  // The position of an entry named `name` (any of equal ones), else -1 with
  // *insertAt where it would go.
  int Search(const char* name, int* insertAt) const;
  // The first entry whose file name (without folder and extension) is
  // `name`, else -1.
  int SearchFileName(const char* name) const;
  // The read map of that found file, else null (maps opened by path are
  // not the file's).
  ColorMap* ReadMapOf(const Str& path) const;
  // Reads the placeholder (the caller's reference to it is given back), or
  // with none the path, into the list; the map with one reference for the
  // caller, or null.
  ColorMap* Read(ColorMap* placeholder, Str path);
  void SortByName();
  void ReportFailure(const Str& message);

  std::recursive_mutex lock;
  std::vector<ColorMap*> maps;
  // path -> file time of a file whose read failed
  std::map<std::string, uint64_t> failed;
  std::vector<Str> pending;  // reports left by workers
};

extern ColorMapMgr* TheColorMapMgr;

// The colour-map entries of the frame services, over TheColorMapMgr.
void FillColorMapServices(FetchServicesHook* hook);
