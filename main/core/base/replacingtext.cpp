// The replacing path's forms that speak the base runtime's strings.
#include <cerrno>

#include "core/base/replacing.h"
#include "core/base/str.h"

namespace {
constexpr char kOpenError[] = "Couldn't open output file.";
constexpr char kWriteError[] = "Error writing file contents.";
}  // namespace

void FollowLinks(const char* path, Str* out) { out->Set(FollowedPath(path).c_str()); }

int SaveFileReplacing(const char* path, const char* text, size_t length, Str* error, int newMode) {
  ReplacingFile file;
  file.SetNewFileMode(newMode);
  if (!file.Open(path)) {
    if (error) error->Set(kOpenError);
    return 0;
  }
  // A failed write skips Commit, so the destructor of `file` removes the temporary and the old
  // contents stay.
  if (!WriteAllTo(file.Fd(), text, length) || !file.Commit()) {
    // Unconfirmed means 0 is returned although the file already holds the new text; errno is read
    // here, before the destructor could change it.
    if (error) error->Set(file.Unconfirmed() ? SaveErrorText(errno) : kWriteError);
    return 0;
  }
  return 1;
}
