/*
 * Adapts the platform's find calls to the three-function table the file procedures use: First
 * opens a search, Next advances its handle and Close releases it.
 */
#include "assistant/shell/foldersearch_platform.h"

#include <cstring>

#include "assistant/procs/foldersearch.h"
#include "platform/kernel.h"

namespace {

void Copy(const WIN32_FIND_DATA& data, FolderEntry* entry) {
  entry->attributes = data.dwFileAttributes;
  // Copies the entry's full name size, so cFileName must be at least that large.
  std::memcpy(entry->name, data.cFileName, sizeof entry->name);
}

void* First(const char* search, FolderEntry* entry) {
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFileNames(search, &data);
  // The platform's failure value is not null, so it is translated here.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  Copy(data, entry);
  return h;
}

bool Next(void* handle, FolderEntry* entry) {
  WIN32_FIND_DATA data;
  if (!FindNextFile(static_cast<HANDLE>(handle), &data)) return false;
  Copy(data, entry);
  return true;
}

void Close(void* handle) { FindClose(static_cast<HANDLE>(handle)); }

const FolderSearch kPlatformSearch = {First, Next, Close};

}  // namespace

void InstallPlatformFolderSearch() { InstallFolderSearch(&kPlatformSearch); }
