// The sentence loop: a file or a typed text becomes atoms, input
// substitutions rewrite them, and each sentence is parsed, run, timed,
// remembered and answered.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assistant/engine/enginetime.h"
#include "assistant/engine/parser.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"
#include "core/base/distrust.h"
#include "core/base/fileutil.h"

namespace {

RCLXTree* FileError(const char* text) { return new RCLXTree(text); }

// Whether a sentence built by a rule marked to run during recording: the
// root and up to three first descendants are looked at.
bool RunsDuringRecord(RCLWorld* world, const RCLXTree* tree) {
  for (int k = 0; k < 4 && tree && tree->Type() == kXRuleCall && tree->Atom(); ++k) {
    const RCLRule* r = world->rules->FindRule(tree->Atom());
    if (!r) return false;
    if (r->HasMark(Stock(kStockRunDuringRecord))) return true;
    tree = tree->Count() > 0 ? tree->Child(0) : nullptr;
  }
  return false;
}

// Whether the parse is the engine's answer to a sentence it could not
// take: none, a refusal, or its "not understood" or "several ways" rule.
bool NotUnderstood(const RCLWorld* world, const RCLXTree* tree) {
  if (!tree || tree->Type() == kXError) return true;
  if (tree->Type() != kXRuleCall) return false;
  for (const WeakRuleList* list : {&world->rules->nothing, &world->rules->ambiguity})
    if (list->Count() > 0 && (*list)[0]->name == tree->Atom()) return true;
  return false;
}

bool NoBlankAfter(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool NoBlankBefore(char f) { return f && std::strchr("!),.:;>?]}", f); }
bool IsSpaceOrApostrophe(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\''; }

}  // namespace

int RCLWorld::RunWhole(const char* text, const std::string& name) {
  RAtomList atoms;
  Tokenize(RString(text), atoms);
  lineOfFile = "In " + name + ": ";
  const int ran = Respond2(atoms, false);
  lineOfFile.clear();
  return ran;
}

namespace {

// Whether a line ends inside a back-quoted string ("//" outside one starts
// a comment, as the tokenizer reads it).
bool EndsInsideBackQuote(const char* line, const char* end) {
  bool inside = false;
  for (const char* p = line; p < end; ++p) {
    if (*p == '`') inside = !inside;
    else if (!inside && p[0] == '/' && p + 1 < end && p[1] == '/') break;
  }
  return inside;
}

}  // namespace

int RCLWorld::RunStatements(char* text, char* stop, const std::string& name) {
  // One input cut into sentences at the end marks, as a typed text is: a
  // statement may wrap over lines, and each sentence runs on its own, so
  // one that fails loses only itself and is named by the line it starts
  // on. A line that ends inside a quote, or holds a NUL byte, has cut its
  // statement short: the unfinished one is dropped, never run as a
  // fragment, and the next line starts afresh (one cut inside a quote would
  // otherwise take every line after it). A line ends at a line feed, a
  // carriage return and line feed, or a carriage return alone (an older
  // editor's line end).
  int ran = 1;
  RAtomList pending;      // the words of the sentences under way
  int ended = 0;          // pending's words up to the last end mark
  int startLine = 0;      // the line the first of them came from
  int unfinishedLine = 0; // the line the unfinished sentence started on
  bool quoted = false;
  std::vector<std::pair<const RCLAtom*, std::string>> typed;
  auto runUpTo = [&](int count, int line) {
    if (count == 0) return;
    RAtomList sentences;
    for (int k = 0; k < count; ++k) sentences.Add(pending[k]);
    numbersAsTyped = typed;
    lineOfFile = "Line " + std::to_string(line) + " of " + name + ": ";
    if (!Respond2(sentences, true)) ran = 0;
    lineOfFile.clear();
  };
  auto reset = [&] {
    pending.Clear();
    typed.clear();
    ended = 0;
    startLine = unfinishedLine = 0;
    quoted = false;
  };
  int number = 1;
  for (char* line = text; line < stop; ++number) {
    char* end = line;
    while (end < stop && *end != '\n' && *end != '\r') ++end;
    char* next = end + (end + 1 < stop && end[0] == '\r' && end[1] == '\n' ? 2 : 1);
    if (end < stop) *end = 0;
    const size_t length = std::strlen(line);
    bool cut = length != static_cast<size_t>(end - line) || EndsInsideBackQuote(line, line + length);
    RAtomList atoms;
    Tokenize(RString(line), atoms);
    for (auto& n : numbersAsTyped) typed.push_back(std::move(n));
    for (int k = 0; k < atoms.Count(); ++k) {
      RCLAtom* a = atoms[k];
      if (pending.Count() == ended) unfinishedLine = number;
      if (pending.Count() == 0) startLine = number;
      pending.Add(a);
      if (a == Stock(kStockQuote)) quoted = !quoted;
      else if (!quoted && (a == Stock(kStockPeriod) || a == Stock(kStockQuestion) || a == Stock(kStockExclamation)))
        ended = pending.Count();
    }
    cut = cut || quoted;
    if (cut) {
      // The sentences ended before the cut run; the cut one is told.
      runUpTo(ended, startLine);
      ShowAndSay(("Line " + std::to_string(unfinishedLine ? unfinishedLine : number) + " of " + name +
                  ": this statement is cut short (inside a quote, or by a NUL byte) and was not read.")
                     .c_str());
      ShowAndSayAll();
      ran = 0;
      reset();
    } else if (ended > 0) {
      // The sentences ended by this line run now; one still under way
      // goes on on the next line.
      runUpTo(ended, startLine);
      RAtomList tail;
      for (int k = ended; k < pending.Count(); ++k) tail.Add(pending[k]);
      const int tailLine = unfinishedLine;
      const bool open = tail.Count() > 0;
      reset();
      if (open) {
        pending = tail;
        startLine = unfinishedLine = tailLine;
      }
    }
    line = next;
  }
  // The last statement needs no end mark.
  runUpTo(pending.Count(), startLine);
  return ran;
}

RCLXTree* RCLWorld::RunFile(const char* path, bool throughErrors) {
  rclprintf("Running from file %s\n", path);
  // Never waits at the open (a FIFO), and reads only regular files.
  struct stat st {};
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return FileError("not a regular file");
  // Nothing another user could have written runs as this user's.
  if (const std::string why = ContentDistrust(path); !why.empty()) {
    const std::string note = RefusedText("rules file", path, why, "run");
    rclprintf("%s\n", note.c_str());
    return FileError(note.c_str());
  }
  FILE* f = OpenRegularFile(path);
  long size = 0;
  if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (!f || size <= 0) {
    if (f) std::fclose(f);
    return FileError("couldn't get file length");
  }
  std::rewind(f);
  std::unique_ptr<char, decltype(&std::free)> text(static_cast<char*>(std::calloc(size + 1, 1)), std::free);
  if (!text) {
    std::fclose(f);
    return FileError("couldn't allocate storage for file");
  }
  const size_t got = std::fread(text.get(), 1, static_cast<size_t>(size), f);
  std::fclose(f);
  if (got != static_cast<size_t>(size)) return FileError("couldn't read file");
  lastRunFileText.assign(text.get(), static_cast<size_t>(size));
  const double began = EngineSeconds();
  // The byte-order marks an editor may put first (two when a file that
  // had one was saved again as one with a mark) are no words of the text.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  char* first = text.get();
  while (text.get() + size - first >= 3 && std::memcmp(first, kByteOrderMark, 3) == 0) first += 3;
  // A sentence that fails is named by its file (and line, read a line at
  // a time), not left a bare answer among the start's.
  const char* slash = std::strrchr(path, '/');
  const std::string name = slash ? slash + 1 : path;
  const int ran = throughErrors ? RunStatements(first, text.get() + size, name)
                                : RunWhole(first, name);
  text.reset();
  rclprintf("Execution time: %lf\n", EngineSeconds() - began);
  ConsoleScrollToEnd();
  return ran ? nullptr : FileError("Couldn't execute entire file");
}

void RCLWorld::Substitute(RAtomList& atoms) {
  RAtomList out;
  RAtomList lead;  // held for the walk
  lead.Add(NewWord("input"));
  lead.Add(NewWord("substitution"));
  lead.Add(NewWord("for"));
  const RCLIndex& index = rules->bodies;
  // Words between double quotes are taken as typed, as the sentence split
  // takes them: a rule statement's quoted name (a substitution's own among
  // them) must read back as it was written.
  bool quoted = false;
  for (int i = 0; i < atoms.Count();) {
    if (atoms[i] == Stock(kStockQuote)) quoted = !quoted;
    if (quoted || atoms[i] == Stock(kStockQuote)) {
      out.Add(atoms[i++]);
      continue;
    }
    RAtomList probeBody;
    for (int j = 0; j < 3; ++j) probeBody.Add(lead[j]);
    probeBody.Add(atoms[i]);
    RCLRule probe(nullptr, probeBody, nullptr);
    const RCLRule* chosen = nullptr;
    int chosenLength = 0;
    for (int k = index.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
      RCLTreez* t = index.NodeAt(k);
      if (!t) break;
      const auto* r = static_cast<const RCLRule*>(t->item);
      bool same = r->body.Count() >= 4;
      for (int j = 0; same && j < 4; ++j) same = r->body[j] == probeBody[j];
      if (!same) break;
      const int m = r->body.Count() - 3;
      if (m > atoms.Count() - i || !r->auxiliary) continue;
      bool matches = true;
      for (int j = 0; matches && j < m; ++j) matches = r->body[3 + j] == atoms[i + j];
      if (!matches) continue;
      if (m > chosenLength || (m == chosenLength && r->stamp > chosen->stamp)) chosen = r, chosenLength = m;
    }
    if (chosen) {
      for (int j = 0; j < chosen->auxiliary->Count(); ++j)
        if (const RCLXTree* c = chosen->auxiliary->Child(j)) out.Add(c->Atom());
      i += chosenLength;
    } else {
      out.Add(atoms[i]);
      ++i;
    }
  }
  atoms = out;
}

void RCLWorld::SplitSentences(const RAtomList& atoms, Tab<RAtomList*>& out) {
  bool quoted = false;
  RAtomList* current = nullptr;
  for (int k = 0; k < atoms.Count(); ++k) {
    RCLAtom* a = atoms[k];
    if (!current) out.Add(current = new RAtomList);
    if (a != Stock(kStockPeriod) || quoted) current->Add(a);
    if (a == Stock(kStockQuote)) quoted = !quoted;
    else if (!quoted && (a == Stock(kStockPeriod) || a == Stock(kStockQuestion) || a == Stock(kStockExclamation)))
      current = nullptr;
  }
}

void RCLWorld::TidySession() {
  if (!face || !face->link) return;
  if (!face->link->connected) {
    face->CloseLink();
  } else {
    if (face->lockState) face->Unlock();
    face->Flush();
  }
}

void RCLWorld::NameTheSentence(const RAtomList& sentence) {
  RString text;
  ReconstructText(sentence, text, 0);
  std::string label = "\"";
  label += text.Text() ? text.Text() : "";
  label += "\":";
  showList.Prepend(label.c_str(), 0);
}

int RCLWorld::Respond2(RAtomList& atoms, bool throughErrors, bool nameEach) {
  // Taken at once: the sentences this one runs are no lines of the file.
  const std::string where = std::move(lineOfFile);
  lineOfFile.clear();
  Substitute(atoms);
  Tab<RAtomList*> sentences;
  SplitSentences(atoms, sentences);
  int ran = 1;
  for (int k = 0; k < sentences.Count(); ++k) {
    RCLXTree* r = Perform(*sentences[k]);
    // Of a line of several sentences, each answer names its own, so that
    // a definition and the sentence run after it are told apart.
    const bool named = nameEach && sentences.Count() > 1;
    if (r && r->Type() == kXError) {
      ShowAndSay((where + (r->Text() ? r->Text() : "")).c_str());
      if (named) NameTheSentence(*sentences[k]);
      ShowAndSayAll();
      RCLXTree::Release(r);
      ran = 0;
      if (throughErrors) continue;
      break;
    }
    if (rulesReadBack >= 0 && r && r->Type() == kXTerminal && r->Atom() &&
        r->Atom()->Kind() == Stock(kStockRule)) {
      ++rulesReadBack;
      FinalSay(nullptr, 0, nullptr);  // what else the statement said
      RCLXTree::Release(r);
      continue;
    }
    // A named answer ("ok." included) follows its sentence's name.
    FinalSay(r, named || k == sentences.Count() - 1, named ? sentences[k] : nullptr);
    RCLXTree::Release(r);
  }
  for (RAtomList* s : sentences) delete s;
  sentences.Release();
  TidySession();
  return ran;
}

RCLXTree* RCLWorld::Perform(const RAtomList& atoms) {
  const double began = EngineSeconds();
  // The request keeps its own number: requests it performs again take the
  // next ones while it runs.
  const int number = ++commandNumber;
  log->SaveForCrashLog(atoms);
  pendingLines.Clear();
  RCLXTree* tree = parser->DoParse(atoms);
  const double parsed = EngineSeconds();
  RCLXTree* result = nullptr;
  const int mode = recordMode;
  const bool recordingNow = recording.Get() && (mode == 3 || mode == 4);
  if (recordingNow && NotUnderstood(this, tree)) {
    // A step that could only ever answer "not understood" is not kept: the
    // user hears why and may say it again in other words.
    RCLXTree* said = tree && tree->Type() != kXError ? RCLXTree::Eval(tree, nullptr, this) : nullptr;
    const RCLXTree* why = said && said->Type() == kXError ? said : tree;
    std::string text = why && why->Type() == kXError && why->Text() ? why->Text() : "Sorry, I don't understand.";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += " (not recorded)";
    RCLXTree::Release(said);
    result = new RCLXTree(text.c_str());
  } else if (recordingNow && !RunsDuringRecord(this, tree)) {
    result = RecordParse(tree);
  } else if (tree) {
    log->RecordUsage(tree);
    result = RCLXTree::Eval(tree, nullptr, this);
  }
  if (!dumpParses) {
    RCLXTree::Release(tree);
    tree = nullptr;
  }
  const double ranFor = EngineSeconds() - parsed;
  if (dumpParses) {
    rclprintf("Input:");
    for (int k = 0; k < atoms.Count(); ++k) rclprintf(" %s", atoms[k] ? atoms[k]->Text() : "");
    rclprintf("\n");
    if (tree) PrintXTreeInt(tree, 0, 1);
    if (result) {
      rclprintf("XTree %s\n", "Result:");
      PrintXTreeInt(result, 0, 0);
    } else {
      rclprintf("(null result)\n");
    }
    rclprintf("Show list(%d):", showList.Count());
    for (int k = 0; k < showList.Count(); ++k) rclprintf(" %s", showList.Text(k));
    rclprintf("\n");
    rclprintf("Say list:(%d)", sayList.Count());
    for (int k = 0; k < sayList.Count(); ++k) rclprintf(" %s", sayList.Text(k));
    rclprintf("\n");
    rclprintf("### Parse %lg sec (%d shifts), run %lg sec\n\n", parsed - began, static_cast<int>(parser->Shifts()),
              ranFor);
    RCLXTree::Release(tree);
    ConsoleScrollToEnd();
  }
  if (traceLevel) rclprintf("Parse %lg sec, run %lg sec\n", parsed - began, ranFor);
  RCLResolver* kept = nullptr;
  if (result && result->Type() == kXError) {
    delete resolver;
    resolver = nullptr;
    for (int k = history.Count() - 1; k >= 0 && !resolver; --k)
      if (history[k]->resolver) resolver = new RCLResolver(*history[k]->resolver, 1);
    if (!resolver) resolver = new RCLResolver(this);
  } else {
    kept = resolver;
    resolver = kept ? new RCLResolver(*kept, 1) : new RCLResolver(this);
  }
  AddCommand(number, atoms, kept);
  if (history.Count() > 0 && history[history.Count() - 1]->number == number)
    history[history.Count() - 1]->valued = result != nullptr;
  return result;
}

namespace {

// Where a text of n bytes may be cut without splitting a character.
size_t CharacterStart(const std::string& text, size_t n) {
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

bool RCLWorld::ReconstructWords(const StringList& list, RString& out, const std::atomic<int>* halt) {
  // Every word used to rescan the whole line for its last character and
  // its quotes: 131,072 words took seconds, with no way to halt them.
  constexpr int kHaltEvery = 1024;
  const char* const kEllipsis = "\xE2\x80\xA6";
  std::string line(out.Text() ? out.Text() : "");
  int quotes = 0;
  for (char ch : line) quotes += ch == '"';
  bool whole = true, halted = false;
  for (int k = 0; k < list.Count(); ++k) {
    if (halt && k % kHaltEvery == kHaltEvery - 1 && halt->load()) {
      halted = true;
      break;
    }
    if (line.size() > static_cast<size_t>(kMaxAnswerBytes)) {
      whole = false;
      break;
    }
    const char* word = list.Text(k) ? list.Text(k) : "";
    const char c = line.empty() ? 0 : line.back(), f = word[0];
    const bool noBlank = line.empty() || IsSpaceOrApostrophe(c) || IsSpaceOrApostrophe(f) || NoBlankBefore(f) ||
                         NoBlankAfter(c) || ((c == '"' || f == '"') && quotes % 2 == 1);
    if (!noBlank) line += ' ';
    line += word;
    for (const char* p = word; *p; ++p) quotes += *p == '"';
  }
  if (line.size() > static_cast<size_t>(kMaxAnswerBytes)) {
    line.resize(CharacterStart(line, kMaxAnswerBytes));
    whole = false;
  }
  if (!whole || halted || list.Cut()) line += kEllipsis;
  out = line.c_str();
  return !halted;
}

void RCLWorld::ShowWords(const StringList& list) {
  if (!commandBusy && list.Count() == 0) return;
  RString line;
  if (commandBusy) line.Printf("Parlune[%d]:", commandNumber);
  ReconstructWords(list, line, &interrupt);
  ShowMessage(line.Text());
}
