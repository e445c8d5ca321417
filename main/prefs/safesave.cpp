/*
 * Moves or copies a file to a dated name beside it, so its contents outlive a later replacement.
 * Both entry points get the target from AsideName and fill `keptAs` just on success, so a failure
 * leaves the caller's string untouched.
 */
#include "prefs/safesave.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "core/base/fileutil.h"

namespace {
// path + ".bad-YYYYMMDD-HHMMSS", with a counter when that is taken.
void AsideName(const char* path, Str* out) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  out->Printf("%s.bad-%s", path, stamp);
  struct stat st;
  // stat failing is taken as a free name; a second file kept within the same second ends in -2, a
  // third in -3.
  for (int n = 2; stat(out->Text(), &st) == 0 && n < 1000; ++n)
    out->Printf("%s.bad-%s-%d", path, stamp, n);
}
}  // namespace

int KeepFileAside(const char* path, Str* keptAs) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  Str target;
  AsideName(path, &target);
  if (rename(path, target.Text()) != 0) return 0;
  if (keptAs) *keptAs = target;
  return 1;
}

int KeepFileCopyAside(const char* path, Str* keptAs) {
  if (!path) return 0;
  // Byte for byte: the file may hold anything.
  int64_t size = 0;
  char* bytes = ReadFileBytes(path, &size);
  struct stat st;
  // A null buffer still counts as success for an existing file of size zero, which is kept as an
  // empty copy.
  if (!bytes && (stat(path, &st) != 0 || st.st_size != 0)) return 0;
  Str target;
  AsideName(path, &target);
  int ok = SaveFileReplacing(target.Text(), bytes ? bytes : "",
                             bytes ? static_cast<size_t>(size) : 0, nullptr);
  std::free(bytes);
  if (ok && keptAs) *keptAs = target;
  return ok;
}

