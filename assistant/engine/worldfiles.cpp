// Start-up and saving: which rule world the assistant starts from, and
// writing it and the user's own rules back.
#include "assistant/engine/worldfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "assistant/engine/enginetime.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/replacefile.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/worldxml.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"
#include "assistant/shell/hotstream.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "scene/types/uid.h"

void (*TheRulesSaveStepHook)(const char* step) = nullptr;

namespace {

// The last line of a rules file a save wrote (of one holding any rules): a
// save's new file is taken up only when it ends so. The reader skips it as
// a comment, and files without it (a hand-written one, an older save's)
// read as ever.
constexpr char kSavedRulesEnd[] = "// The end of the rules Parlune saved.\n";

FileTicks Ticks(const Str& path) {
  uint64_t t = 0;
  GetFileModTime(path.Text(), &t);
  return static_cast<FileTicks>(t);
}

// The file of a ".plu" rule text that exists and is not empty, queued to
// run as input. Anything but a regular file (a FIFO would wait for a
// writer for ever, a device may never end) is skipped, and the chat says
// so.
void QueueRuleFile(RCLWorld* w, const Str& path) {
  struct stat st {};
  if (path.IsEmpty() || stat(path.Text(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    Str note;
    note.Printf("The rules file %s is not a regular file: it was skipped.", path.Text());
    w->startNotes.Add(note.Text(), 0);
    return;
  }
  if (st.st_size > 0) w->eventQueue->SendInput(path.Text(), kHotRunFile);
}

}  // namespace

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
  const int fd = open(path.Text(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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
  return ReplaceFileWith(fresh->Text(), text.data(), text.size(), path.Text());
}

void SaveStep(const char* step) {
  if (TheRulesSaveStepHook) TheRulesSaveStepHook(step);
}

// The file as it is now under its backup name, the file itself left in
// place: a second name for it, or where the folder allows none, a copy.
void KeepBackupOf(const Str& path) {
  struct stat st {};
  if (lstat(path.Text(), &st) != 0) return;
  const Str backup = BackupName(path);
  Str linked = backup;
  linked.Append(".link");
  unlink(linked.Text());
  if (link(path.Text(), linked.Text()) == 0) {
    if (std::rename(linked.Text(), backup.Text()) != 0) unlink(linked.Text());
    return;
  }
  int64_t size = 0;
  char* bytes = ReadFileBytes(path.Text(), &size);
  if (bytes || (S_ISREG(st.st_mode) && st.st_size == 0))
    ReplaceFileWith(backup.Text(), bytes ? bytes : "", static_cast<size_t>(size));
  std::free(bytes);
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
    const std::string temp = folder + "/" + e->d_name;
    struct stat st {};
    if (lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(temp.c_str()) == 0)
      rclprintf("Removed %s, left by a save that did not finish\n", temp.c_str());
  }
  closedir(dir);
}

// The bytes of the regular file at path, read through one descriptor that
// never follows a link or waits (a FIFO), up to one byte past the world's
// bound whatever size the file claims (a sparse one of gigabytes); its
// stat in st. False for anything else.
bool ReadRegular(const Str& path, std::string* bytes, struct stat* st) {
  const int fd = open(path.Text(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fstat(fd, st) == 0 && S_ISREG(st->st_mode);
  char chunk[65536];
  while (ok && bytes->size() <= static_cast<size_t>(kMaxWorldBytes)) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

bool EndsAsASaveEnds(const std::string& text) {
  const size_t n = std::strlen(kSavedRulesEnd);
  return text.size() > n && text.size() <= static_cast<size_t>(kMaxWorldBytes) && text.compare(text.size() - n, n, kSavedRulesEnd) == 0 && text[text.size() - n - 1] == '\n';
}

// A save stopped between writing the new rules file beside the old one and
// renaming it (a kill, a crash, a lost power) left the newest rules there:
// they take the rules file's place before anything reads it. Only the
// whole of that last save does: newer than the rules file and ending as a
// save ends (a copy cut short by a full disk has the fresh time of a new
// file). Any other (older, empty, cut short, a file no save wrote) is kept
// aside under a name of its own, never taken over the rules file, and the
// chat says where. What is taken is the bytes that were checked; a link,
// a FIFO or a folder is left as it is, never read.
void TakeUpStoppedSave(RCLWorld* world, const Str& mine) {
  RemoveStoppedTemps(mine);
  Str fresh = mine;
  fresh.Append(".new");
  std::string bytes;
  struct stat st {};
  if (!ReadRegular(fresh, &bytes, &st)) return;
  if (SameBytes(mine, bytes)) {
    // Taken up already (stopped before the name was removed), or the save
    // it was to replace.
    unlink(fresh.Text());
    return;
  }
  struct stat now {};
  const bool older = stat(mine.Text(), &now) == 0 && IsOlder(st, now);
  if (!older && EndsAsASaveEnds(bytes)) {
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
              fresh.Text(), older ? "older than your rules file" : bytes.empty() ? "empty" : "cut short", aside.Text());
  world->startNotes.Add(note.Text(), 0);
}

// A save of the rules file that could not write: said in the chat with its
// reason, once for the same text and reason (each later change and the
// exit try again), and said again once a save works.
void SayOwnRulesNotSaved(RCLWorld* world, const Str& mine, int error, const std::string& text) {
  rclprintf("Your rules file %s could not be saved: %s\n", mine.Text(), std::strerror(error));
  if (world->ownRulesFailure == error && world->ownRulesFailedText == text) return;
  world->ownRulesFailure = error;
  world->ownRulesFailedText = text;
  Str note;
  note.Printf("Your rules could not be saved to %s: %s. What you taught answers in this session; the save is tried "
              "again at your next change and at exit.",
              mine.Text(), std::strerror(error));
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

int RCLWorld::StartupLogic() {
  TakeFolderLock(this);
  const Str shipped = ParluneFile(AppFolder, kGroundRulesName, "xml");
  const Str user = ParluneFile(UserFolder, kGroundRulesName, "xml");
  const Str world = ParluneFile(UserFolder, kWorldName, "xml");
  int64_t g, s, u;
  const double shippedVersion = ReadRulesFileHeader(shipped.Text(), &g, &s, &u);
  const double userVersion = ReadRulesFileHeader(user.Text(), &g, &s, &u);
  const Str& ground = userVersion == 0 || shippedVersion > userVersion ? shipped : user;
  const Str houseS = ParluneFile(AppFolder, kHouseRulesName, ".plu");
  const Str houseU = ParluneFile(UserFolder, kHouseRulesName, ".plu");
  const FileTicks times[3] = {Ticks(ground), Ticks(houseS), Ticks(houseU)};
  int64_t saved[3];
  const double worldVersion = ReadRulesFileHeader(world.Text(), &saved[0], &saved[1], &saved[2]);
  int loaded = 0;
  const Str mine = ParluneFile(UserFolder, kMyRulesName, ".plu");
  if (!folderShared && !mine.IsEmpty()) TakeUpStoppedSave(this, mine);
  const bool current = times[0] == saved[0] && times[1] == saved[1] && times[2] == saved[2] &&
                       !RulesFileIsNewer(mine, world);
  if (current) loaded = LoadXML(world.Text());
  if (!loaded) {
    // A world that would not load is kept aside like an outdated one, so
    // the next save does not overwrite it. Another assistant's world is
    // left where it is. An outdated one (a rules file edited after it was
    // saved, new ground rules) may be damaged as well: that is told too.
    const Str aside = BackupName(world);
    if (!folderShared && (worldVersion != 0 || FileExists(world.Text())) &&
        std::rename(world.Text(), aside.Text()) == 0 &&
        (current || worldVersion == 0 || !IsRuleWorldFile(aside.Text())))
      NoteWorldPutAside(this, aside);
    loaded = LoadXML(ground.Text());
    QueueRuleFile(this, houseS);
    QueueRuleFile(this, houseU);
    QueueRuleFile(this, ParluneFile(UserFolder, kSecretRulesName, ".plu"));
    QueueRuleFile(this, mine);
    QueueRuleFile(this, ParluneFile(UserFolder, kTweaksName, ".plu"));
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
  ownRulesGeneration = rules->generation;
  ownRulesHeld = HasOwnRules(this);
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
  if (!SaveXML(worldPath.Text()) && FileExists(worldPath.Text())) {
    // The old world, loaded at the next start, would lack what was taught
    // since: it goes aside, and the next start builds the world again and
    // reads the rules file.
    std::rename(worldPath.Text(), BackupName(worldPath).Text());
  }
  return 0;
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
  if (!none) written += kSavedRulesEnd;
  if (ownRulesWritten && written == ownRulesText) return 1;
  if (!ownRulesWritten && SameBytes(mine, written)) {
    // What the file already holds: written again, it would only look newer
    // than the world and move the older backup out.
    ownRulesWritten = true;
    ownRulesText = std::move(written);
    return 1;
  }
  // No rule of the user's was ever in this world (a rules file that was
  // not read, a world saved without them, a FIFO or a device in its place):
  // emptying the file would lose them, so only rules the user deleted
  // empty it.
  struct stat st {};
  const bool unread = stat(mine.Text(), &st) == 0 && !S_ISREG(st.st_mode);
  if (none && !ownRulesHeld && (unread || HoldsStatements(mine))) {
    rclprintf("Your rules file %s was kept: this world holds none of its rules\n", mine.Text());
    return 0;
  }
  // The old rules become the backup only once the new ones are written
  // (a failed write loses nothing), and keep the rules file's name until
  // the new file takes it in one rename: whenever the save is stopped, a
  // whole rules file is there, and a whole new one beside it is taken up
  // at the next start.
  Str fresh;
  if (!WriteBeside(mine, written, &fresh)) {
    SayOwnRulesNotSaved(this, mine, errno, written);
    return 0;
  }
  SaveStep("written beside");
  KeepBackupOf(mine);
  SaveStep("backup kept");
  if (std::rename(fresh.Text(), mine.Text()) != 0) {
    SayOwnRulesNotSaved(this, mine, errno, written);
    return 0;
  }
  SaveStep("replaced");
  SayOwnRulesSavedAgain(this, mine);
  ownRulesWritten = true;
  ownRulesText = std::move(written);
  return 1;
}

// What the user teaches is written to the rules file a moment after it
// changed, so a crash or a kill loses at most that moment; a burst of
// sentences (a rules file run, a loop) writes once, and a change that goes
// on and on is still written within a bound.
constexpr int64_t kOwnRulesDelayMs = 2000;
constexpr double kOwnRulesLatestSeconds = 10;

void RCLWorld::NoteRuleChanges(bool typed) {
  if (worldPath.IsEmpty() || folderShared || !eventQueue || !running.load()) return;
  const bool changed = rules->generation != ownRulesGeneration;
  if (!changed && !typed) return;
  if (changed) {
    ownRulesGeneration = rules->generation;
    ownRulesHeld = ownRulesHeld || HasOwnRules(this);
  }
  if (ownRulesChange == ownRulesSaved) firstUnsavedChange = EngineSeconds();
  eventQueue->SendLater(kHotSaveRules, ++ownRulesChange, kOwnRulesDelayMs);
}

void RCLWorld::SaveOwnRulesWhenQuiet(int change) {
  if (!running.load() || ownRulesSaved == ownRulesChange) return;
  if (change != ownRulesChange && EngineSeconds() - firstUnsavedChange < kOwnRulesLatestSeconds)
    return;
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
  if (!rulesAtSaveExisted) {
    std::remove(mine.Text());
    return;
  }
  if (!rulesAtSaveRead) return;
  Str fresh;
  if (WriteBeside(mine, rulesAtSave, &fresh)) std::rename(fresh.Text(), mine.Text());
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
  return false;
}

bool IsOwnRulesFile(const char* path) {
  const Str mine = ParluneFile(UserFolder, kMyRulesName, ".plu");
  return path && !mine.IsEmpty() && mine == path;
}

void RCLWorld::KeepUnreadRules(const char* path) {
  if (!IsOwnRulesFile(path)) return;
  // The next save writes the rules file from the rules that were read: the
  // statements that were not go to a file of their own, never replaced.
  int64_t size = 0;
  char* bytes = ReadFileBytes(path, &size);
  if (!bytes) return;
  const Str aside = FreeNameBeside("_unread");
  const bool kept = !aside.IsEmpty() && ReplaceFileWith(aside.Text(), bytes, static_cast<size_t>(size));
  std::free(bytes);
  if (!kept) return;
  Str note;
  note.Printf("Some of your rules could not be read back; the whole rules file is kept as %s.", aside.Text());
  ShowMessage(note.Text());
}
