// The one way the program writes over a file that may already be there:
// the new contents go to a temporary beside it, flushed to the disk and
// renamed over it only when whole, so a crash, a kill or a full disk leaves
// the old file as it was. tools/check-writes refuses any other write-open
// of a file that may exist (tools/writes.txt lists the exceptions).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class Str;

// A file being replaced: written under a temporary name beside it and renamed
// over it only when complete, so a crash or a full disk leaves the old file
// whole. A symbolic link is kept: the file it names is the one replaced. The
// new file gets the mode and owner of the file it replaces.
//
// With `refuseReadOnly`, a file the permissions keep from writing (a
// read-only file) is not replaced: Open fails with EACCES, and ReadOnly()
// says why; without it the file is replaced and keeps its mode. A link that
// leads round in a loop fails with ELOOP; a folder, FIFO, socket or device in
// the file's place is left as it is (EISDIR, EINVAL). A writable file in a folder where
// no file can be made is written in place: the new contents go to an
// unnamed temporary file first and are copied over the old only when whole,
// so a failed write leaves the old contents; only a failure during that copy
// leaves the file damaged (InPlace() tells the caller so).
//
// The temporary name is hidden, always fits in the folder (however long the
// file's name is) and is recognisable: temporaries of the same file left by a
// save that was killed are removed when the next save opens. A save in
// progress holds a lock on its temporary, so another one's is never taken for
// stale.
class ReplacingFile {
public:
  ReplacingFile() = default;
  ~ReplacingFile();  // removes the temporary unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary for `path`; false (errno set) when it cannot be.
  bool Open(const char* path, bool refuseReadOnly = false);
  int Fd() const { return fd; }
  // Flushes the data to the disk (unless `sync` is false), gives the file its
  // mode and owner and renames it over the target; false on failure, when
  // the temporary is removed and the target left as it was.
  bool Commit(bool sync = true);
  // The mode the file gets when it is new (umask not applied); by default
  // what a new file gets under the umask.
  void SetNewFileMode(int mode) { newMode = mode; }
  // The file written: `path` with symbolic links followed.
  const char* Target() const { return target.c_str(); }
  const char* TempName() const { return temp.c_str(); }
  bool ReadOnly() const { return readOnly; }
  bool InPlace() const { return inPlace; }

private:
  void Abort();
  bool OpenInPlace();
  bool CopyInPlace(bool sync);
  std::string target;
  std::string temp;
  int fd = -1;
  bool readOnly = false;
  bool inPlace = false;
  int newMode = -1;
};

// `path` with every symbolic link of its last component followed (a link to
// a file not there yet gives that file's name).
void FollowLinks(const char* path, Str* out);
std::string FollowedPath(const char* path);

// Writes `text` to `path` through a ReplacingFile. 0 with "Couldn't open
// output file." when the temporary file cannot be made, "Error writing file
// contents." when writing, flushing or the rename fails; 1 on success.
// A new file gets `newMode` (see SetNewFileMode) when it is not -1.
int SaveFileReplacing(const char* path, const char* text, size_t length, Str* error, int newMode = -1);

// Within its scope, saves on this thread skip the look for what killed saves
// left beside their file: a batch of many files into one folder (the frames
// of a sequence) would read the folder once a file. The batch sweeps the
// folder once first with RemoveStaleTempsIn.
class ReplacingBatch {
public:
  ReplacingBatch();
  ~ReplacingBatch();
  ReplacingBatch(const ReplacingBatch&) = delete;
  ReplacingBatch& operator=(const ReplacingBatch&) = delete;

private:
  bool was;
};
// Removes the temporaries that killed saves left in `folder`, of any file
// (none that a save still holds); how many went.
int RemoveStaleTempsIn(const char* folder);

// Removes what saves of `path` that were killed left beside it: the
// temporaries no save holds, and those of earlier versions (`path` +
// ".tmp-" and six random characters). Returns how many of the latter went.
int RemoveLeftoverTemps(const char* path);

// A stream over a ReplacingFile, for writers that print or hand a FILE* to
// a library: null (errno set) when the temporary cannot be made. Nothing
// reaches `path` until CloseReplacing keeps the stream.
FILE* OpenReplacing(const char* path, int newMode = -1);
// Flushes and closes a stream of OpenReplacing. With `keep`, the temporary
// is synced and renamed over the file; false when anything failed on the
// way (a write, the flush, the rename: errno set), and then, as without
// `keep`, the temporary goes and the old file stays whole.
bool CloseReplacing(FILE* stream, bool keep = true);
// A stream of OpenReplacing that is dropped, the old file kept, unless
// Close puts it in place.
class ReplacingStream {
public:
  explicit ReplacingStream(const char* path) : f(path ? OpenReplacing(path) : nullptr) {}
  ~ReplacingStream() {
    if (f) CloseReplacing(f, false);
  }
  ReplacingStream(const ReplacingStream&) = delete;
  ReplacingStream& operator=(const ReplacingStream&) = delete;
  FILE* get() const { return f; }
  explicit operator bool() const { return f != nullptr; }
  // With `ok`, the file takes the stream's bytes; true when it has them.
  bool Close(bool ok = true) {
    FILE* s = f;
    f = nullptr;
    return s && CloseReplacing(s, ok);
  }

private:
  FILE* f;
};

// The temporary a stream of OpenReplacing writes (what another writer of
// the same run writes by name to end up in the file); null for another
// stream, and for one written in place (a folder that takes no new file).
const char* ReplacingTempName(FILE* stream);
