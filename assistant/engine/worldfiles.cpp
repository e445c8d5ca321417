// Start-up and saving: which rule world the assistant starts from, and
// writing it and the user's own rules back.
#include "assistant/engine/worldfiles.h"

#include <unistd.h>

#include <cstdio>

#include "assistant/engine/rcllog.h"
#include "assistant/engine/replacefile.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/worldxml.h"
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

}  // namespace

int RCLWorld::StartupLogic() {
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
  if (times[0] == saved[0] && times[1] == saved[1] && times[2] == saved[2])
    loaded = LoadXML(world.Text());
  if (!loaded) {
    // A world that would not load is kept aside like an outdated one, so
    // the next save does not overwrite it.
    if (worldVersion != 0 || FileExists(world.Text()))
      std::rename(world.Text(), BackupName(world).Text());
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
  log->Write();
  SaveXML(worldPath.Text());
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
