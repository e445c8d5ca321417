// Saving files without ever writing in place, and keeping a file aside
// before it is replaced.
#pragma once

#include <cstddef>

#include "core/base/str.h"

// A file being replaced: written under a temporary name beside it and renamed
// over it only when complete, so a crash or a full disk leaves the old file
// whole. A symbolic link is kept: the file it names is the one replaced. The
// new file gets the mode and owner of the file it replaces.
//
// With `refuseReadOnly`, a file the permissions keep from writing (a
// read-only file) is not replaced: Open fails with EACCES, and ReadOnly()
// says why; without it the file is replaced and keeps its mode. A link that
// leads round in a loop fails with ELOOP. A writable file in a folder where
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
  // The file written: `path` with symbolic links followed.
  const char* Target() const { return target.Text(); }
  const char* TempName() const { return temp.Text(); }
  bool ReadOnly() const { return readOnly; }
  bool InPlace() const { return inPlace; }

private:
  void Abort();
  bool OpenInPlace();
  bool CopyInPlace(bool sync);
  Str target;
  Str temp;
  int fd = -1;
  bool readOnly = false;
  bool inPlace = false;
};

// `path` with every symbolic link of its last component followed (a link to
// a file not there yet gives that file's name).
void FollowLinks(const char* path, Str* out);

// Writes `text` to `path` through a ReplacingFile. 0 with "Couldn't open
// output file." when the temporary file cannot be made, "Error writing file
// contents." when writing, flushing or the rename fails; 1 on success.
int SaveFileReplacing(const char* path, const char* text, size_t length, Str* error);

// Renames an existing file to `path` + ".bad-YYYYMMDD-HHMMSS" (a counter is
// appended when that exists), so that it is kept, not deleted. 1 with the
// new name in `keptAs` when renamed; 0 when there was no file or the rename
// failed.
int KeepFileAside(const char* path, Str* keptAs);
// The same name, but a copy: the file itself stays where it is. 0 when it
// cannot be read or the copy cannot be written.
int KeepFileCopyAside(const char* path, Str* keptAs);

// Removes what saves of `path` that were killed left beside it: the
// temporaries no save holds, and those of earlier versions (`path` +
// ".tmp-" and six random characters). Returns how many of the latter went.
int RemoveLeftoverTemps(const char* path);
