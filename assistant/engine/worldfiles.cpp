// Start-up and saving: which rule world the assistant starts from, and
// writing it and the user's own rules back.
#include "assistant/engine/worldfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

namespace {

FileTicks Ticks(const Str& path) {
  uint64_t t = 0;
  GetFileModTime(path.Text(), &t);
  return static_cast<FileTicks>(t);
}

// The file of a ".plu" rule text that exists and is not empty, queued to
// run as input.
void QueueRuleFile(RCLWorld* w, const Str& path) {
  if (GetFileSize(path.Text()) > 0) w->eventQueue->SendInput(path.Text(), kHotRunFile);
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
// lock goes with the descriptor, so a crashed assistant leaves none.
void TakeFolderLock(RCLWorld* world) {
  const Str path = ParluneFile(UserFolder, kWorldName, "lock");
  if (path.IsEmpty()) return;
  const int fd = open(path.Text(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    world->folderLock = fd;
    return;
  }
  const bool held = errno == EWOULDBLOCK;
  close(fd);
  if (!held) return;
  world->folderShared = true;
  world->startNotes.Add(
      "Another Parlune is using this user folder: what you teach here is not kept. Close this one and "
      "teach the other.",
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
  const bool current = times[0] == saved[0] && times[1] == saved[1] && times[2] == saved[2];
  if (current) loaded = LoadXML(world.Text());
  if (!loaded) {
    // A world that would not load is kept aside like an outdated one, so
    // the next save does not overwrite it. Another assistant's world is
    // left where it is.
    const Str aside = BackupName(world);
    if (!folderShared && (worldVersion != 0 || FileExists(world.Text())) &&
        std::rename(world.Text(), aside.Text()) == 0 && (current || worldVersion == 0))
      NoteWorldPutAside(this, aside);
    loaded = LoadXML(ground.Text());
    QueueRuleFile(this, houseS);
    QueueRuleFile(this, houseU);
    QueueRuleFile(this, ParluneFile(UserFolder, "parlune_secret_rules", ".plu"));
    QueueRuleFile(this, ParluneFile(UserFolder, kMyRulesName, ".plu"));
    QueueRuleFile(this, ParluneFile(UserFolder, "parlune_my_tweaks", ".plu"));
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
  return loaded;
}

int RCLWorld::SaveLogic() {
  if (worldPath.IsEmpty()) return 0;
  if (folderShared) {
    rclprintf("Not saved: another Parlune is using the user folder\n");
    return 0;
  }
  log->Write();
  if (!SaveXML(worldPath.Text()) && FileExists(worldPath.Text())) {
    // The old world, loaded at the next start, would lack what was taught
    // since: it goes aside, and the next start builds the world again and
    // reads the rules file written below.
    std::rename(worldPath.Text(), BackupName(worldPath).Text());
  }
  Str drive, folder, name, ext;
  worldPath.SplitPath(&drive, &folder, &name, &ext);
  const Str mine = ParluneFile(folder.Text(), kMyRulesName, ".plu");
  Tab<RCLRule*> all, own;
  rules->AllInOrder(all);
  for (RCLRule* r : all)
    if (static_cast<uint64_t>(r->creator) == CreatorID()) own.Add(r);
  all.Release();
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
  // The old rules become the backup only once the new ones are written:
  // a failed write loses nothing.
  Str fresh(mine);
  fresh.Append(".new");
  if (!ReplaceFileWith(fresh.Text(), text.Text(), static_cast<size_t>(text.Len()))) return 0;
  if (FileExists(mine.Text())) std::rename(mine.Text(), BackupName(mine).Text());
  std::rename(fresh.Text(), mine.Text());
  return 0;
}

void RCLWorld::LetGoOfUserFolder() {
  if (folderLock >= 0) close(folderLock);
  folderLock = -1;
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
  Str aside;
  for (int n = 1; n < 1000 && aside.IsEmpty(); ++n) {
    Str name;
    name.Printf(n == 1 ? "%s_unread" : "%s_unread%d", kMyRulesName, n);
    const Str candidate = ParluneFile(UserFolder, name.Text(), ".plu");
    if (!FileExists(candidate.Text())) aside = candidate;
  }
  const bool kept = !aside.IsEmpty() && ReplaceFileWith(aside.Text(), bytes, static_cast<size_t>(size));
  std::free(bytes);
  if (!kept) return;
  Str note;
  note.Printf("Some of your rules could not be read back; the whole rules file is kept as %s.", aside.Text());
  ShowMessage(note.Text());
}
