// File queries and whole-file reads. None waits on what it is given: a FIFO
// is opened without waiting for a writer, and only regular files are read.
#pragma once

#include <cstdint>
#include <cstdio>

struct stat;

int64_t GetFileSize(const char* path);  // 0 when it cannot be opened
// 100-ns units since 1601 with the 32-bit halves exchanged; 0 and result 0
// when the file cannot be opened.
int GetFileModTime(const char* path, uint64_t* out);
int FileExists(const char* path);
// A file's modification time as 100-ns ticks since 1 January 1601.
uint64_t FileStampOf(const struct stat& st);
// The stat of a regular file that opens for reading; false for anything
// else. The open never waits (a FIFO or a device is refused, not read).
bool StatRegularFile(const char* path, struct stat* st);
// A regular file opened for reading ("rb"), without waiting at the open;
// null for anything else (a FIFO, a device, a folder) or a failed open.
FILE* OpenRegularFile(const char* path);
char* ReadFileText(const char* path);   // malloc'ed, terminated; null on failure or empty
char* ReadFileBytes(const char* path, int64_t* size = nullptr);  // malloc'ed, no terminator
#include <string>
// Opens a diagnostic dump for writing as a new file of ours alone (mode
// 0600), made with O_EXCL so that nothing already there is ever written
// through: an older dump that is ours (a plain file with no other name) is
// removed first; anything else (a link, another user's file, a FIFO, a
// second name of some file) is left alone and gives null.
FILE* OpenPrivateDumpFile(const char* path);
// Where the dump `name` goes: the logs folder, a folder of the user's own;
// the system's temporary folder only while no logs folder is known.
std::string DumpFilePath(const char* name);
