// Start-up and saving: which rule world the assistant starts from, and
// writing it and the user's own rules back.
#include "assistant/engine/worldfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assistant/engine/rcllog.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/worldxml.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"
#include "assistant/shell/hotstream.h"
#include "core/base/distrust.h"
#include "core/base/fileseen.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/replacing.h"
#include "scene/types/uid.h"

void (*TheRulesSaveStepHook)(const char* step) = nullptr;

namespace {

// The last line of a rules file a save wrote (of one holding any rules),
// with the save's number (one above the file's it replaced) and the size
// and checksum of the statements before it: a save's new file is taken up
// only when they prove it whole and later than the rules file. The reader
// skips it as a comment, and files without it (a hand-written one, an
// older save's) read as ever.
constexpr char kSavedRulesEnd[] = "// The end of the rules Parlune saved";

uint64_t Checksum(const char* bytes, size_t size) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (size_t k = 0; k < size; ++k) h = (h ^ static_cast<unsigned char>(bytes[k])) * 1099511628211ULL;
  return h;
}

std::string SaveEnd(const std::string& statements, long long number) {
  char line[160];
  std::snprintf(line, sizeof line, "%s: save %lld, %zu bytes, checksum %016llx.\n", kSavedRulesEnd, number,
                statements.size(), static_cast<unsigned long long>(Checksum(statements.data(), statements.size())));
  return line;
}

// Whether the text is the whole of what a save wrote: its last line a
// save's end whose size and checksum are those of the statements before
// it. The save's number in *number.
bool IsWholeSave(const std::string& text, long long* number) {
  *number = 0;
  if (text.size() < 2 || text.back() != '\n') return false;
  const size_t nl = text.rfind('\n', text.size() - 2);
  const size_t at = nl == std::string::npos ? 0 : nl + 1;
  const std::string last = text.substr(at);
  const std::string lead = std::string(kSavedRulesEnd) + ": save ";
  if (last.compare(0, lead.size(), lead) != 0) return false;
  long long n = 0;
  size_t size = 0;
  unsigned long long sum = 0;
  char dot = 0;
  if (std::sscanf(last.c_str() + lead.size(), "%lld, %zu bytes, checksum %16llx%c", &n, &size, &sum, &dot) != 4 ||
      dot != '.' || size != at || sum != Checksum(text.data(), at) || SaveEnd(text.substr(0, at), n) != last)
    return false;
  *number = n;
  return true;
}

// The statements of a rules file's text: without the end line of a save.
std::string StatementsOf(const std::string& text) {
  long long number = 0;
  if (!IsWholeSave(text, &number)) return text;
  const size_t nl = text.rfind('\n', text.size() - 2);
  return nl == std::string::npos ? "" : text.substr(0, nl + 1);
}

// A file's content as the world records it: "<size>:<checksum>" of a
// regular file (a link followed), "none" when there is none, "other" for
// anything else (a FIFO, a folder), which is never read. Read without
// waiting, up to the world's bound.
std::string ContentMarkOf(const std::string& bytes) {
  char mark[64];
  std::snprintf(mark, sizeof mark, "%zu:%016llx", bytes.size(),
                static_cast<unsigned long long>(Checksum(bytes.data(), bytes.size())));
  return mark;
}

constexpr char kNoFile[] = "none";
constexpr char kNotRegular[] = "other";

// The bytes of an open descriptor's file when it is a regular one, up to
// one byte past the world's bound whatever size it claims (a sparse one of
// gigabytes); its stat in st. The descriptor is closed. A read that fails
// gives false with nothing in *bytes and errno set, and is said by the
// caller, which knows the path: half a file is not its contents.
bool ReadOpened(int fd, std::string* bytes, struct stat* st) {
  const bool ok = fstat(fd, st) == 0 && S_ISREG(st->st_mode);
  char chunk[65536];
  while (ok && bytes->size() <= static_cast<size_t>(kMaxWorldBytes)) {
    const ssize_t n = ReadFd(fd, chunk, sizeof chunk);
    if (n < 0) {
      const int error = errno;
      close(fd);
      bytes->clear();
      errno = error;
      return false;
    }
    if (n == 0) break;
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  errno = 0;
  return ok;
}

// Says a failed read of path: errno set by ReadOpened.
bool SaidReadFailed(const Str& path) {
  if (errno == 0) return false;
  rclprintf("%s\n", ReadFailedText(path.Text(), errno, nullptr).c_str());
  return false;
}

// The bytes of the file at path when it is a regular one (a link
// followed, never waited on); false, with *missing set when there is no
// file at all.
bool ReadContent(const Str& path, std::string* bytes, bool* missing) {
  bytes->clear();
  *missing = false;
  if (path.IsEmpty()) return *missing = true, false;
  const int fd = open(path.Text(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    *missing = errno == ENOENT && lstat(path.Text(), &st) != 0;
    return false;
  }
  return ReadOpened(fd, bytes, &st) || SaidReadFailed(path);
}

std::string ContentMark(const Str& path) {
  std::string bytes;
  bool missing = false;
  if (ReadContent(path, &bytes, &missing)) return ContentMarkOf(bytes);
  return missing ? kNoFile : kNotRegular;
}

FileTicks Ticks(const Str& path) {
  uint64_t t = 0;
  GetFileModTime(path.Text(), &t);
  return static_cast<FileTicks>(t);
}

// Whether the file the start reads (what: "rules file", "world file"...)
// is one it cannot read: the chat is told which and why at every start.
bool NoteIfSkipped(RCLWorld* w, const char* what, const Str& path) {
  const std::string why = path.IsEmpty() ? "" : NotReadableAs(path.Text());
  if (why.empty()) return false;
  Str note;
  note.Printf("The %s %s is %s: it was skipped.", what, path.Text(), why.c_str());
  w->startNotes.Add(note.Text(), 0);
  return true;
}

// Whether the file the start reads is one another user could have written
// (theirs, or one others may write): it is not read, and the chat says so
// with why, as the engine's trace does.
bool NoteIfRefused(RCLWorld* w, const char* what, const Str& path) {
  const std::string why = path.IsEmpty() ? "" : ContentDistrust(path.Text());
  if (why.empty()) return false;
  const std::string note = RefusedText(what, path.Text(), why);
  rclprintf("%s\n", note.c_str());
  w->startNotes.Add(note.c_str(), 0);
  return true;
}

// The file of a ".plu" rule text that exists and is not empty, queued to
// run as input. Anything but a regular file (a FIFO would wait for a
// writer for ever, a device may never end, a link that loops or leads
// nowhere) is skipped, and the chat says so.
void QueueRuleFile(RCLWorld* w, const Str& path) {
  struct stat st {};
  if (NoteIfSkipped(w, "rules file", path) || NoteIfRefused(w, "rules file", path) || stat(path.Text(), &st) != 0)
    return;
  if (st.st_size > 0) w->eventQueue->SendInput(path.Text(), kHotRunFile);
}

// The user's own rules file queued to run. One that is not a regular file
// (a FIFO) is skipped; while the world is built again, its backup, which
// holds the rules of the last save before, is read in its place, and the
// chat says so. True when the backup was queued.
bool QueueOwnRules(RCLWorld* w, const Str& mine) {
  const std::string why = mine.IsEmpty() ? "" : NotReadableAs(mine.Text());
  const Str backup = BackupName(mine);
  struct stat b {};
  if (why.empty() || !NotReadableAs(backup.Text()).empty() || !ContentDistrust(backup.Text()).empty() ||
      stat(backup.Text(), &b) != 0 || b.st_size == 0) {
    QueueRuleFile(w, mine);
    return false;
  }
  Str note;
  note.Printf(
      "The rules file %s is %s: it was skipped, and your rules were read from its backup %s.",
      mine.Text(), why.c_str(), backup.Text());
  w->startNotes.Add(note.Text(), 0);
  w->eventQueue->SendInput(backup.Text(), kHotRunFile);
  return true;
}

}  // namespace

std::string NotReadableAs(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENOENT || error == ENOTDIR)
      return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? "a symbolic link to nothing" : "";
    if (error == ELOOP) return "a symbolic link that loops";
    if (error == ENXIO) return "a socket";
    return std::string("not to be opened (") + std::strerror(error) + ")";
  }
  struct stat st {};
  const bool stated = fstat(fd, &st) == 0;
  close(fd);
  if (!stated) return "not to be read";
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "no regular file";
}

Str ParluneFile(const char* folder, const char* name, const char* ext) {
  Str path;
  if (folder && *folder) path.MakePath(nullptr, folder, name, ext);
  return path;
}

Str BackupName(const Str& path) {
  Str out, drive, folder, name, ext;
  path.SplitPath(&drive, &folder, &name, &ext);
  name.Append("_backup");
  out.MakePathStrs(&drive, &folder, &name, &ext);
  return out;
}

namespace {

// Without any ground rules no sentence can be read: "_top" := "_sentence"
// and "_sentence" := "exit" let the window still be closed.
void AddBareRule(RCLWorld* world, const char* head, RCLAtom* symbol, RCLAtom* outcome, int mark) {
  RAtomList body;
  body.Add(symbol);
  auto* rule = new RCLRule(world->NewNonTerm(head), body, outcome);
  Str name;
  name.Printf("rule%d", world->rules->highestNumber + 1);
  rule->SetRuleName(world->NewAtom(name.Text(), Stock(kStockRule)), 0);
  if (mark >= 0) rule->AddMark(Stock(mark));
  world->rules->AddRule(rule);
}

void InstallExitRules(RCLWorld* world) {
  AddBareRule(world, "top", world->NewNonTerm("sentence"), world->FindProc("LLarg1", 1), kStockTopLevelRule);
  AddBareRule(world, "sentence", world->NewWord("exit"), world->FindProc("LLexit", 1), -1);
}

// The user folder is one assistant's at a time: a second one would save
// its world over the first one's and lose what the first was taught. The
// lock goes with the descriptor, so a crashed assistant leaves none. A lock
// file that cannot be opened for writing (read-only, a folder) is locked
// through a read-only descriptor; one that cannot be opened at all (a link,
// which is never followed) gives way to the user folder itself. Whatever
// the file is, both assistants take the same way, so the second is told.
int OpenLockTarget(const Str& path) {
  const int fd = open(path.Text(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const int readOnly = open(path.Text(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (readOnly >= 0) return readOnly;
  return open(UserFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void TakeFolderLock(RCLWorld* world) {
  const Str path = ParluneFile(UserFolder, kWorldName, "lock");
  if (path.IsEmpty()) return;
  const int fd = OpenLockTarget(path);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    world->folderLock = fd;
    return;
  }
  const bool held = fd >= 0 && errno == EWOULDBLOCK;
  if (fd >= 0) close(fd);
  world->folderShared = true;
  world->startNotes.Add(
      held ? "Another Parlune is using this user folder: what you teach here is not kept. Close "
             "this one and teach the other."
           : "This user folder cannot be locked for one Parlune: what you teach here is not kept.",
      0);
}

// A world whose file was read and refused (damaged, cut short, garbage)
// rather than outdated is news to the user, with where it went.
void NoteWorldPutAside(RCLWorld* world, const Str& aside) {
  Str note;
  note.Printf("Your saved rule world could not be read; it was put aside as %s and built again from the "
              "ground rules and your rules file.",
              aside.Text());
  world->startNotes.Add(note.Text(), 0);
}

bool HasOwnRules(RCLWorld* world) {
  Tab<RCLRule*> all;
  world->rules->AllInOrder(all);
  bool found = false;
  for (const RCLRule* r : all)
    found = found || static_cast<uint64_t>(r->creator) == world->CreatorID();
  all.Release();
  return found;
}

// Whether the file holds anything but blanks.
bool HoldsStatements(const Str& path) {
  int64_t size = 0;
  char* bytes = ReadFileBytes(path.Text(), &size);
  if (!bytes) return false;
  bool any = false;
  for (int64_t k = 0; k < size && !any; ++k)
    any = !std::isspace(static_cast<unsigned char>(bytes[k]));
  std::free(bytes);
  return any;
}

bool SameBytes(const Str& path, const std::string& text) {
  int64_t size = 0;
  char* bytes = ReadFileBytes(path.Text(), &size);
  if (!bytes) return false;
  const bool same =
      static_cast<size_t>(size) == text.size() && std::memcmp(bytes, text.data(), text.size()) == 0;
  std::free(bytes);
  return same;
}

// Whether a was last written before b.
bool IsOlder(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec < b.st_mtim.tv_sec
                                              : a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// Whether the user's rules file was written after the saved world: the
// rules taught since the world's last save (written a moment after they
// were taught) are then only in the rules file. One that is not a regular
// file (a FIFO, whose time is that of its making) is never read, so it
// outdates nothing: the world that holds what was taught is loaded.
bool RulesFileIsNewer(const Str& mine, const Str& world) {
  struct stat a {};
  struct stat b {};
  return stat(mine.Text(), &a) == 0 && S_ISREG(a.st_mode) && stat(world.Text(), &b) == 0 && IsOlder(b, a);
}

// Writes the text to "<path>.new" (its name in fresh) with the mode the
// file at path has: a rules file the user made private stays so once the
// new one takes its place.
bool WriteBeside(const Str& path, const std::string& text, Str* fresh) {
  *fresh = path;
  fresh->Append(".new");
  return ReplaceMadeName(fresh->Text(), text.data(), text.size(), path.Text());
}

void SaveStep(const char* step) {
  if (TheRulesSaveStepHook) TheRulesSaveStepHook(step);
}

// The file as it is now under its backup name, the file itself left in
// place: a second name for it, or where that would not do, a copy.
void KeepBackupOf(const Str& path) {
  struct stat st {};
  // A FIFO or a folder in the rules file's place holds no rules: the
  // backup, which does, stays.
  if (stat(path.Text(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const Str backup = BackupName(path);
  if (KeepBackup(path.Text(), backup.Text())) return;
  // Said every time in the log, once a run on screen: the rules are saved
  // at every change, and a backup refused once is refused each time.
  const char* why = SaveErrorText(errno);
  rclprintf("The backup %s of your rules file could not be made: %s\n", backup.Text(), why);
  static bool shown = false;
  if (shown) return;
  shown = true;
  Str note;
  note.Printf("The backup %s of your rules file could not be made: %s. Your rules are saved without it.",
              backup.Text(), why);
  ShowMessage(note.Text());
}

// Writes the rules file whole: beside the file it names as "<file>.new",
// with that file's mode, group and attributes, the old one kept as the
// backup, then renamed into its place (a link stays a link). A file that a
// rename would part from its other names or take from its owner is written
// in place after its backup; one the saver may not write is not written.
// False (errno set) when the text is not in the file, or when it is but
// the system could not confirm it on the disk (`*unconfirmed` then true).
bool WriteRulesFile(const Str& mine, const std::string& text, bool* unconfirmed) {
  *unconfirmed = false;
  const ReplaceWay way = WayToReplace(mine.Text());
  if (way == ReplaceWay::kRefused) return false;
  if (way == ReplaceWay::kInPlace) {
    KeepBackupOf(mine);
    SaveStep("backup kept");
    const bool written = ReplaceFileWith(mine.Text(), text.data(), text.size());
    *unconfirmed = !written && SaveUnconfirmed(errno);
    return written;
  }
  const Str target(FollowedPath(mine.Text()).c_str());
  Str fresh;
  // A new file beside whose bytes are on the disk but whose name is not
  // confirmed yet goes on: the flush after the rename, of the same folder,
  // confirms both or says it could not.
  if (!WriteBeside(target, text, &fresh) && !SaveUnconfirmed(errno)) return false;
  SaveStep("written beside");
  KeepBackupOf(mine);
  SaveStep("backup kept");
  if (std::rename(fresh.Text(), target.Text()) != 0) return false;
  if (!SyncFolderOf(target.Text())) {
    *unconfirmed = true;
    return false;
  }
  SaveStep("replaced");
  return true;
}

// The user's own rules file beside the world's file.
Str OwnRulesBeside(const Str& worldPath) {
  Str drive, folder, name, ext;
  worldPath.SplitPath(&drive, &folder, &name, &ext);
  return ParluneFile(folder.Text(), kMyRulesName, ".plu");
}

// A name beside the user's rules file that no file has: the rules file's
// name with the suffix, then with the suffix and 2, 3...; empty when a
// thousand are taken.
Str FreeNameBeside(const char* suffix) {
  for (int n = 1; n < 1000; ++n) {
    Str name;
    name.Printf(n == 1 ? "%s%s" : "%s%s%d", kMyRulesName, suffix, n);
    const Str candidate = ParluneFile(UserFolder, name.Text(), ".plu");
    struct stat st {};
    if (lstat(candidate.Text(), &st) != 0 && errno == ENOENT) return candidate;
  }
  return Str();
}

// Whether the name is base + "." + the six letters or digits mkstemp puts
// there.
bool IsTempOf(const char* name, const std::string& base) {
  if (std::strncmp(name, base.c_str(), base.size()) != 0 || name[base.size()] != '.') return false;
  const char* tail = name + base.size() + 1;
  int n = 0;
  while (n < 7 && std::isalnum(static_cast<unsigned char>(tail[n]))) ++n;
  return n == 6 && tail[6] == 0;
}

// A save killed inside a write leaves its temporary under a name no later
// save takes again; the file it was to replace is whole, so it goes.
void RemoveStoppedTemps(const Str& mine) {
  const std::string path = mine.Text();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = path.substr(0, slash);
  const std::string backup = BackupName(mine).Text();
  const std::string bases[] = {path.substr(slash + 1) + ".new", backup.substr(backup.rfind('/') + 1)};
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    if (!IsTempOf(e->d_name, bases[0]) && !IsTempOf(e->d_name, bases[1])) continue;
    // Only what mkstemp made: a user's file of such a name stays.
    const std::string temp = folder + "/" + e->d_name;
    if (RemoveStaleTemp(temp.c_str())) rclprintf("Removed %s, left by a save that did not finish\n", temp.c_str());
  }
  closedir(dir);
}

// The bytes of the regular file at path, read through one descriptor that
// never follows a link or waits (a FIFO), as ReadOpened reads. False for
// anything else.
bool ReadRegular(const Str& path, std::string* bytes, struct stat* st) {
  const int fd = open(path.Text(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  return fd >= 0 && (ReadOpened(fd, bytes, st) || SaidReadFailed(path));
}

// A save stopped between writing the new rules file beside the old one and
// renaming it (a kill, a crash, a lost power) left the newest rules there:
// they take the rules file's place before anything reads it. Only the
// whole of that last save does, as its content proves, whatever the
// clock said when it was written: its end line's size and checksum are
// those of its statements, and its save number is above the rules
// file's. Any other (an earlier save, empty, cut short, a file no save
// wrote) is kept aside under a name of its own, never taken over the rules
// file, and the chat says where. What is taken is the bytes that were
// checked; a link, a FIFO or a folder is left as it is, never read.
void TakeUpStoppedSave(RCLWorld* world, const Str& mine) {
  RemoveStoppedTemps(mine);
  // Written beside the file a link names.
  Str fresh(FollowedPath(mine.Text()).c_str());
  fresh.Append(".new");
  std::string bytes;
  struct stat st {};
  // Only a save of the user's own is taken up.
  if (!ContentDistrust(fresh.Text()).empty() || !ReadRegular(fresh, &bytes, &st)) return;
  if (SameBytes(mine, bytes)) {
    // Taken up already (stopped before the name was removed), or the save
    // it was to replace.
    unlink(fresh.Text());
    return;
  }
  long long number = 0, current = 0;
  const bool whole = bytes.size() <= static_cast<size_t>(kMaxWorldBytes) && IsWholeSave(bytes, &number);
  std::string now;
  bool missing = false;
  if (ReadContent(mine, &now, &missing)) IsWholeSave(now, &current);
  const bool earlier = whole && number <= current;
  if (whole && !earlier) {
    KeepBackupOf(mine);
    if (ReplaceFileWith(mine.Text(), bytes.data(), bytes.size(), fresh.Text())) {
      unlink(fresh.Text());
      rclprintf("Your rules file %s was taken from a save that did not finish\n", mine.Text());
    }
    return;
  }
  const Str aside = FreeNameBeside("_unfinished");
  if (aside.IsEmpty() || std::rename(fresh.Text(), aside.Text()) != 0) return;
  Str note;
  note.Printf("A save of your rules that did not finish left %s, %s: it was not taken over your rules file, and is "
              "kept as %s.",
              fresh.Text(), earlier ? "older than your rules file" : bytes.empty() ? "empty" : "cut short", aside.Text());
  world->startNotes.Add(note.Text(), 0);
}

// A save of the rules file that could not write: said in the chat with its
// reason (what the file is, when it is none to write over: a FIFO, a
// folder), once for the same text and reason (each later change and the
// exit try again), and said again once a save works.
void SayOwnRulesNotSaved(RCLWorld* world, const Str& mine, int error, const std::string& text) {
  const std::string what = NotReadableAs(mine.Text());
  const std::string reason = what.empty() ? std::string(SaveErrorText(error)) : "it is " + what;
  rclprintf("Your rules file %s could not be saved: %s\n", mine.Text(), reason.c_str());
  if (world->ownRulesFailure == error && world->ownRulesFailedText == text) return;
  world->ownRulesFailure = error;
  world->ownRulesFailedText = text;
  Str note;
  if (SaveUnconfirmed(error))
    note.Printf("Your rules file %s is %s. The save is tried again at your next change and at exit.", mine.Text(),
                reason.c_str());
  else
    note.Printf("Your rules could not be saved to %s: %s. What you taught answers in this session; the save is "
                "tried again at your next change and at exit.",
                mine.Text(), reason.c_str());
  ShowMessage(note.Text());
}

void SayOwnRulesSavedAgain(RCLWorld* world, const Str& mine) {
  if (world->ownRulesFailure == 0) return;
  world->ownRulesFailure = 0;
  world->ownRulesFailedText.clear();
  Str note;
  note.Printf("Your rules are saved now, to %s.", mine.Text());
  ShowMessage(note.Text());
}

}  // namespace

namespace {

// Why the saved world no longer stands for what it was built from and
// holds ("" when it does). A world that records the contents is judged by
// them; an older one by the files' times, as it was saved. A rules file
// that is not a regular file (a FIFO) is never read, so it outdates
// nothing: the world that holds what was taught is loaded.
std::string WhyOutdated(RCLWorld* w, const Str& world, const Str& mine, const FileTicks times[3]) {
  const std::string recorded[4] = {
      ReadRulesFileHeaderText(world.Text(), "groundContent"), ReadRulesFileHeaderText(world.Text(), "houseSContent"),
      ReadRulesFileHeaderText(world.Text(), "houseUContent"), ReadRulesFileHeaderText(world.Text(), "rulesContent")};
  if (recorded[0].empty()) {
    int64_t saved[3];
    ReadRulesFileHeader(world.Text(), &saved[0], &saved[1], &saved[2]);
    return times[0] == saved[0] && times[1] == saved[1] && times[2] == saved[2] && !RulesFileIsNewer(mine, world)
               ? ""
               : "the files it was built from changed";
  }
  if (recorded[0] != w->groundContent) return "the ground rules changed";
  if (recorded[1] != w->houseSContent || recorded[2] != w->houseUContent) return "the house rules changed";
  const std::string now = ContentMark(mine);
  if (now != kNotRegular && now != recorded[3]) return "your rules file changed since the world was saved";
  return "";
}

// Whether the rule holds a stored value of a timer ("the time of timer
// 3", its repetition or action).
bool IsTimerRule(const RCLRule* r) {
  if (r->outcome != Stock(kStockLLgetval) || r->body.Count() != 5 || !r->body[4] ||
      r->body[4]->Kind() != Stock(kStockNumber))
    return false;
  for (int k = 0; k < 4; ++k) {
    const RCLAtom* a = r->body[k];
    if (!a || a->Kind() != Stock(kStockWord) || !FitsTimerBody(k, a->Text())) return false;
  }
  return true;
}

// The timers of a world saved before timers were the user's (maker 0)
// become the user's, so the next save keeps them in the rules file.
void ClaimOldTimers(RCLWorld* world) {
  Tab<RCLRule*> all;
  world->rules->AllInOrder(all);
  for (RCLRule* r : all)
    if (r->creator == 0 && IsTimerRule(r)) r->creator = static_cast<int64_t>(world->CreatorID());
  all.Release();
}

// Built again from a world saved before timers were the user's: its timers
// are taken along, and the chat names those it could not keep.
void KeepOldTimers(RCLWorld* world, const Str& aside) {
  std::vector<int> lost;
  world->TakeTimersFrom(aside.Text(), &lost);
  if (lost.empty()) return;
  std::string numbers = lost.size() == 1 ? "timer " : "timers ";
  for (size_t k = 0; k < lost.size(); ++k) numbers += (k ? ", " : "") + std::to_string(lost[k]);
  Str note;
  note.Printf("The %s of the world before could not be kept: %s rules of that world. Set %s again.", numbers.c_str(),
              lost.size() == 1 ? "its action names" : "their actions name", lost.size() == 1 ? "it" : "them");
  world->startNotes.Add(note.Text(), 0);
}

// A world built again is told, with why and where the old one went.
void NoteWorldRebuilt(RCLWorld* world, const std::string& why, const Str& aside) {
  Str note;
  note.Printf("Your rule world was built again from the ground rules and your rules files: %s. The world before is "
              "kept as %s.",
              why.c_str(), aside.Text());
  world->startNotes.Add(note.Text(), 0);
}

// The world file written by another program since it was read or saved (the
// folder's lock keeps another assistant out): kept under a name of its own
// first, as a hand-edited rules file is, and the chat says where.
void KeepChangedWorldAside(const Str& worldPath) {
  FileSeen seen;
  std::string kept;
  if (!NotedFileSeen(worldPath.Text(), &seen) || StillAsSeen(worldPath.Text(), seen)) return;
  if (!KeepChangedAside(worldPath.Text(), seen, "rule world file", &kept) || kept.empty()) return;
  NoteFileSeen(worldPath.Text(), SeeFile(worldPath.Text()), "rule world file");
  Str note;
  note.Printf("Your rule world %s was changed by another program while Parlune ran; the changed file is kept as %s.",
              worldPath.Text(), kept.c_str());
  ShowMessage(note.Text());
}

// A name beside the file that no file has: NAME_set_aside.EXT, then with
// 2, 3...; empty when a thousand are taken.
Str SetAsideName(const Str& path) {
  Str drive, folder, name, ext;
  path.SplitPath(&drive, &folder, &name, &ext);
  for (int n = 1; n < 1000; ++n) {
    Str stem, candidate;
    stem.Printf(n == 1 ? "%s_set_aside" : "%s_set_aside%d", name.Text(), n);
    candidate.MakePathStrs(&drive, &folder, &stem, &ext);
    struct stat st {};
    if (lstat(candidate.Text(), &st) != 0 && errno == ENOENT) return candidate;
  }
  return Str();
}

void SayAtStart(RCLWorld* w, const Str& note) {
  rclprintf("%s\n", note.Text());
  w->startNotes.Add(note.Text(), 0);
}

// A file of the assistant's own (the world, the identity, the user's
// rules) that the start may not read or could not save over goes aside,
// so that this session's saves make a file of the user's own: one another
// user could have written goes unread; one of another user's that no one
// else may write (root's, left by a run as root) goes, and a copy of the
// user's own takes its place. The chat says which, why and where it went.
void SetAsideIfNotOwn(RCLWorld* w, const char* what, const Str& path) {
  // What is no regular file (a FIFO, a device, a link that loops) is
  // skipped where it is, and said so.
  struct stat target {};
  if (path.IsEmpty() || stat(path.Text(), &target) != 0 || !S_ISREG(target.st_mode)) return;
  const std::string why = ContentDistrust(path.Text());
  const bool theirs = target.st_uid != geteuid();
  if (why.empty() && !theirs) return;
  int64_t size = 0;
  char* bytes = why.empty() ? ReadFileBytes(path.Text(), &size) : nullptr;
  const int readError = errno;
  const Str aside = SetAsideName(path);
  Str note;
  const std::string owner = why.empty() ? OwnerName(target.st_uid) : "";
  if (aside.IsEmpty() || std::rename(path.Text(), aside.Text()) != 0) {
    const std::string failed = aside.IsEmpty() ? "no free name beside it" : std::strerror(errno);
    if (why.empty())
      note.Printf("The %s %s is %s's, and Parlune cannot save over it; it could not be set aside either (%s): what "
                  "you teach is not kept in it.",
                  what, path.Text(), owner.c_str(), failed.c_str());
    else
      note.Printf("%s It could not be set aside (%s).", RefusedText(what, path.Text(), why).c_str(), failed.c_str());
  } else if (!why.empty()) {
    note.Printf("%s It is set aside as %s.", RefusedText(what, path.Text(), why).c_str(), aside.Text());
  } else if (bytes && ReplaceFileWith(path.Text(), bytes, static_cast<size_t>(size))) {
    note.Printf("The %s %s was %s's (a run as that user left it), and Parlune could not have saved over it: it is "
                "set aside as %s, and a copy of your own takes its place.",
                what, path.Text(), owner.c_str(), aside.Text());
  } else {
    note.Printf("The %s %s was %s's (a run as that user left it), and Parlune could not have saved over it: it is "
                "set aside as %s. It could not be copied back (%s).",
                what, path.Text(), owner.c_str(), aside.Text(), std::strerror(bytes ? errno : readError));
  }
  std::free(bytes);
  SayAtStart(w, note);
}

// The user folder, and every folder above it, must be the user's (or
// root's) alone: in one another user may change, nothing of it is read
// and nothing is saved there, and the chat says why.
bool UserFolderRefused(RCLWorld* w) {
  const std::string why = UserFolder && *UserFolder ? ContentDistrust(UserFolder) : "";
  if (why.empty()) return false;
  Str note;
  note.Printf("Your user folder %s is not yours alone: %s. Parlune reads none of your rules and world there, and "
              "keeps nothing you teach, until no other user may change it.",
              UserFolder, why.c_str());
  SayAtStart(w, note);
  return true;
}

}  // namespace

int RCLWorld::StartupLogic() {
  TakeFolderLock(this);
  userFolderRefused = UserFolderRefused(this);
  // Empty: nothing of the user folder is read or written.
  const char* userFolder = userFolderRefused ? "" : UserFolder;
  const Str shipped = ParluneFile(AppFolder, kGroundRulesName, "xml");
  const Str user = ParluneFile(userFolder, kGroundRulesName, "xml");
  const Str world = ParluneFile(userFolder, kWorldName, "xml");
  const Str mine = ParluneFile(userFolder, kMyRulesName, ".plu");
  if (!folderShared) {
    SetAsideIfNotOwn(this, "world file", world);
    SetAsideIfNotOwn(this, "identity file", ParluneFile(userFolder, kIdentityName, "bin"));
    SetAsideIfNotOwn(this, "rules file", mine);
  }
  int64_t g, s, u;
  const bool shippedRefused = NoteIfRefused(this, "ground rules file", shipped);
  const bool userRefused = NoteIfRefused(this, "ground rules file", user);
  const double shippedVersion = shippedRefused ? 0 : ReadRulesFileHeader(shipped.Text(), &g, &s, &u);
  const double userVersion = userRefused ? 0 : ReadRulesFileHeader(user.Text(), &g, &s, &u);
  const Str none;
  const Str& ground = userVersion == 0 || shippedVersion > userVersion ? (shippedRefused ? none : shipped) : user;
  const Str houseS = ParluneFile(AppFolder, kHouseRulesName, ".plu");
  const Str houseU = ParluneFile(userFolder, kHouseRulesName, ".plu");
  const FileTicks times[3] = {Ticks(ground), Ticks(houseS), Ticks(houseU)};
  groundContent = ContentMark(ground);
  houseSContent = ContentMark(houseS);
  houseUContent = ContentMark(houseU);
  NoteIfSkipped(this, "ground rules file", shipped);
  NoteIfSkipped(this, "ground rules file", user);
  NoteIfSkipped(this, "world file", world);
  NoteIfSkipped(this, "identity file", ParluneFile(userFolder, kIdentityName, "bin"));
  // Beside another assistant nothing is set aside: what another user
  // could have written is still not read.
  const bool worldRefused = NoteIfRefused(this, "world file", world);
  const double worldVersion = worldRefused ? 0 : ReadRulesFileHeader(world.Text(), &g, &s, &u);
  int loaded = 0;
  bool backupQueued = false;
  if (!folderShared && !mine.IsEmpty()) TakeUpStoppedSave(this, mine);
  // A save killed while writing one of these in place (a file with two
  // names) left its old contents aside: kept and told before either is read.
  for (const Str* file : {&world, &mine})
    if (!folderShared && !file->IsEmpty())
      for (const std::string& kept : CheckCutSaves(file->Text())) {
        Str note;
        note.Printf("A save of %s was cut short: it may be damaged. Its earlier contents are kept as %s.",
                    file->Text(), kept.c_str());
        startNotes.Add(note.Text(), 0);
      }
  const bool exists = worldVersion != 0 || FileExists(world.Text());
  const std::string why = exists ? WhyOutdated(this, world, mine, times) : "";
  const bool current = exists && why.empty() && !worldRefused;
  // The world as it is before it is read: the next save writes over only
  // this one, another program's world being kept aside first (SaveLogic).
  const FileSeen worldSeen = SeeFile(world.Text());
  if (current) loaded = LoadXML(world.Text());
  if (loaded) ClaimOldTimers(this);
  // The world holds the rules; a rules file in no shape to be read is
  // still said, as every file the start skips is.
  if (loaded && !mine.IsEmpty()) NoteIfSkipped(this, "rules file", mine);
  if (!loaded) {
    // A world that would not load is kept aside like an outdated one, so
    // the next save does not overwrite it. Another assistant's world is
    // left where it is. An outdated one (a rules file edited after it was
    // saved, new ground rules) may be damaged as well: that is told too.
    const Str aside = BackupName(world);
    const bool putAside = !folderShared && exists && std::rename(world.Text(), aside.Text()) == 0;
    const bool readable = putAside && worldVersion != 0 && IsRuleWorldFile(aside.Text());
    if (putAside && (current || !readable))
      NoteWorldPutAside(this, aside);
    else if (putAside)
      NoteWorldRebuilt(this, why, aside);
    loaded = LoadXML(ground.Text());
    if (readable) KeepOldTimers(this, aside);
    QueueRuleFile(this, houseS);
    QueueRuleFile(this, houseU);
    QueueRuleFile(this, ParluneFile(userFolder, kSecretRulesName, ".plu"));
    backupQueued = QueueOwnRules(this, mine);
    QueueRuleFile(this, ParluneFile(userFolder, kTweaksName, ".plu"));
  }
  // A rules file that could not be read leaves what only the world set
  // aside holds of the user's rules: named, once its backup (when one was
  // queued) has run.
  const Str aside = BackupName(world);
  if (!folderShared && !mine.IsEmpty() && !NotReadableAs(mine.Text()).empty() &&
      FileExists(aside.Text())) {
    if (backupQueued)
      lostRulesWorld = aside;
    else
      SayOwnRulesLacked(aside, true);
  }
  // Without any ground rules (no sentence can be read) the assistant can
  // still be closed.
  if (rules->topLevel.Count() == 0) InstallExitRules(this);
  log->sessionStart = CurrentTimeStamp();
  log->SetCreator(CreatorID());
  groundTime = times[0];
  houseSTime = times[1];
  houseUTime = times[2];
  CheckContextAll();
  worldPath = world;
  // A world built again was put aside: nothing of another's is there.
  if (!folderShared) NoteFileSeen(world.Text(), loaded && current ? worldSeen : SeeFile(world.Text()), "rule world file");
  ownRulesGeneration = startGeneration = rules->generation;
  ownRulesHeld = HasOwnRules(this);
  // What the rules file holds now: the world holds it (loaded) or is built
  // from it (queued), so a change made to it later is a hand edit.
  bool missing = false;
  ownRulesWritten = ReadContent(mine, &ownRulesText, &missing) || missing;
  ownRulesThere = !missing;
  rulesContent = ownRulesWritten ? (ownRulesThere ? ContentMarkOf(ownRulesText) : kNoFile) : "";
  return loaded;
}

int RCLWorld::SaveLogic() {
  if (worldPath.IsEmpty()) return 0;
  if (folderShared) {
    rclprintf("Not saved: another Parlune is using the user folder\n");
    return 0;
  }
  log->Write();
  // The rules file first: a world written after it is known to hold it.
  SaveOwnRules();
  rulesAtSaveKept = false;
  rulesAtSave.clear();
  // The world holds what the rules file held when last read or written; a
  // file not known so (a FIFO) is recorded as unknown.
  rulesContent = ownRulesWritten ? (ownRulesThere ? ContentMarkOf(ownRulesText) : kNoFile) : "";
  KeepChangedWorldAside(worldPath);
  if (!SaveXML(worldPath.Text())) {
    // The old world, loaded at the next start, would lack what was taught
    // since: it goes aside, and the next start builds the world again and
    // reads the rules file. Said, with why, once a reason.
    const int error = errno;
    const Str aside = BackupName(worldPath);
    const bool moved = FileExists(worldPath.Text()) && std::rename(worldPath.Text(), aside.Text()) == 0;
    if (error != worldSaveFailure) {
      worldSaveFailure = error;
      Str note;
      note.Printf("Your rule world could not be saved to %s: %s.%s%s", worldPath.Text(), SaveErrorText(error),
                  moved ? " The world before is set aside as " : "", moved ? aside.Text() : "");
      if (moved) note.Append(", and the next start builds the world again from your rules file.");
      rclprintf("%s\n", note.Text());
      ShowMessage(note.Text());
    }
  } else {
    worldSaveFailure = 0;
  }
  return 0;
}

namespace {

// A line as compared: without byte-order marks, a carriage return or the
// blanks around it (an editor that changed only those added nothing).
std::string LineKey(const std::string& text, size_t at, size_t end) {
  while (end - at >= 3 && text.compare(at, 3, "\xEF\xBB\xBF") == 0) at += 3;
  while (at < end && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  while (end > at && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(at, end - at);
}

// The lines of text that are not lines of before, in place; the others
// (and the end line of a save) blank, so that a line keeps its number.
std::string AddedLines(const std::string& text, const std::string& before) {
  std::vector<std::string> known;
  for (size_t at = 0; at < before.size();) {
    size_t end = before.find('\n', at);
    if (end == std::string::npos) end = before.size();
    known.push_back(LineKey(before, at, end));
    at = end + 1;
  }
  std::sort(known.begin(), known.end());
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::string key = LineKey(text, at, end);
    const bool old = std::binary_search(known.begin(), known.end(), key) ||
                     key.compare(0, std::strlen(kSavedRulesEnd), kSavedRulesEnd) == 0;
    if (!old) out += line;
    if (end < text.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace

void RCLWorld::TakeInHandEdit(const Str& mine, const std::string* now) {
  Str note;
  if (!now) {
    note.Printf("Your rules file %s was removed while Parlune ran; it is written again from the rules you taught.",
                mine.Text());
  } else {
    // Kept whole under a name no save replaces, then what it added read
    // as the start reads the file, each statement on its own.
    const Str aside = FreeNameBeside("_edited");
    const bool kept = !aside.IsEmpty() && ReplaceMadeName(aside.Text(), now->data(), now->size());
    ShowAndSayAll();
    ReadOwnRulesText(AddedLines(*now, ownRulesText), mine.Text());
    if (kept)
      note.Printf("Your rules file %s was changed while Parlune ran: what was added to it was read, and the changed "
                  "file is kept as %s.",
                  mine.Text(), aside.Text());
    else
      note.Printf("Your rules file %s was changed while Parlune ran: what was added to it was read.", mine.Text());
  }
  ShowMessage(note.Text());
  ownRulesThere = now != nullptr;
  ownRulesText = now ? *now : "";
}

int RCLWorld::SaveOwnRules() {
  if (worldPath.IsEmpty() || folderShared) return 0;
  const Str mine = OwnRulesBeside(worldPath);
  Tab<RCLRule*> all, own;
  rules->AllInOrder(all);
  for (RCLRule* r : all)
    if (static_cast<uint64_t>(r->creator) == CreatorID()) own.Add(r);
  all.Release();
  ownRulesHeld = ownRulesHeld || own.Count() > 0;
  ReorderByDependency(own);
  Str text;
  for (const RCLRule* r : own) {
    RAtomList words;
    ReconstructRule(r, words);
    Str line;
    ReconstructText(words, line, 1);
    text.AppendStr(line);
    text.Append("\n");
  }
  own.Release();
  std::string written(text.Text() ? text.Text() : "", static_cast<size_t>(text.Len()));
  const bool none = written.empty();
  // What the file holds now: a change made by hand since it was last read
  // or written is read (or kept) before it is written over.
  std::string now;
  bool missing = false;
  const bool regular = ReadContent(mine, &now, &missing);
  if (ownRulesWritten && (regular || missing) && (!regular ? ownRulesThere : !ownRulesThere || now != ownRulesText)) {
    // Once: a file that changes again meanwhile is taken in at the next.
    static int depth = 0;
    if (depth == 0) {
      ++depth;
      TakeInHandEdit(mine, regular ? &now : nullptr);
      const int r = SaveOwnRules();
      --depth;
      return r;
    }
  }
  // Unchanged statements are not written again.
  if (ownRulesWritten && StatementsOf(ownRulesText) == written && (ownRulesThere || none)) return 1;
  if (!ownRulesWritten && regular && StatementsOf(now) == written) {
    // What the file already holds: written again, it would only look newer
    // than the world and move the older backup out.
    ownRulesWritten = ownRulesThere = true;
    ownRulesText = std::move(now);
    return 1;
  }
  // No rule of the user's was ever in this world (a rules file that was
  // not read, a world saved without them, a FIFO or a device in its place):
  // emptying the file would lose them, so only rules the user deleted
  // empty it.
  const bool unread = !NotReadableAs(mine.Text()).empty();
  if (none && !ownRulesHeld && (unread || HoldsStatements(mine))) {
    rclprintf("Your rules file %s was kept: this world holds none of its rules\n", mine.Text());
    return 0;
  }
  // A rules file skipped at the start (a FIFO, a folder) with nothing
  // taught since: the world holds all there is, and no save is owed.
  if (unread && rules->generation == startGeneration) {
    rclprintf("Your rules file %s was skipped, and nothing was taught since the start\n", mine.Text());
    return 0;
  }
  long long number = 0, known = 0;
  IsWholeSave(now, &number);
  IsWholeSave(ownRulesText, &known);
  if (!none) written += SaveEnd(written, std::max(number, known) + 1);
  // The old rules become the backup only once the new ones are written
  // (a failed write loses nothing), and keep the rules file's name until
  // the new file takes it in one rename: whenever the save is stopped, a
  // whole rules file is there, and a whole new one beside it is taken up
  // at the next start.
  bool unconfirmed = false;
  if (!WriteRulesFile(mine, written, &unconfirmed)) {
    const int why = errno;
    SayOwnRulesNotSaved(this, mine, why, written);
    // The file holds the new rules, not confirmed on the disk: they are
    // what it is known to hold, not a change made by hand.
    if (unconfirmed) {
      ownRulesWritten = ownRulesThere = true;
      ownRulesText = written;
    }
    return 0;
  }
  SayOwnRulesSavedAgain(this, mine);
  ownRulesWritten = ownRulesThere = true;
  ownRulesText = std::move(written);
  return 1;
}

// What the user teaches is written to the rules file at most this long
// after it changed, so a crash or a kill loses at most that moment: the
// first unwritten change asks for the write, and the changes after it go
// with that write, however many come meanwhile (a rules file run, a loop,
// a sentence every second).
constexpr int64_t kOwnRulesDelayMs = 2000;

void RCLWorld::NoteRuleChanges(bool typed) {
  if (worldPath.IsEmpty() || folderShared || !eventQueue || !running.load()) return;
  const bool changed = rules->generation != ownRulesGeneration;
  if (!changed && !typed) return;
  if (changed) {
    ownRulesGeneration = rules->generation;
    ownRulesHeld = ownRulesHeld || HasOwnRules(this);
  }
  if (ownRulesChange == ownRulesSaved)
    eventQueue->SendLater(kHotSaveRules, ownRulesChange + 1, kOwnRulesDelayMs);
  ++ownRulesChange;
}

void RCLWorld::SaveOwnRulesDue() {
  if (!running.load() || ownRulesSaved == ownRulesChange) return;
  ownRulesSaved = ownRulesChange;
  if (!rulesAtSaveKept) {
    // What "exit without saving" puts back: the rules file as the last
    // save left it.
    const Str mine = OwnRulesBeside(worldPath);
    int64_t size = 0;
    char* bytes = ReadFileBytes(mine.Text(), &size);
    // Only a file that is not there at all is one to remove; an empty one
    // reads as no bytes, and one that cannot be read is left alone.
    struct stat st;
    const bool stated = lstat(mine.Text(), &st) == 0;
    rulesAtSaveExisted = stated || errno != ENOENT;
    rulesAtSaveRead = bytes != nullptr || (stated && S_ISREG(st.st_mode) && st.st_size == 0);
    rulesAtSave.assign(bytes ? bytes : "", bytes ? static_cast<size_t>(size) : 0);
    std::free(bytes);
    rulesAtSaveKept = true;
  }
  SaveOwnRules();
}

void RCLWorld::DropUnsavedRules() {
  if (!rulesAtSaveKept || worldPath.IsEmpty() || folderShared) return;
  rulesAtSaveKept = false;
  const Str mine = OwnRulesBeside(worldPath);
  // A change made by hand since the last write is no teaching to drop: it
  // is kept under a name of its own first.
  std::string now;
  bool missing = false;
  if (ReadContent(mine, &now, &missing) && ownRulesWritten && (!ownRulesThere || now != ownRulesText)) {
    const Str aside = FreeNameBeside("_edited");
    if (!aside.IsEmpty() && ReplaceMadeName(aside.Text(), now.data(), now.size())) {
      Str note;
      note.Printf("Your rules file %s was changed while Parlune ran; the changed file is kept as %s.", mine.Text(),
                  aside.Text());
      ShowMessage(note.Text());
    }
  }
  if (!rulesAtSaveExisted) {
    std::remove(mine.Text());
    return;
  }
  if (!rulesAtSaveRead) return;
  bool unconfirmed = false;
  WriteRulesFile(mine, rulesAtSave, &unconfirmed);
}

void RCLWorld::SayOwnRulesLacked(const Str& path, bool atStart) {
  const std::vector<std::string> lacked = OwnRulesLackedFrom(path.Text());
  if (lacked.empty()) return;
  // Named to a bound: the count says the rest.
  constexpr size_t kNamed = 20;
  std::string names;
  for (size_t k = 0; k < lacked.size() && k < kNamed; ++k)
    names += (k ? ", \"" : "\"") + lacked[k] + "\"";
  if (lacked.size() > kNamed) names += " and " + std::to_string(lacked.size() - kNamed) + " more";
  Str note;
  note.Printf(
      "Your rules file could not be read, and the world before, kept as %s, holds %zu %s of yours "
      "that this world lacks: %s. Put the rules file back as a regular file and start Parlune "
      "again, or teach %s again.",
      path.Text(), lacked.size(), lacked.size() == 1 ? "rule" : "rules", names.c_str(),
      lacked.size() == 1 ? "it" : "them");
  if (atStart)
    startNotes.Add(note.Text(), 0);
  else
    ShowMessage(note.Text());
}

void RCLWorld::LetGoOfUserFolder() {
  if (folderLock >= 0) close(folderLock);
  folderLock = -1;
}

bool IsStartupRulesFile(const char* path) {
  if (!path) return false;
  const Str files[] = {ParluneFile(AppFolder, kHouseRulesName, ".plu"), ParluneFile(UserFolder, kHouseRulesName, ".plu"),
                       ParluneFile(UserFolder, kSecretRulesName, ".plu"), ParluneFile(UserFolder, kMyRulesName, ".plu"),
                       ParluneFile(UserFolder, kTweaksName, ".plu")};
  for (const Str& f : files)
    if (!f.IsEmpty() && f == path) return true;
  return IsOwnRulesFile(path);
}

bool IsOwnRulesFile(const char* path) {
  const Str mine = ParluneFile(UserFolder, kMyRulesName, ".plu");
  // Its backup is read in its place when it is not a regular file.
  return path && !mine.IsEmpty() && (mine == path || BackupName(mine) == path);
}

void RCLWorld::KeepUnreadRules(const char* path) {
  if (!IsOwnRulesFile(path)) return;
  // The next save writes the rules file from the rules that were read: the
  // statements that were not go to a file of their own, never replaced.
  int64_t size = 0;
  char* bytes = ReadFileBytes(path, &size);
  if (!bytes) return;
  const Str aside = FreeNameBeside("_unread");
  const bool kept = !aside.IsEmpty() && ReplaceMadeName(aside.Text(), bytes, static_cast<size_t>(size));
  std::free(bytes);
  if (!kept) return;
  Str note;
  note.Printf("Some of your rules could not be read back; the whole rules file is kept as %s.", aside.Text());
  ShowMessage(note.Text());
}
