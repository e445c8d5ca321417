/*
 * Opens files for writing through stdio, open, an ofstream and CreateRegularFile.
 */
#include <fcntl.h>
#include <cstdio>
#include <fstream>

bool SaveKeys(const char* path) {
  FILE* f = std::fopen(path, "w");
  // Closing flushes buffered data and can fail, so true needs both the open and the close to
  // succeed.
  return f && std::fclose(f) == 0;
}

int SaveId(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

void SaveText(const char* path) {
  std::ofstream out(path);
  // std::fopen(path, "w") in a comment is no open.
  out << "text";
}

FILE* CreateRegularFile(const char* path, const char* mode);
void SaveMap(const char* path) {
  if (FILE* f = CreateRegularFile(path, "w")) std::fclose(f);
}

int AppendTo(const char* path, int flags) {
  // O_APPEND is added whatever the caller passes, so each write lands at the current end of the
  // file.
  return ::open(path,
                flags | O_APPEND);
}
