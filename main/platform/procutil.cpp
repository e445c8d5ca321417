#include "platform/procutil.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/base/globals.h"

namespace {

constexpr size_t kMaxDirLen = 259;
constexpr size_t kMaxNamePartLen = 255;

// Copies at most maxLen bytes of [begin, end) and terminates.
void CopyPart(char* out, const char* begin, const char* end, size_t maxLen) {
  if (!out) return;
  size_t n = static_cast<size_t>(end - begin);
  if (n > maxLen) n = maxLen;
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

QilI* GetScene() { return TheSceneInterface; }

void FreeHeld(void** slot) {
  if (slot && *slot) std::free(*slot);
}

int32_t ModulePath(const char* exePath, bool cutAtBundle, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  size_t len = std::strlen(exePath);
  if (cutAtBundle) {
    // ".app" inside a longer element (".apprc") is no bundle.
    for (const char* p = std::strstr(exePath, ".app"); p; p = std::strstr(p + 1, ".app")) {
      if (p[4] == '/' || p[4] == '\0') {
        len = static_cast<size_t>(p + 4 - exePath);
        break;
      }
    }
  }
  if (len + 1 > static_cast<size_t>(size)) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, exePath, len);
  buffer[len] = '\0';
  return static_cast<int32_t>(len);
}

int32_t GetModuleFileName(HINSTANCE module, char* buffer, int32_t size) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  exe[n] = '\0';
  bool wholePath = module == reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1));
  return ModulePath(exe, !wholePath, buffer, size);
}

int32_t ShortHostName(const char* host, char* buffer, int32_t* size) {
  char name[256] = {};
  std::strncpy(name, host, sizeof name - 1);
  if (char* dot = std::strchr(name, '.')) *dot = '\0';
  int32_t len = static_cast<int32_t>(std::strlen(name));
  if (buffer && size && *size > 0) {
    std::strncpy(buffer, name, static_cast<size_t>(*size));
    buffer[*size - 1] = '\0';
  }
  if (size) *size = len;
  return static_cast<uint8_t>(len);
}

int32_t GetComputerName(char* buffer, int32_t* size) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return 0;
  return ShortHostName(host, buffer, size);
}

namespace {
// Appends what fits of `text` at *len, keeping `out` terminated.
void AppendCut(char* out, size_t size, size_t* len, const char* text) {
  for (; *text && *len + 1 < size; ++text) out[(*len)++] = *text;
  out[*len] = '\0';
}
}  // namespace

void _makepath(char* out, size_t size, const char*, const char* dir, const char* name,
               const char* ext) {
  if (!out || size == 0) return;
  size_t len = 0;
  out[0] = '\0';
  bool hasName = name && *name;
  if (dir && *dir) {
    AppendCut(out, size, &len, dir);
    if (hasName && len > 0) {
      if (out[len - 1] == '\\')
        out[len - 1] = '/';
      else if (out[len - 1] != '/')
        AppendCut(out, size, &len, "/");
    }
  }
  if (hasName) AppendCut(out, size, &len, name);
  if (ext && *ext) {
    if (ext[0] != '.') AppendCut(out, size, &len, ".");
    AppendCut(out, size, &len, ext);
  }
}

void _splitpath(const char* path, char* drive, char* dir, char* name, char* ext) {
  const char* p = path;
  bool hasDrive = IsAsciiLetter(p[0]) && p[1] == ':';
  CopyPart(drive, p, p + (hasDrive ? 2 : 0), 2);
  if (hasDrive) p += 2;
  const char* end = p + std::strlen(p);
  const char* nameStart = p;
  for (const char* q = p; q < end; q++)
    if (*q == '/' || *q == '\\') nameStart = q + 1;
  const char* extStart = end;
  for (const char* q = nameStart; q < end; q++)
    if (*q == '.') extStart = q;
  CopyPart(dir, p, nameStart, kMaxDirLen);
  CopyPart(name, nameStart, extStart, kMaxNamePartLen);
  CopyPart(ext, extStart, end, kMaxNamePartLen);
}
