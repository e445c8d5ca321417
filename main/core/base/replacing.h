// The one way the program writes over a file that may already be there:
// the new contents go to a temporary beside it, flushed to the disk and
// renamed over it only when whole, so a crash, a kill or a full disk leaves
// the old file as it was. tools/check-writes refuses any other write-open
// of a file that may exist (tools/writes.txt lists the exceptions).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Str;

// A file being replaced: written under a temporary name beside it and renamed
// over it only when complete, so a crash or a full disk leaves the old file
// whole. The new file is what the old one was: its mode, owner and group,
// its ACL entries (named users and groups, the mask) and its user.*
// extended attributes. A symbolic link is kept: the file it names is the one
// replaced. A new file gets what open(O_CREAT, 0666) gives it in its folder
// (the umask's mode, or the folder's default ACL), or SetNewFileMode's; in
// the programs' own folders (InOwnFolders) 0600 unless a mode is asked. What
// the file system cannot hold (modes on a FAT stick, user attributes) is not
// asked of it, so long as the file grants no more than was asked (an ACL
// it will not write is left out and said, the mode made to grant no more
// than the ACL did). Where it
// refuses or ignores chmod but takes a mode at creation (some FUSE mounts),
// the temporary is made again with the mode; a mode not had even so is said
// in the error log (ModeNotKept()). A user attribute that it will not write
// (ENOTSUP, EPERM, EACCES) is left out; an ACL entry that cannot be given
// for another reason fails the save.
//
// A file that another user owns and the saver may not write is refused for
// every caller (Open fails with EACCES, ReadOnly() true): renaming over it
// would take it over. With `refuseReadOnly`, so is the saver's own file that
// its permissions keep from writing; without it that one is replaced and
// keeps its mode. A link that leads round in a loop fails with ELOOP; a
// folder, FIFO, socket or device in the file's place is left as it is
// (EISDIR, EINVAL); a file system mounted read-only refuses with EROFS; a
// folder that takes no rename (chattr's append-only or immutable
// attribute) refuses with EPERM before anything is made there, and
// SaveErrorText says so.
//
// A file whose name a rename would split from the file is written in place
// instead: one with several names (hard links, each of which must see the
// new contents), one of another user that the saver may write (the shared
// project folder: a rename would make it the saver's), and a writable file in
// a folder where no file can be made. The new contents wait whole in an
// unnamed temporary file (in the file's folder where it takes one, else in
// "save copies" of the user folder), and the old contents are first copied
// aside into "save copies", a folder of the user folder only the user may
// enter (0700), under a name that records the file (its path's hash and
// its identity) and the new contents' hash, given only once the copy is
// whole and on the disk: nothing beside a file in a shared folder is ever
// a copy to read, plant or believe. Only then is the file written over (one
// save at a time, across processes), and the copy aside goes once the file
// is on the disk. Where no whole copy can be made there (the disk full, no
// user folder), the file is not written and Commit fails, the file as it
// was (SaveErrorText names the folder). A write that fails puts the old
// contents back; where even that fails, the file is damaged and the copy
// aside kept (Damaged() and AsideName() tell the caller so). A file another
// program holds locked (flock) is waited for up to 10 s, then refused with
// EBUSY (SaveErrorText says why). Where the file system has no locks to
// give (flock answers ENOLCK, ENOSYS or EOPNOTSUPP) every save goes without
// them, said once a run: two programs saving one file there do not take
// turns. A kill on the way leaves the copy for the next look of that file
// (CheckCutSaves), through any of its names; a later save that makes the
// file whole again takes its copies away. Copies aside that earlier versions
// left beside a file are neither believed nor removed.
//
// Paths up to PATH_MAX work, though a temporary's path is longer than its
// file's: names are taken relative to the folder.
//
// After the rename the folder is flushed to the disk too, once a save, or
// once for a ReplacingBatch's folder at the batch's end. Where the system
// cannot confirm a save on the disk after the file took its new contents
// (the flush of the folder or the close after the rename fails, or the close
// of a file written in place), Commit fails with the new contents in the
// file: Unconfirmed() and SaveUnconfirmed(errno) say so, and SaveErrorText
// gives "saved, but the system could not confirm that it reached the disk:
// REASON". A copy aside that cannot be confirmed on the disk (it, or its
// name in the copies folder) refuses the write in place.
//
// The temporary name is hidden, always fits in the folder (however long the
// file's name is) and is recognisable: temporaries of the same file left by a
// save that was killed are removed when the next save opens. A save in
// progress holds a lock on its temporary until the rename, so another one's
// is never taken for stale. A save whose file is another save's temporary
// of this process (an exporter run's output that a library writes by name)
// hands its file, lock and all, to that save, which then gives it the final
// file's mode and attributes and renames it.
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
  // mode, owner and attributes and renames it over the target; false on
  // failure, when the temporary is removed and the target left as it was.
  bool Commit(bool sync = true);
  // The mode the file gets when it is new (umask not applied); by default
  // what a new file gets under the umask.
  void SetNewFileMode(int mode) {
    newMode = mode;
    ownDefault = false;
  }
  // A new file takes the mode, group and attributes of the regular file at
  // `path` instead (a file written beside another to take its place later).
  // Call before Open.
  void SetAttributesFrom(const char* path) { attributesFrom = path ? path : ""; }
  // The path is a name the program makes beside a file (a backup, a file
  // written beside to take its place): a link or a file at it, anyone's,
  // is replaced by the rename, never followed, written through or taken
  // after (a new file's mode, or SetAttributesFrom's). A folder, FIFO or
  // device there is refused (EISDIR, EINVAL). Call before Open.
  void SetMadeName() { madeName = true; }
  // The file written: `path` with symbolic links followed.
  const char* Target() const { return target.c_str(); }
  // The temporary's name; empty for a file written in place.
  const char* TempName() const { return temp.c_str(); }
  // The name another save of this process opens to hand its file over: the
  // temporary's, or for a file written in place one that no file has.
  const char* HandOverName() const { return live.c_str(); }
  bool ReadOnly() const { return readOnly; }
  bool InPlace() const { return inPlace; }
  // Whether a failed Commit left the file written in part: the write in
  // place began and the old contents could not be put back.
  bool Damaged() const { return damaged; }
  // Whether a failed Commit left the file with its new contents, which the
  // system could not confirm on the disk (see SaveUnconfirmed).
  bool Unconfirmed() const { return unconfirmed; }
  // Where a failed write in place left the old contents; empty when none.
  const char* AsideName() const { return aside.c_str(); }
  // Whether the committed file did not get the mode it had (or was asked):
  // its file system refused or ignored it. Said in the error log too.
  bool ModeNotKept() const { return modeNotKept; }
  // Whether the committed file lost the ACL the old one had: its file
  // system will not write one (a read-only attribute mount). Its mode then
  // grants no one more than the ACL did; said in the error log too.
  bool AclNotKept() const { return aclNotKept; }

 private:
  void Abort();
  bool OpenInPlace(const std::string& dir);
  bool CopyInPlace(bool sync);
  bool RenameOver(bool sync);
  bool GiveAttributes(const struct stat* st, const std::string& from);
  bool RemakeTemp(mode_t mode);
  void SayModeNotKept(mode_t got, mode_t want);
  void SetUnconfirmed(int error);
  void SayAclNotKept();
  bool KeepAside(int out, const struct stat& st, uint64_t newHash);
  void Adopt(int newFd);
  std::string target;
  std::string temp;
  std::string aside;
  int asideFd = -1;  // the old contents while a file is written in place
  int copiesFd = -1;  // the folder of the copy aside, while it is there
  bool had = false;  // a file was there at Open: its identity
  uint64_t hadDev = 0, hadIno = 0;
  std::string live;
  std::string attributesFrom;
  int fd = -1;
  int dirFd = -1;  // the target's folder, from Open to the end of Commit
  bool readOnly = false;
  bool inPlace = false;
  bool damaged = false;
  bool unconfirmed = false;
  bool modeNotKept = false;
  bool aclNotKept = false;
  std::string lostAcl;  // the old file's ACL, which the temporary could not be given
  bool madeAsNew = false;     // the temporary was made with a new file's mode
  bool handOver = false;      // its file goes to the live save of `target`
  bool madeName = false;      // see SetMadeName
  bool awaitingFile = false;  // a save of HandOverName() opened and has not handed over
  int newMode = -1;
  bool ownDefault = false;  // newMode is the own folders' default, not asked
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

// Writes `size` bytes to `path` through a ReplacingFile; false, errno set
// and the old file whole, when it cannot. A new file takes the mode, group
// and attributes of the regular file at `attributesOf` (null: none).
bool ReplaceFileWith(const char* path, const void* data, size_t size,
                     const char* attributesOf = nullptr);
// The same under a name the program makes beside a file (see SetMadeName):
// whatever is at `name` is replaced, never followed or written through.
bool ReplaceMadeName(const char* name, const void* data, size_t size, const char* attributesOf = nullptr);
// Writes all `size` bytes to `fd`; false (errno set) when it cannot.
bool WriteAllTo(int fd, const void* data, size_t size);
// The reason a save failed with `error`, for the user: the system's words,
// but EBUSY, for a file written in place, says another program holds it,
// and where the folder of the program's own copies refused the save of this
// thread that just failed, it is named ("FOLDER cannot take a copy of the
// old contents: No space left on device").
const char* SaveErrorText(int error);
// Whether the save of this thread that just failed with `error` (a Commit,
// a ReplacingBatch's End, SyncFolderOf) left its file or files with the new
// contents, but the system could not confirm that they reached the disk
// (an fsync or a close answered EIO, ENOSPC, EDQUOT): saved, not proven.
bool SaveUnconfirmed(int error);

// How a save of `path` goes: renamed over, written in place (see
// ReplacingFile), or refused (errno set: EACCES for another user's file the
// saver may not write, EISDIR, EINVAL, ELOOP, EROFS). For a caller that
// renames a file of its own making over `path` and must know first.
enum class ReplaceWay { kRename, kInPlace, kRefused };
ReplaceWay WayToReplace(const char* path, bool refuseReadOnly = false);
// The file at `path` (links followed) as it is now under the name `backup`,
// the file itself left in place and the backup put there by a rename, so
// that name never lacks a whole file either. The backup's name is the
// program's: a link or anyone's file at it is replaced, never followed or
// written through. A second name of the file
// where it has only the one (a save's rename then leaves the backup the old
// file; a later save does not count that name as the file's own), else a
// copy with the file's mode and attributes: a file with several names is
// written in place, which a second name would follow. False (errno set)
// when neither can be made; SaveErrorText says why where the system's words
// would not (another user's file there in a sticky folder, no file there).
bool KeepBackup(const char* path, const char* backup);
// Gives the new file at `fd` (named `path`, for what is said) the mode
// `mode` past the umask, for a writer that makes a file of its own. Where
// the file system refuses or ignores it (FUSE, a FAT stick) the file keeps
// the mode it was made with, and the error log says so where that differs;
// false (errno set) only for another failure.
bool GiveNewFileMode(int fd, mode_t mode, const char* path);
// Flushes the folder holding `path` to the disk (after a rename into it);
// within a ReplacingBatch, once for the folder at the batch's end (true
// now). False (errno set, SaveUnconfirmed true) when the system cannot
// confirm it: the rename may not outlast a crash.
bool SyncFolderOf(const char* path);

// Within its scope, saves on this thread skip the look for what killed saves
// left beside their file, and their folders are flushed to the disk once, at
// the batch's end: a batch of many files into one folder (the frames of a
// sequence) would read and sync the folder once a file. The batch sweeps the
// folder once first with RemoveStaleTempsIn.
class ReplacingBatch {
public:
  ReplacingBatch() : ReplacingBatch(nullptr) {}
  // With `outer` (a batch of another thread, which must outlast this one),
  // this thread's saves join it: their folders are synced once, at the end
  // of `outer`, not of this one (the threads of a pool writing one
  // sequence). Null: a batch of its own, or the part of this thread's batch
  // it runs in.
  explicit ReplacingBatch(ReplacingBatch* outer);
  ~ReplacingBatch();
  ReplacingBatch(const ReplacingBatch&) = delete;
  ReplacingBatch& operator=(const ReplacingBatch&) = delete;

  // Ends the batch: the batch that syncs flushes its folders now. False
  // (errno set, SaveUnconfirmed true) when the system could not confirm one
  // on the disk: its files are saved, not proven. The destructor ends a
  // batch not ended, saying nothing.
  bool End();

  struct Folders;

private:
  bool ended = false;
  bool was;
  Folders* wasFolders;
  Folders* folders;
  bool owner;  // the batch whose end syncs
};
// How many times the folders of saves were flushed to the disk (for tests).
long ReplacingFolderSyncs();
// Removes the temporaries that killed saves left in `folder`, of any file
// (none that a save still holds); how many went. Only what a save of this
// user made goes: the name TempStem gives (the hash of the file's name, in
// lower case, and mkstemp's characters) on a regular file of the saver's
// with the temporary's mode, 0600. A user's file that looks alike stays, as
// does a temporary killed after its commit gave it the file's mode (the
// next save of that file takes it). On a network file system or FUSE, and
// where no lock can be had, every sweep leaves them all: a lock free here
// does not prove that no other machine's save holds one.
int RemoveStaleTempsIn(const char* folder);
// The same for the folder holding `path` (a scene being opened).
int RemoveStaleTempsBeside(const char* path);
// Removes the file at `path` when it is what mkstemp made for this user and
// no save holds: a name ending in six of its characters, on the saver's own
// regular 0600 file whose lock is free; a user's file of such a name stays.
// For a sweep of an earlier version's temporaries; true when it went.
bool RemoveStaleTemp(const char* path);
// For tests: `hook` runs before each sweep reads a folder, with the folder,
// as a mount that does not answer would hold it there; null for none.
void SetSweepFolderHook(void (*hook)(const char* folder));

// What a save of the file at `path` that was killed while writing it in
// place left in the user folder's "save copies": a copy aside of the old
// contents, which no save holds, found by what it records, the file's
// identity (through any of its names, after it or its folder was renamed,
// through a bind mount) or its path (a file put there since), without a
// read of the whole folder. Where the file is whole (the same file, with
// the old contents or the new), the copy goes; else (the kill cut the write
// short, or the file was changed or replaced since) it is kept, whole,
// under a name the user sees there, "NAME.before-cut-save-XXXXXX", and
// leaves the copies that saves look through. Where a lock cannot prove the
// copy abandoned (a user folder on a network file system or FUSE, no locks
// at all), one of a file not whole is offered where it is, never moved or
// removed. Returns the paths to tell.
std::vector<std::string> CheckCutSaves(const char* path);

// For tests: `hook` runs before each step of a save that changes what is on
// the disk (a write, a sync, a new name, a mode, a rename, a removal) and
// fails the step with the errno it returns, if not 0; null for none.
void SetReplacingStepHook(int (*hook)(const char* step));

// For tests: `hook` runs before each flock of the path (with its operation)
// and fails it with the errno it returns, if not 0, as a file system with
// no locks answers (ENOLCK, ENOSYS, EOPNOTSUPP); null for none. Where no
// lock can be had a save goes without one, said once a run.
void SetReplacingLockHook(int (*hook)(int op));
// For tests: `hook` runs after each fsync and each close that proves a save
// on the disk (with its name: "sync", "close", "sync folder", "sync copy
// aside", "sync in place", "sync put back", "close in place") and answers
// in its place with the errno it returns, if not 0, as a disk that fails
// answers (EIO, ENOSPC, EDQUOT); null for none.
void SetReplacingSyncHook(int (*hook)(const char* what));
// For tests: `hook` answers what statfs would say of the file system of a
// file the sweep finds (its f_type), 0 to ask statfs; null for none. On a
// network file system or FUSE the sweep leaves every temporary: a free lock
// there does not prove that no other machine's save holds it.
void SetReplacingFsTypeHook(long (*hook)(int fd));

// Removes what saves of `path` that were killed left beside it: the
// temporaries no save holds, and those of earlier versions (`path` +
// ".tmp-" and six of mkstemp's characters, on the saver's own 0600 file: a
// user's file of that name stays). Returns how many of the latter went.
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
// the same run writes by name to end up in the file; for a stream written
// in place, a name that only saves of this process take); null for another
// stream. Once a save of that name has opened, the stream's file is what
// that save hands over, or, when it never does, nothing: the stream's own
// bytes never replace the file.
const char* ReplacingTempName(FILE* stream);

// Where a save that landed says what the user may want to know (saved with
// no lock, or with another mode than the file had): the error log and the
// status line in the program, the model libraries' own log there.
void SaySaveNote(const std::string& text);
