// File queries and whole-file reads. None waits on what it is given: a FIFO
// is opened without waiting for a writer, and only regular files are read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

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
// Quiet: for a look at a file, not a read of it.
bool StatRegularFile(const char* path, struct stat* st);

// How an open of a file went.
enum class FileOpenResult {
  kOpened,   // a regular file, open
  kAbsent,   // nothing by that name (or no name): quiet
  kSkipped,  // something else, or it could not be opened: said
};
// The one opener of every reader of the program's own folders (the user
// folder, the bundle, the scripts folders) and of the files a user names.
// The open never waits (a FIFO would wait for a writer for ever, a device
// may never end) and only a regular file is kept, as the open descriptor's
// fstat says: the name may be swapped after any look at it. What is there
// but is no regular file (a FIFO, a socket, a folder, a device) or cannot
// be opened (no permission, a symbolic link loop, a link to a file that is
// not there) is skipped and said by its path in the error log and the
// status line; an absent file is quiet.
// `flags` are open's (O_RDONLY, or O_WRONLY | O_APPEND | O_CREAT ... for a
// file of ours that is appended to or made, with `mode`). The descriptor,
// or -1; `how` (may be null) says which.
int OpenRegularFd(const char* path, FileOpenResult* how = nullptr, int flags = 0, int mode = 0);
// The same as a stream for reading ("rb"); null when none.
FILE* OpenRegularFile(const char* path, FileOpenResult* how = nullptr);
// A stream that writes the file anew ("w") or appends to it ("a"), made
// when absent, opened as above: null for anything but a regular file.
FILE* CreateRegularFile(const char* path, const char* mode = "w");
// At most `max` bytes of a regular file's start, opened as above, and
// whether it opened and read: a failed read is said (SayReadFailed) and
// gives false with *out empty. A header or a first line is read within that
// bound however long the file claims to be.
bool ReadFileStart(const char* path, size_t max, std::string* out, FileOpenResult* how = nullptr);
// malloc'ed, terminated; null on failure or empty. A failed read is said.
char* ReadFileText(const char* path);
char* ReadFileBytes(const char* path, int64_t* size = nullptr);  // malloc'ed, no terminator; as ReadFileText

// For a reader that fills what it reads into as it goes (a mesh row, a list
// of points): the whole regular file at `path` read into *bytes, opened as
// OpenRegularFile opens, and a stream over those bytes (fmemopen; the
// caller closes it and keeps *bytes alive until then). Null when the file
// does not open or a read of it fails, which is said with `then`: nothing
// of a file read half is handed on.
FILE* OpenReadWhole(const char* path, std::string* bytes, const char* then);
// The same bytes without the stream: false when the file does not open or
// a read of it fails (said with `then`, *bytes empty).
bool ReadAllOf(const char* path, std::string* bytes, const char* then);

// A read of a file failed, said the one way: "PATH could not be read
// (Input/output error)" with what the reader made of it (`then`, may be
// null: "nothing of it was imported"). A failed read is never the end of
// the file: the reader takes nothing it read before as the whole.
std::string ReadFailedText(const char* path, int error, const char* then = nullptr);
// The same in the error log and the status line.
void SayReadFailed(const char* path, int error, const char* then = nullptr);
// read(2) of a file's descriptor, again after EINTR: the bytes read, 0 at
// the end, or -1 with errno (an error is never an end).
ssize_t ReadFd(int fd, void* buf, size_t n);
// Test seam (null: the plain read): asked before each read of a stream
// that OpenRegularFile opened and of each ReadFd; answers 0 to read, or the
// errno the read fails with. While it is installed those reads take at most
// kSeamReadBytes, so a small file takes many reads and a test can fail each
// in turn, as a disk that answers EIO does.
extern int (*gReadFaultHook)();
constexpr size_t kSeamReadBytes = 16;
// Opens a diagnostic dump for writing as a new file of ours alone (mode
// 0600), made with O_EXCL so that nothing already there is ever written
// through: an older dump that is ours (a plain file with no other name) is
// removed first; anything else (a link, another user's file, a FIFO, a
// second name of some file) is left alone and gives null.
FILE* OpenPrivateDumpFile(const char* path);
// Where the dump `name` goes: the logs folder, a folder of the user's own;
// the system's temporary folder only while no logs folder is known.
std::string DumpFilePath(const char* name);
