// Directory enumeration with the Win32 wildcard patterns the program uses.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/kernel_pvt.h"

namespace {

constexpr size_t kMaxFolderLen = 1022;
constexpr size_t kMaxEntryPathLen = 8188;  // folder plus name, exclusive

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameIgnoringCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int LastIndexOf(const char* s, int len, char c) {
  for (int i = len - 1; i >= 0; i--)
    if (s[i] == c) return i;
  return -1;
}

bool EntryMatches(const char* name, const char* pattern) {
  if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) return true;
  int nameLen = static_cast<int>(std::strlen(name));
  int patternLen = static_cast<int>(std::strlen(pattern));
  int nameDot = LastIndexOf(name, nameLen, '.');
  int patternDot = LastIndexOf(pattern, patternLen, '.');
  int patternBaseLen = patternDot < 0 ? patternLen : patternDot;
  bool anyExtension = patternDot < 0 || std::strcmp(pattern + patternDot + 1, "*") == 0;
  if (!anyExtension) {
    if (nameDot < 0) return false;
    if (!MatchWildcard(name + nameDot + 1, nameLen - nameDot - 1, pattern + patternDot + 1,
                       patternLen - patternDot - 1))
      return false;
  }
  int nameBaseLen = nameDot < 0 ? nameLen : nameDot;
  return MatchWildcard(name, nameBaseLen, pattern, patternBaseLen);
}

void FillFindData(const struct stat& st, const char* name, WIN32_FIND_DATA* data) {
  auto fileTime = [](const timespec& t) {
    uint64_t v = FileTimeFromPosix(t.tv_sec, t.tv_nsec);
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
  };
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  data->ftCreationTime = fileTime(st.st_ctim);
  data->ftLastAccessTime = fileTime(st.st_atim);
  data->ftLastWriteTime = fileTime(st.st_mtim);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  std::strcpy(data->cFileName, name);
}

// The entry's type when the folder's listing tells it, so that a search
// for names need not read the entry's status: -1 for a link or an unknown
// type, which only the status of what it names can settle.
int FolderFromListing(const dirent* entry) {
  switch (entry->d_type) {
    case DT_DIR:
      return 1;
    case DT_LNK:
    case DT_UNKNOWN:
      return -1;
    default:
      return 0;
  }
}

HANDLE OpenSearch(const char* patternPath, bool namesOnly, WIN32_FIND_DATA* data) {
  if (!patternPath || !data) return INVALID_HANDLE_VALUE;
  const char* slash = std::strrchr(patternPath, '/');
  if (!slash) return INVALID_HANDLE_VALUE;
  size_t folderLen = static_cast<size_t>(slash - patternPath);
  if (folderLen > kMaxFolderLen) return INVALID_HANDLE_VALUE;
  std::string folder = folderLen == 0 ? std::string("/") : std::string(patternPath, folderLen);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  auto* find = new MacFindFile(dir, strdup(folder.c_str()), strdup(slash + 1));
  // In a folder that can be read but not searched no entry's status can be
  // read, and the full search skips them all: so does this one.
  find->namesOnly = namesOnly && faccessat(AT_FDCWD, find->folder, X_OK, AT_EACCESS) == 0;
  HANDLE h = MakeHandle(find);
  if (!FindNextFile(h, data)) {
    FindClose(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

int MacFindFile::Close() {
  if (dir) closedir(dir);
  std::free(folder);
  std::free(pattern);
  dir = nullptr;
  folder = pattern = nullptr;
  return 1;
}

bool MatchWildcard(const char* name, int nameLen, const char* pattern, int patternLen) {
  int star = LastIndexOf(pattern, patternLen, '*');
  if (star < 0) return nameLen == patternLen && SameIgnoringCase(name, pattern, nameLen);
  int tailLen = patternLen - star - 1;
  if (nameLen < patternLen - 1) return false;
  return SameIgnoringCase(name, pattern, star) &&
         SameIgnoringCase(name + nameLen - tailLen, pattern + star + 1, tailLen);
}

HANDLE FindFirstFile(const char* patternPath, WIN32_FIND_DATA* data) {
  return OpenSearch(patternPath, false, data);
}

HANDLE FindFirstFileNames(const char* patternPath, WIN32_FIND_DATA* data) {
  return OpenSearch(patternPath, true, data);
}

BOOL FindNextFile(HANDLE h, WIN32_FIND_DATA* data) {
  if (!data) return FALSE;
  std::memset(data, 0, sizeof *data);
  MacObject* obj = HandleObject(h);
  if (!obj || obj->GetKind() != kKindFindFile) return FALSE;
  MacFindFile* find = static_cast<MacFindFile*>(obj);
  if (!find->dir || !find->folder || !find->pattern) return FALSE;
  size_t folderLen = std::strlen(find->folder);
  while (dirent* entry = readdir(find->dir)) {
    const char* name = entry->d_name;
    size_t nameLen = std::strlen(name);
    if (!EntryMatches(name, find->pattern)) continue;
    if (folderLen + nameLen >= kMaxEntryPathLen) continue;
    // A name the find data cannot hold whole would be cut or overrun it.
    if (nameLen >= sizeof data->cFileName) continue;
    int folder = find->namesOnly ? FolderFromListing(entry) : -1;
    if (folder < 0) {
      // Relative to the open folder: no walk of the folder's path per entry.
      struct stat st;
      if (fstatat(dirfd(find->dir), name, &st, 0) != 0) continue;
      if (!find->namesOnly) {
        FillFindData(st, name, data);
        return TRUE;
      }
      folder = S_ISDIR(st.st_mode) ? 1 : 0;
    }
    data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    std::memcpy(data->cFileName, name, nameLen + 1);
    return TRUE;
  }
  return FALSE;
}

BOOL FindClose(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return FALSE;
  ReleaseHandle(h);
  return TRUE;
}
