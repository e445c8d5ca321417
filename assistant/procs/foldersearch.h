// Folder searches for the file procedures: the platform layer's pattern
// search, reached through a hook that the application installs at
// start-up (the procedures may not link the platform layer). Without one
// every search fails.
#pragma once

#include <cstdint>

struct FolderEntry {
  uint32_t attributes;  // 0x10: a folder
  char name[260];
};

struct FolderSearch {
  // A search of "folder/pattern": the first matching entry and a handle,
  // or null when the folder cannot be listed or nothing matches.
  void* (*first)(const char* search, FolderEntry* entry);
  // The next matching entry; false when none is left.
  bool (*next)(void* handle, FolderEntry* entry);
  void (*close)(void* handle);
};

constexpr uint32_t kFolderEntryIsFolder = 0x10;

// The table must outlive every search; null removes the hook.
void InstallFolderSearch(const FolderSearch* search);
const FolderSearch* InstalledFolderSearch();
