/*
 * Opens files with flags taken from a constant, a variable, a macro or the caller, and returns the
 * descriptor, or -1 on failure.
 */
#include <fcntl.h>
#include <unistd.h>

// Write-opens whose flags are not spelt in the call.
constexpr int kSaveFlags = O_WRONLY | O_CREAT | O_TRUNC;
#define APPEND_FLAGS (O_WRONLY | O_APPEND)
#define OPEN_OVER(path) open(path, O_RDWR | O_TRUNC, 0644)

int SaveNamed(const char* path) { return open(path, kSaveFlags, 0644); }

int SaveVariable(const char* path) {
  int flags = O_RDWR;
  flags |= O_CREAT;
  return open(path, flags, 0600);
}

int SaveMacro(const char* path) { return open(path, APPEND_FLAGS); }

int OpenAsTold(const char* path, int how) { return open(path, how); }

int SaveAfterRemoval(const char* path) {
  // O_EXCL makes open fail if the path exists, so the old name has to go first.
  unlink(path);
  return open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
}
