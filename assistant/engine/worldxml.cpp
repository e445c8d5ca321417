// RCLWorld::SaveXML and LoadXML, and the trees' XML form.
#include "assistant/engine/worldxml.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assistant/engine/calendar.h"
#include "assistant/engine/parser.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/consoleprint.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "scene/types/uid.h"
#include "script/text/xmlnode.h"

// A world keeps every tree a parse may build, with the elements around it.
static_assert(kMaxWorldDepth > RCLParser::kDepthLimit, "a world must hold the deepest tree a parse makes");

namespace {

constexpr int kBuild = RCLLog::kBuild;

XmlNode* NewChild(XmlNode* parent, const char* tag) {
  XmlNode* c = parent->AddChild(tag, "");
  c->Release();
  return c;
}

void AddDouble10(XmlNode* n, const char* name, double v) {
  char text[64];
  CFormat(text, sizeof text, "%.10lg", v);
  n->AddAttribute(name, text);
}

void AddInt64(XmlNode* n, const char* name, int64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  n->AddAttribute(name, text);
}

// "wdbl" and "wi64" of an atom whose kind does not already say them.
void AddAtomNumbers(XmlNode* n, const RCLAtom* a) {
  if (a->number != 0 && a->Kind() != Stock(kStockNumber)) {
    char text[64];
    CFormat(text, sizeof text, "%22.16le", a->number);
    n->AddAttribute("wdbl", text);
  }
  if (a->integer != 0 && a->Kind() != Stock(kStockLongInt)) AddInt64(n, "wi64", a->integer);
}

bool Attr(const XmlNode* n, const char* name, Str& out) { return n->GetAttribute(name, out) != 0; }

// A moment's ticks from a file are used as the calendar's: out of its years
// they would overflow every sum made with them, so the atom's text, which
// names the same minute, gives them instead (none when it names none).
void CheckMoment(RCLAtom* a) {
  if (TicksInCalendar(a->integer)) return;
  int64_t ticks = 0;
  a->integer = ParseCalendarText(a->Text(), &ticks) ? ticks : 0;
}

// An atom of the kind's text ("@" added when missing), with its numbers
// from its text for numbers and long integers, then from the attributes.
RCLAtom* ReadAtom(RCLWorld* w, const XmlNode* n, const char* text, const char* kindText) {
  RCLAtom* kind = w->NewNameSpace(kindText);
  RCLAtom* a = w->NewAtom(text, kind);
  if (kind == Stock(kStockNumber)) a->number = CStrtod(text, nullptr);
  if (kind == Stock(kStockLongInt)) a->integer = ParseDecimalInt(text);
  Str v;
  if (Attr(n, "wdbl", v)) a->number = CStrtod(v.Text(), nullptr);
  if (Attr(n, "wi64", v)) a->integer = ParseDecimalInt(v.Text());
  if (kind == w->NewNameSpace("datetime")) CheckMoment(a);
  return a;
}

void AddRuleElement(RCLWorld* w, XmlNode* rules, const RCLRule* r) {
  XmlNode* e = NewChild(rules, "Rule");
  e->AddAttribute("name", r->name ? r->name->Text() : "");
  if (r->head) e->AddAttribute("nonterm", r->head->Text());
  if (r->outcome) e->AddAttribute("proc", r->outcome->Text());
  if (r->precondition) e->AddAttribute("precond", r->precondition->Text());
  if (r->precedence) {
    e->AddAttribute("prtag", r->precedence->category->Text());
    AddDouble10(e, "prval", r->precedence->value);
  }
  if (r->selectOver) {
    e->AddAttribute("sotag", r->selectOver->category->Text());
    AddDouble10(e, "soval", r->selectOver->value);
  }
  AddInt64(e, "ruid", r->stamp);
  AddInt64(e, "creator", r->creator);
  for (int k = 0; k < r->body.Count(); ++k) {
    XmlNode* t = NewChild(e, "Token");
    t->AddAttribute("namespace", r->body[k]->Kind()->Text());
    t->AddAttribute("value", r->body[k]->Text());
    AddAtomNumbers(t, r->body[k]);
  }
  for (int k = 0; k < r->marks.Count(); ++k)
    NewChild(e, "Mark")->AddAttribute("name", r->marks[k]->Text());
  if (r->context) RCLXTree::AddToXML(NewChild(e, "Context"), r->context);
  if (r->auxiliary) RCLXTree::AddToXML(NewChild(e, "Aux"), r->auxiliary);
}

// The tree of a "Context" or "Aux" child: its first child element.
RCLXTree* ChildTree(RCLWorld* w, const XmlNode* holder) {
  return holder && holder->ChildCount() > 0 ? w->LoadXTree(holder->Child(0)) : nullptr;
}

// One "Rule" element filed, or skipped when it lacks a head, an outcome
// or a body. Taken in anew, it gets a new name and is made by the user.
void LoadRule(RCLWorld* w, const XmlNode* e, bool anew = false) {
  Str name, head, proc, precond, v;
  if (!anew) Attr(e, "name", name);
  RAtomList body;
  Tab<const XmlNode*> marks;
  const XmlNode* context = nullptr;
  const XmlNode* aux = nullptr;
  for (int k = 0; k < e->ChildCount(); ++k) {
    const XmlNode* c = e->Child(k);
    if (c->tag == "Mark") {
      marks.Add(c);
    } else if (c->tag == "Token") {
      Str value, kind;
      if (Attr(c, "value", value) && Attr(c, "namespace", kind))
        body.Add(ReadAtom(w, c, value.Text(), kind.Text()));
    } else if (c->tag == "Context" && !context) {
      context = c;
    } else if (c->tag == "Aux" && !aux) {
      aux = c;
    }
  }
  if (!Attr(e, "nonterm", head) || !Attr(e, "proc", proc) || body.Count() == 0) {
    marks.Release();
    return;
  }
  auto* r = new RCLRule(w->NewNonTerm(head.Text()), body, w->FindProc(proc.Text(), 1));
  const int32_t number = name.IsEmpty() ? 0 : ParseRuleNumber(name.Text());
  if (name.IsEmpty() || number >= kMaxFiledRuleNumber)
    name.Printf("rule%d", w->rules->highestNumber + 1);
  r->SetRuleName(w->NewAtom(name.Text(), Stock(kStockRule)), 0);
  if (Attr(e, "precond", precond)) r->SetPrecondition(w->FindPrecond(precond.Text(), 1));
  r->SetContext(ChildTree(w, context));
  r->SetAuxiliary(ChildTree(w, aux));
  Str tag;
  if (Attr(e, "prtag", tag) && Attr(e, "prval", v))
    r->SetPrecedence(w->NewString(tag.Text()), CStrtod(v.Text(), nullptr));
  if (Attr(e, "sotag", tag) && Attr(e, "soval", v))
    r->SetSelectOver(w->NewString(tag.Text()), CStrtod(v.Text(), nullptr));
  for (const XmlNode* m : marks) {
    Str markName;
    Attr(m, "name", markName);
    RCLAtom* mark = w->NewString(markName.Text());
    if (!r->HasMark(mark)) r->AddMark(mark);
  }
  marks.Release();
  if (Attr(e, "ruid", v) && ParseDecimalInt(v.Text()) != 0) r->stamp = ParseDecimalInt(v.Text());
  r->creator =
      Attr(e, "creator", v) ? ParseDecimalInt(v.Text()) : static_cast<int64_t>(w->CreatorID());
  if (anew) r->creator = w->NewRulesCreator();
  w->rules->AddRule(r);
  if (r->context) w->SettleLiveness(r);
}

// Counts the elements of a file before it is parsed; false past the limit
// or when it cannot be read.
bool FewEnoughElements(const char* path) {
  FILE* f = OpenRegularFile(path);  // a FIFO would wait for a writer
  if (!f) return false;
  long opens = 0, total = 0;
  char buf[65536];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) {
    for (size_t k = 0; k < n; ++k) opens += buf[k] == '<';
    total += static_cast<long>(n);
    if (opens > kMaxWorldElements || total > kMaxWorldBytes) break;
  }
  // A count cut short by a failed read proves nothing of the file.
  const bool failed = std::ferror(f);
  if (failed) SayReadFailed(path, errno, "it was not read");
  std::fclose(f);
  return !failed && opens <= kMaxWorldElements;
}

// Line 2's value after `name="`, or null.
const char* HeaderValue(const char* line, const char* name) {
  const size_t len = std::strlen(name);
  for (const char* p = std::strstr(line, name); p; p = std::strstr(p + 1, name))
    if (p[len] == '=' && p[len + 1] == '"') return p + len + 2;
  return nullptr;
}

// The document's "RCLWorld" root when it is a rule world of this build or
// older, else null.
const XmlNode* WorldRoot(const XmlNode* doc) {
  const XmlNode* root = doc->tag == "xml" ? (doc->ChildCount() > 0 ? doc->Child(0) : nullptr) : doc;
  return root && root->tag == "RCLWorld" ? root : nullptr;
}

bool FromLaterBuild(const XmlNode* root) {
  Str v;
  return Attr(root, "parlune_build", v) && ParseDecimalInt(v.Text()) > kBuild;
}

XmlReadLimits WorldLimits() {
  XmlReadLimits limits;
  limits.maxBytes = kMaxWorldBytes;
  limits.maxDepth = kMaxWorldDepth;
  // A world cut between elements would read as a shorter one, and the next
  // save would replace the user's rules with it.
  limits.keepOpenAtEnd = false;
  return limits;
}

// The document of a world file within the reader's bounds, or null.
XmlNode* ReadWorldDocument(const char* path) {
  if (!FewEnoughElements(path)) return nullptr;
  auto* doc = new XmlNode;
  if (doc->ReadFile(path, WorldLimits())) return doc;
  doc->Release();
  return nullptr;
}

// Whether the reader takes the file back as a world.
bool ReadsBack(const char* path) {
  XmlNode* doc = ReadWorldDocument(path);
  const bool ok = doc && WorldRoot(doc);
  if (doc) doc->Release();
  return ok;
}

}  // namespace

// Read as the next start will read it, so a download cut short is not
// installed in place of whole rules.
bool IsRuleWorldFile(const char* path) {
  XmlNode* doc = ReadWorldDocument(path);
  if (!doc) return false;
  const XmlNode* root = WorldRoot(doc);
  const bool ok = root && !FromLaterBuild(root) && root->FindChild("Rules") >= 0;
  doc->Release();
  return ok;
}

void RCLXTree::AddToXML(XmlNode* parent, const RCLXTree* tree) {
  XmlNode* e = NewChild(parent, "XTree");
  e->AddAttributeInt("species", static_cast<int>(tree->Type()));
  if (tree->Atom()) e->AddAttribute("namespace", tree->Atom()->Kind()->Text());
  switch (tree->Type()) {
    case kXTerminal:
      if (tree->Atom()) {
        e->AddAttribute("terminal", tree->Atom()->Text());
        AddAtomNumbers(e, tree->Atom());
      }
      break;
    case kXRuleCall:
      if (tree->Atom()) e->AddAttribute("rule", tree->Atom()->Text());
      break;
    case kXProcCall:
      if (tree->Atom()) e->AddAttribute("proc", tree->Atom()->Text());
      break;
    case kXError:
      e->AddAttribute("error", tree->Text() ? tree->Text() : "");
      break;
    default:
      break;
  }
  if (tree->NonTerm()) e->AddAttribute("nonterm", tree->NonTerm()->Text());
  for (int k = 0; k < tree->Count(); ++k)
    if (tree->Child(k)) AddToXML(e, tree->Child(k));
}

RCLXTree* RCLWorld::LoadXTree(const XmlNode* e) {
  if (!e || !(e->tag == "XTree")) return nullptr;
  Str v, kind;
  RCLXTree* t = nullptr;
  if (Attr(e, "terminal", v)) {
    t = new RCLXTree(kXTerminal, Attr(e, "namespace", kind)
                                     ? ReadAtom(this, e, v.Text(), kind.Text())
                                     : nullptr);
  } else if (Attr(e, "rule", v)) {
    t = new RCLXTree(kXRuleCall, NewAtom(v.Text(), Stock(kStockRule)));
  } else if (Attr(e, "proc", v)) {
    t = new RCLXTree(kXProcCall, FindProc(v.Text(), 1));
  } else if (Attr(e, "species", v)) {
    if (ParseDecimalInt(v.Text()) != kXList) return nullptr;
    t = new RCLXTree(kXList);
  } else if (Attr(e, "error", v)) {
    t = new RCLXTree(v.Text());
  } else {
    return nullptr;
  }
  if (Attr(e, "nonterm", v)) t->SetNonTerm(NewNonTerm(v.Text()));
  for (int k = 0; k < e->ChildCount(); ++k)
    if (RCLXTree* c = LoadXTree(e->Child(k))) t->Append(c);
  return t;
}

int RCLWorld::SaveXML(const char* path) {
  auto* doc = new XmlNode;
  doc->tag = "xml";
  doc->AddAttribute("version", "1.0");
  doc->AddAttribute("encoding", "UTF-8");
  XmlNode* root = NewChild(doc, "RCLWorld");
  root->AddAttributeInt("parlune_build", kBuild);
  AddDouble10(root, "rules_version", rulesVersion);
  AddInt64(root, "groundTime", groundTime);
  if (houseSTime) AddInt64(root, "houseSTime", houseSTime);
  if (houseUTime) AddInt64(root, "houseUTime", houseUTime);
  // What the world was built from and holds, by content: the start
  // compares these, not the files' times, which a clock set ahead (or
  // back) makes lie.
  const std::pair<const char*, const std::string*> contents[] = {{"groundContent", &groundContent},
                                                                 {"houseSContent", &houseSContent},
                                                                 {"houseUContent", &houseUContent},
                                                                 {"rulesContent", &rulesContent}};
  for (const auto& [name, value] : contents)
    if (!value->empty()) root->AddAttribute(name, value->c_str());
  // The identity the user's rules were made by, for a world whose identity
  // file was lost.
  AddInt64(root, "identity", static_cast<int64_t>(CreatorID()));
  XmlNode* list = NewChild(root, "Rules");
  Tab<RCLRule*> all;
  rules->AllInOrder(all);
  for (const RCLRule* r : all) AddRuleElement(this, list, r);
  all.Release();
  // Written beside the old file and renamed over it, so a failed write
  // leaves the last good world; the file keeps what it was (its mode, group,
  // attributes and links).
  ReplacingFile file;
  int ok = file.Open(path) ? 1 : 0;
  const int out = ok ? fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0) : -1;
  FILE* stream = out >= 0 ? fdopen(out, "w") : nullptr;
  if (stream) {
    doc->WriteStream(stream);
    ok = std::fflush(stream) == 0 && !std::ferror(stream);
    if (std::fclose(stream) != 0) ok = 0;
  } else {
    if (out >= 0) close(out);
    ok = 0;
  }
  doc->Release();
  // A world the reader would refuse at the next start would put every rule
  // aside: the old file stays instead, and the console says why. Read
  // through the descriptor: a file written in place has no name yet.
  char written[40];
  std::snprintf(written, sizeof written, "/proc/self/fd/%d", file.Fd());
  if (ok && !ReadsBack(written)) {
    rclprintf("The rules were not saved: %s would be too large to read again, so the old file is kept\n", path);
    ok = 0;
    errno = EFBIG;
  }
  if (!ok || !file.Commit()) return 0;
  worldPath = path;
  return 1;
}

int RCLWorld::LoadXML(const char* path) {
  XmlNode* doc = ReadWorldDocument(path);
  if (!doc) return 0;
  worldPath = path;
  const XmlNode* root = WorldRoot(doc);
  Str v;
  const int ok = root && !FromLaterBuild(root);
  if (ok) {
    if (Attr(root, "rules_version", v)) {
      rulesVersion = CStrtod(v.Text(), nullptr);
      log->SetRulesVersion(rulesVersion);
    }
    if (Attr(root, "identity", v)) savedIdentity = static_cast<uint64_t>(ParseDecimalInt(v.Text()));
    const int at = root->FindChild("Rules");
    const XmlNode* list = at >= 0 ? root->Child(at) : nullptr;
    for (int k = 0; list && k < list->ChildCount(); ++k)
      if (list->Child(k)->tag == "Rule") LoadRule(this, list->Child(k));
  }
  doc->Release();
  return ok;
}

std::string ReadRulesFileHeaderText(const char* path, const char* name) {
  FILE* f = OpenRegularFile(path);
  if (!f) return "";
  char line[4096];
  std::string out;
  if (std::fgets(line, sizeof line, f) && std::fgets(line, sizeof line, f))
    if (const char* p = HeaderValue(line, name))
      if (const char* end = std::strchr(p, '"')) out.assign(p, static_cast<size_t>(end - p));
  std::fclose(f);
  return out;
}

namespace {

// The number of timer n whose stored value the element files ("the time
// of timer n", its repetition or action), or -1.
int TimerOfElement(const XmlNode* e) {
  Str proc;
  if (e->tag != "Rule" || !Attr(e, "proc", proc) || !(proc == "LLgetval")) return -1;
  int token = 0, n = -1;
  for (int k = 0; k < e->ChildCount(); ++k) {
    const XmlNode* c = e->Child(k);
    if (c->tag != "Token") continue;
    Str value, kind;
    Attr(c, "value", value);
    Attr(c, "namespace", kind);
    const char* v = value.Text() ? value.Text() : "";
    const bool fits = token < 4 ? kind == "@word" && FitsTimerBody(token, v) : token == 4 && kind == "@number";
    if (!fits) return -1;
    if (token == 4) {
      const double d = CStrtod(v, nullptr);
      n = d >= 0 && d <= INT32_MAX && d == static_cast<int>(d) ? static_cast<int>(d) : -1;
    }
    ++token;
  }
  return token == 5 ? n : -1;
}

// Whether a stored tree names a rule: names that belong to the world it
// was saved in.
bool NamesARule(const XmlNode* e) {
  Str v;
  if (Attr(e, "rule", v) || (Attr(e, "namespace", v) && v == "@rule")) return true;
  for (int k = 0; k < e->ChildCount(); ++k)
    if (NamesARule(e->Child(k))) return true;
  return false;
}

}  // namespace

bool FitsTimerBody(int k, const char* word) {
  static const char* const kWords[] = {"the", nullptr, "of", "timer"};
  if (k < 0 || k > 3 || !word) return false;
  if (kWords[k]) return std::strcmp(word, kWords[k]) == 0;
  return std::strcmp(word, "time") == 0 || std::strcmp(word, "repetition") == 0 || std::strcmp(word, "action") == 0;
}

void RCLWorld::TakeTimersFrom(const char* path, std::vector<int>* lost) {
  XmlNode* doc = ReadWorldDocument(path);
  if (!doc) return;
  const XmlNode* root = WorldRoot(doc);
  const int at = root ? root->FindChild("Rules") : -1;
  const XmlNode* list = at >= 0 ? root->Child(at) : nullptr;
  // A timer taught as the user's is in the user's rules file already.
  std::vector<std::pair<int, const XmlNode*>> found;
  std::vector<int> naming;
  for (int k = 0; list && k < list->ChildCount(); ++k) {
    const XmlNode* e = list->Child(k);
    Str creator;
    const int n = TimerOfElement(e);
    if (n < 0 || (Attr(e, "creator", creator) && !(creator == "0"))) continue;
    found.emplace_back(n, e);
    if (NamesARule(e)) naming.push_back(n);
  }
  for (const auto& [n, e] : found)
    if (std::find(naming.begin(), naming.end(), n) == naming.end()) LoadRule(this, e, true);
  std::sort(naming.begin(), naming.end());
  naming.erase(std::unique(naming.begin(), naming.end()), naming.end());
  if (lost) *lost = naming;
  doc->Release();
}

std::vector<std::string> RCLWorld::OwnRulesLackedFrom(const char* path) {
  std::vector<std::string> lacked;
  XmlNode* doc = ReadWorldDocument(path);
  if (!doc) return lacked;
  const XmlNode* root = WorldRoot(doc);
  const int at = root ? root->FindChild("Rules") : -1;
  const XmlNode* list = at >= 0 ? root->Child(at) : nullptr;
  const int64_t mine = static_cast<int64_t>(CreatorID());
  for (int k = 0; list && k < list->ChildCount(); ++k) {
    const XmlNode* e = list->Child(k);
    Str creator, head;
    if (e->tag != "Rule" || !Attr(e, "creator", creator) ||
        ParseDecimalInt(creator.Text()) != mine || !Attr(e, "nonterm", head))
      continue;
    RAtomList body;
    for (int j = 0; j < e->ChildCount(); ++j) {
      const XmlNode* c = e->Child(j);
      Str value, kind;
      if (c->tag == "Token" && Attr(c, "value", value) && Attr(c, "namespace", kind))
        body.Add(ReadAtom(this, c, value.Text(), kind.Text()));
    }
    if (body.Count() == 0) continue;
    const RCLRule probe(NewNonTerm(head.Text()), body, nullptr);
    if (rules->FindByExample(&probe)) continue;
    // A slot of the body ("_number") reads as the user taught it: "a number".
    RAtomList said;
    for (int j = 0; j < body.Count(); ++j) {
      const char* text = body[j]->Text() ? body[j]->Text() : "";
      if (body[j]->Kind() == Stock(kStockNonTerminal) && text[0] == '_' && text[1]) {
        said.Add(NewWord(std::strchr("aeiou", text[1]) ? "an" : "a"));
        said.Add(NewWord(text + 1));
      } else {
        said.Add(body[j]);
      }
    }
    RString words;
    ReconstructText(said, words, 1);
    lacked.emplace_back(words.Text() ? words.Text() : "");
  }
  doc->Release();
  return lacked;
}

double ReadRulesFileHeader(const char* path, int64_t* groundTime, int64_t* houseSTime,
                           int64_t* houseUTime) {
  *groundTime = *houseSTime = *houseUTime = 0;
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  char line[4096];
  double version = 0;
  if (std::fgets(line, sizeof line, f) && std::fgets(line, sizeof line, f)) {
    if (const char* p = HeaderValue(line, "rules_version")) version = CStrtod(p, nullptr);
    if (const char* p = HeaderValue(line, "groundTime")) *groundTime = ParseDecimalInt(p);
    if (const char* p = HeaderValue(line, "houseSTime")) *houseSTime = ParseDecimalInt(p);
    if (const char* p = HeaderValue(line, "houseUTime")) *houseUTime = ParseDecimalInt(p);
  }
  std::fclose(f);
  return version;
}
