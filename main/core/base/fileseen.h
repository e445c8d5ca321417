// Whether a file on the disk is still the one the program read or last
// wrote: the one check every writer that writes a file back makes before it
// replaces it, so that another program's save, or another instance's, is
// never written over without a word.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// A file as a reader found it or a writer left it: its identity (dev,
// inode, links followed), size and modification time, which every write
// moves, and, where the reader hands them over, a hash of its bytes. The
// change time is not kept: a mode, a second name or an attribute given to
// the file moves it, and none of them writes anything another would lose. A record not
// taken (`taken` false) stands for no file the program knows.
struct FileSeen {
  bool taken = false;  // a record: the file was looked at
  bool there = false;  // a regular file was there
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool hashed = false;  // `hash` holds the bytes' hash
  uint64_t hash = 0;
};

// What is at `path` now (links followed), looked at, not opened: a FIFO or a
// device in its place is a record of no regular file.
FileSeen SeeFile(const char* path);
// The same through the descriptor a reader holds (what it reads is that
// file, whatever the name is swapped for meanwhile).
FileSeen SeeFileOf(int fd);
// A reader's record with the bytes it read: where the identity differs
// later (the file rewritten with the same bytes, only touched, copied back)
// the bytes decide.
FileSeen SeeFileRead(const char* path, const void* bytes, size_t size);
// The hash the records keep of bytes (FNV-1a, 64 bits).
uint64_t SeenHash(const void* bytes, size_t size);

// How the file at a path stands against a record of it.
enum class SinceSeen {
  kSame,     // the file recorded, or one of the same bytes; or no record
  kGone,     // no regular file there now: a save loses nothing
  kChanged,  // another file, or the same one written since
};
SinceSeen CompareWithSeen(const char* path, const FileSeen& seen);
// The check before a save: true when writing over `path` loses nothing
// another writer put there since `seen` was taken (kSame or kGone).
bool StillAsSeen(const char* path, const FileSeen& seen);

// Within its scope, a save of `path` on this thread through ReplacingFile
// replaces the file only while it is still as it was when the scope began:
// the check runs again just before the rename (or the write in place), so
// that a save landing from elsewhere during a long write is not lost. A
// save that finds it changed fails with ESTALE, the file as the other left
// it, and Changed() says so. What the save wrote is recorded (Written()),
// from the descriptor it wrote, for the writer's next check.
class ReplaceOnlyAsSeen {
 public:
  explicit ReplaceOnlyAsSeen(const char* path);
  ~ReplaceOnlyAsSeen();
  ReplaceOnlyAsSeen(const ReplaceOnlyAsSeen&) = delete;
  ReplaceOnlyAsSeen& operator=(const ReplaceOnlyAsSeen&) = delete;
  bool Changed() const { return changed; }
  // The file as the last save within the scope left it; not taken when
  // none landed.
  const FileSeen& Written() const { return written; }

  // For the write path: the scope of this thread that guards `target` (a
  // path with its links followed), or null.
  static ReplaceOnlyAsSeen* Guarding(const std::string& target);
  // Before the file is written over: false (errno ESTALE, Changed() set)
  // when it is no longer the one the scope began with.
  bool MayReplace();
  // After the file at `fd` took the target's place.
  void Replaced(int fd);

 private:
  std::string target;
  FileSeen before;
  FileSeen written;
  bool changed = false;
  ReplaceOnlyAsSeen* outer;
};

// The files of the program's settings (a key map, a layout, the presets,
// a script bar) are read by one part and written back by another: their
// reader notes what it read here, for the process, by the file's path with
// its links followed. A save of a noted file through the write path keeps
// what another program or instance wrote there since aside first
// (KeepChangedAside), and notes what it wrote: the program's own last write
// is then the file the next save knows. A file never noted is saved as
// ever. Thread-safe.
// `what` names the file where its keeping aside is said ("keyboard map").
void NoteFileSeen(const char* path, const FileSeen& seen, const char* what = "settings file");
// The record noted for `path`, in *out; false when there is none.
bool NotedFileSeen(const char* path, FileSeen* out);
// Drops the record (a settings file no longer the program's).
void ForgetFileSeen(const char* path);

// For the write path, just before it writes over `target` (links
// followed): a ReplaceOnlyAsSeen scope's check, or else a noted settings
// file's keeping aside (not for a name the program makes beside a file:
// `madeName`). False (errno set) when the file is not to be written over.
// After the file at `fd` took the target's place, AfterReplacing records
// it for both.
bool BeforeReplacing(const std::string& target, bool madeName = false);
void AfterReplacing(const std::string& target, int fd, bool madeName = false);

// For a settings file that the program reads and writes back (a key map, a
// layout, the presets, a script bar): where the file at `path` is no longer
// the one `seen` records, another instance or program wrote it since; its
// bytes are kept under a name beside it, "NAME_edited.EXT" (the stem the
// assistant keeps its edited rules file under), which holds the last file
// so kept, what happened is said (SaySaveNote, naming the file as `what`),
// and true returned: the write that follows may replace it. False (errno
// set) when it cannot be kept, and the file is then not to be written over
// (the note says so too). True at once when the file is as seen.
bool KeepChangedAside(const char* path, const FileSeen& seen, const char* what, std::string* keptAs = nullptr);
