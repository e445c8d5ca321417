#include <fcntl.h>
#include <cstdio>
#include <cstdlib>

// Reads, new files only, and the replacing path's own stream: all pass.
FILE* OpenReplacing(const char* path, int newMode = -1);
bool Sound(const char* path) {
  FILE* in = std::fopen(path, "rb");
  const int fresh = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  FILE* made = std::fopen(path, "wx");
  FILE* out = OpenReplacing(path);
  const char* text = "fopen(path, \"w\")";
  return in && fresh >= 0 && made && out && text;
}

// Flags held in names that only read, and a new file that removes nothing.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
int ReadNamed(const char* path) {
  int flags = kReadFlags;
  flags |= O_NONBLOCK;
  return open(path, flags) + open(path, kReadFlags, 0) +
         open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
}
