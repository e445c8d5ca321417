/*
 * Gathers a session's records as an XML tree with one element per kind of record, and saves that
 * tree as a time-stamped file. The constructor builds the skeleton, the recording methods turn
 * atom lists into text through the world and append it under their element, and Write adds the new
 * rules last, just before saving. The element pointers are borrowed: the document alone keeps the
 * nodes alive, and its release in the destructor ends them all. The cloud preference lives in the
 * world's rule store instead, so its two methods ignore the enabled flag.
 */
#include "assistant/engine/rcllog.h"

#include <cstdio>
#include <cstring>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "scene/types/uid.h"
#include "script/text/xmlnode.h"

namespace {

constexpr const char kLogFolder[] = "ParluneLogs";
constexpr const char kLastCommandFile[] = "lastcmd.txt";

// A new child element, the parent holding the only reference.
XmlNode* NewChild(XmlNode* parent, const char* tag, const char* text = "") {
  XmlNode* c = parent->AddChild(tag, text);
  // AddChild leaves a reference with its caller as well. Once it is given up, the returned pointer
  // is good only while the parent keeps the child.
  c->Release();
  return c;
}

// Falls back to the current directory when UserFolder is null, giving "./lastcmd.txt". A folder
// that already ends in a slash of either kind gets no second one.
Str InUserFolder(const char* name) {
  Str path(UserFolder ? UserFolder : ".");
  if (!path.EndsWith("/") && !path.EndsWith("\\")) path.Append("/");
  path.Append(name);
  return path;
}

// The preference rule's shape, as a probe of the store.
RCLRule* CloudProbe(RCLWorld* w) {
  RAtomList body;
  body.Add(w->NewWord("using"));
  body.Add(Stock(kStockThe));
  body.Add(w->NewWord("cloud"));
  return new RCLRule(Stock(kStockNtCondition), body, Stock(kStockLLgetval));
}

// The probe serves only for the comparison and is freed here; the result belongs to the rule
// store. Null when the store has no such rule, which both callers test for.
RCLRule* CloudRule(RCLWorld* w) {
  RCLRule* probe = CloudProbe(w);
  RCLRule* found = w->rules->FindByExample(probe);
  delete probe;
  return found;
}

void AddStatement(RCLWorld* w, XmlNode* to, const RAtomList& atoms) {
  Str text;
  w->ReconstructText(atoms, text, 1);
  NewChild(to, "Statement", text.Text());
}

// The "Uses" elements stay sorted by "proc" in strcmp order, so a binary search finds the name or
// the place to insert it. With "add" and "send" filed, "make" compares below "send" (hi = 1), then
// above "add" (lo = 1), and goes in at 1, between them.
void CountUse(XmlNode* usage, const char* name) {
  int lo = 0, hi = usage->ChildCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    Str proc;
    usage->Child(mid)->GetAttribute("proc", proc);
    const int c = std::strcmp(name, proc.Text());
    if (c == 0) {
      XmlNode* uses = usage->Child(mid);
      Str count;
      uses->GetAttribute("count", count);
      const int at = uses->FindAttribute("count");
      char text[16];
      std::snprintf(text, sizeof text, "%d", static_cast<int>(ParseDecimalInt(count.Text())) + 1);
      uses->RemoveAttribute(at);
      uses->AddAttribute("count", text);
      return;
    }
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  auto* uses = new XmlNode;
  uses->tag = "Uses";
  uses->AddAttribute("proc", name);
  uses->AddAttributeInt("count", 1);
  // Put straight into the child table, which takes over the reference from new; hence no Release
  // as in NewChild.
  usage->children.InsertAt(lo, uses);
}

}  // namespace

int ReadTextFile(const char* path, Str& out) {
  const int64_t size = GetFileSize(path);
  if (size < 1 || size >= (int64_t(1) << 31)) return 0;
  char* text = ReadFileText(path);
  if (!text) return 0;
  // The string takes over the buffer, so it is not freed here.
  out.Adopt(text);
  return 1;
}

RCLLog::RCLLog(RCLWorld* w) : world(w) {
  document = new XmlNode;
  document->tag = "xml";
  document->AddAttribute("version", "1.0");
  document->AddAttribute("encoding", "UTF-8");
  root = NewChild(document, "ParluneLog");
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(CurrentTimeStamp()));
  root->AddAttribute("time", text);
  root->AddAttribute("platform", "osx");
  root->AddAttributeInt("parlune_build", kBuild);
  usage = NewChild(root, "Usage");
  multiple = NewChild(root, "Multiple");
  incomprehensible = NewChild(root, "Incomprehensible");
  newRules = NewChild(root, "NewRules");
  // RecordNewRules compares rule stamps with this moment: rules stamped earlier do not count as
  // new.
  sessionStart = CurrentTimeStamp();
}

RCLLog::~RCLLog() { document->Release(); }

void RCLLog::SetCreator(uint64_t identity) {
  const int at = root->FindAttribute("creator");
  if (at >= 0) root->RemoveAttribute(at);
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(identity));
  root->InsertAttribute(0, "creator", text);
}

void RCLLog::SetRulesVersion(double value) {
  const int at = root->FindAttribute("rules_version");
  if (at >= 0) root->RemoveAttribute(at);
  char text[64];
  CFormat(text, sizeof text, "%g", value);
  root->AddAttribute("rules_version", text);
}

int RCLLog::UseCloudPref() {
  const RCLRule* r = CloudRule(world);
  if (!r || !r->auxiliary || !r->auxiliary->Atom()) return -1;
  return r->auxiliary->Atom() == Stock(kStockYes) ? 1 : 0;
}

void RCLLog::SetUseCloudPref(int flag) {
  RCLRule* r = CloudRule(world);
  // Undecided drops only the value. The rule stays in the store, UseCloudPref then gives -1, and a
  // later choice reuses the same rule.
  if (flag < 0) {
    if (r) r->SetAuxiliary(nullptr);
    return;
  }
  if (!r) {
    RCLRule* probe = CloudProbe(world);
    r = world->NewRule(probe->head, probe->body, probe->outcome);
    delete probe;
    r->SetPrecedence(world->NewString("startup"), 15);
  }
  r->SetAuxiliary(new RCLXTree(kXTerminal, Stock(flag ? kStockYes : kStockNo)));
}

// Counts the procedure behind a call, then does the same for its arguments. A node that yields no
// name, such as a list or a terminal, ends the walk there, so calls below it are not counted.
void RCLLog::RecordUsage(const RCLXTree* tree) {
  if (!enabled || !tree) return;
  const RCLAtom* name = nullptr;
  if (tree->Type() == kXProcCall) {
    name = tree->Atom();
  } else if (tree->Type() == kXRuleCall) {
    const RCLRule* r = world->rules->FindRule(tree->Atom());
    if (r) name = r->outcome;
  }
  if (!name) return;
  CountUse(usage, name->Text());
  for (int k = 0; k < tree->Count(); ++k) RecordUsage(tree->Child(k));
}

void RCLLog::Incomprehensible(const RAtomList& atoms) {
  if (enabled) AddStatement(world, incomprehensible, atoms);
}

void RCLLog::Multiple(const RAtomList& atoms) {
  if (enabled) AddStatement(world, multiple, atoms);
}

// Each call appends every matching rule again; Forget is what empties the section.
void RCLLog::RecordNewRules() {
  if (!enabled) return;
  auto record = [&](RCLRule* r) {
    if (r->stamp < sessionStart || r->HasMark(Stock(kStockPrivate))) return;
    RAtomList words;
    world->ReconstructRule(r, words);
    Str text;
    world->ReconstructText(words, text, 1);
    NewChild(newRules, "Rule", text.Text());
  };
  Tab<RCLRule*> all;
  world->rules->AllInOrder(all);
  for (RCLRule* r : all) record(r);
  all.Release();
}

// Usage counts and crash commands are kept. The emptied sections themselves stay in the document,
// so the member pointers remain valid.
void RCLLog::Forget() {
  if (!enabled) return;
  for (XmlNode* n : {multiple, incomprehensible, newRules})
    while (n->ChildCount() > 0) n->RemoveChild(n->ChildCount() - 1);
}

void RCLLog::CheckForCrashLog() {
  Str text;
  if (!ReadTextFile(InUserFolder(kLastCommandFile).Text(), text) || text.IsEmpty()) return;
  if (!crash) crash = NewChild(root, "CrashCommand");
  NewChild(crash, "Command", text.Text());
}

// An empty list removes the file, which marks the command as finished; a file still there at the
// next CheckForCrashLog names a command that was never cleared.
void RCLLog::SaveForCrashLog(const RAtomList& atoms) {
  if (!enabled) return;
  const Str path = InUserFolder(kLastCommandFile);
  if (atoms.Count() == 0) {
    std::remove(path.Text());
    return;
  }
  Str text;
  world->ReconstructText(atoms, text, 1);
  text.Append("\n");
  SaveFileReplacing(path.Text(), text.Text(), static_cast<size_t>(text.Len()), nullptr);
}

int RCLLog::Write() {
  if (!enabled) return 1;
  // Must come before the document is saved, or the file would lack the session's rules.
  RecordNewRules();
  const Str folder = InUserFolder(kLogFolder);
  if (!MakeDirs(folder.Text())) return 0;
  Str path;
  path.Printf("%s%clog%lld.xml", folder.Text(), '/', static_cast<long long>(CurrentTimeStamp()));
  return document->WriteFile(path.Text());
}
