// File queries and whole-file reads.
#pragma once

#include <cstdint>

int64_t GetFileSize(const char* path);  // 0 when it cannot be opened
// 100-ns units since 1601 with the 32-bit halves exchanged; 0 and result 0
// when the file cannot be opened.
int GetFileModTime(const char* path, uint64_t* out);
int FileExists(const char* path);
char* ReadFileText(const char* path);   // malloc'ed, terminated; null on failure or empty
char* ReadFileBytes(const char* path, int64_t* size = nullptr);  // malloc'ed, no terminator
#include <cstdio>
// Opens a diagnostic dump in a folder every user can write (/tmp): the last
// component is never followed (someone else's link there could make us
// overwrite one of our files), only a plain file is written, and the new
// file is ours alone (mode 0600). Null when any of that fails.
FILE* OpenPrivateDumpFile(const char* path);
