/*
 * Collects the registered texts into one flat array and answers lookups by binary search, so the
 * array's current order decides which searches work. Table nodes link themselves into global lists
 * as they are constructed; Gather later walks those lists and the phase tables, appending unsorted
 * entries. After SortFull, Find matches context and key, and FindMenuEntry matches path hash and
 * key among entries with a null context. SortByName serves the file reader and the first half of
 * Check, and full order must be restored before the next lookup.
 */
#include "ui/panels/translate.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/utils.h"
#include "phase/interface/phase.h"
#include "scene/types/fields.h"
#include "ui/panels/dlgtexts.h"
#include "ui/panels/guiarea.h"

// The list heads are constant-initialised, so they are null before any static constructor runs and
// nodes in other source files can register in any order.
ToolTipTable* TheToolTipTables = nullptr;
GuiTable* TheGuiTables = nullptr;
NamedToolTip* TheNamedToolTips = nullptr;
StringTable* TheStringTables = nullptr;
TranslationTable TheTranslations;

// next takes the old head before the body replaces it, so the list runs from the newest node to
// the oldest. Name and rows are kept as pointers and must outlive the node.
ToolTipTable::ToolTipTable(const char* n, const ToolTipRow* r) : name(n), rows(r), next(TheToolTipTables) {
  TheToolTipTables = this;
}
GuiTable::GuiTable(const char* n, const GuiRow* r, int32_t c) : name(n), rows(r), count(c), next(TheGuiTables) {
  TheGuiTables = this;
}
NamedToolTip::NamedToolTip(const char* n, const char* t) : name(n), text(t), next(TheNamedToolTips) {
  TheNamedToolTips = this;
}
StringTable::StringTable(const char* n, const char* const* p) : name(n), pairs(p), next(TheStringTables) {
  TheStringTables = this;
}

const char* const* StringTablePairs(const StrTablePair* table) {
  // Created on first call, so it is ready for any static initialiser, and never destroyed, so the
  // returned lists stay valid during shutdown too.
  static auto& made =
      *new std::deque<std::vector<const char*>>();  // a deque keeps earlier lists where they are
  std::vector<const char*>& pairs = made.emplace_back();
  for (const StrTablePair* p = table; p->key; ++p) {
    pairs.push_back(p->key);
    pairs.push_back(p->value);
  }
  // Gather's walk over the pairs stops at this null.
  pairs.push_back(nullptr);
  return pairs.data();
}

int32_t NameHash(const char* text) {
  // 64 bits are needed because h * 257 can pass 32 bits before the remainder is taken. "ab" gives
  // 97 * 257 + 98 = 25027, and a result is never negative.
  int64_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    h = (h * 257 + *p) % 2147483647;
  return static_cast<int32_t>(h);
}

int32_t ControlKey(int32_t kind, const int32_t path[4], const char* spec) {
  // Takes the last path element that isn't negative. With path {4, -2, 5, -1} v is 5; a radio
  // button with spec "2" then gets 5 * 1000 + 2 + 11000 = 16002.
  int32_t v = path[3] >= 0 ? path[3] : path[2] >= 0 ? path[2] : path[1] >= 0 ? path[1] : path[0];
  const int32_t number = std::atoi(spec ? spec : "");
  if (kind == kGuiRadioFirst || kind == kGuiRadio) {
    if (v >= 0) return v * 1000 + number + 11000;
    if (kind == kGuiRadioFirst) return -1;
  }
  if (v >= 0) return v;
  return kind == kGuiButton ? number + 10000 : -1;
}

namespace {

// The callback marker is the address -1, so it must be ruled out before the text is read.
bool HasText(const char* text) {
  return text && text != reinterpret_cast<const char*>(static_cast<intptr_t>(-1)) && *text;
}

// The full order: context as an unsigned address, name hash, key.
int CompareFull(const void* a, const void* b) {
  const auto* x = static_cast<const TranslationEntry*>(a);
  const auto* y = static_cast<const TranslationEntry*>(b);
  // Null becomes 0, so menu entries sort ahead of all others.
  const auto cx = reinterpret_cast<uintptr_t>(x->context), cy = reinterpret_cast<uintptr_t>(y->context);
  if (cx != cy) return cx < cy ? -1 : 1;
  if (x->nameHash != y->nameHash) return x->nameHash < y->nameHash ? -1 : 1;
  if (x->key != y->key) return x->key < y->key ? -1 : 1;
  return 0;
}

int CompareByName(const void* a, const void* b) {
  const auto* x = static_cast<const TranslationEntry*>(a);
  const auto* y = static_cast<const TranslationEntry*>(b);
  if (x->nameHash != y->nameHash) return x->nameHash < y->nameHash ? -1 : 1;
  if (x->key != y->key) return x->key < y->key ? -1 : 1;
  return 0;
}

void Log(const Str& line) { ErrorLog::Message(TheErrorLog, line); }

}  // namespace

TranslationTable::~TranslationTable() { Clear(); }

void TranslationTable::Clear() {
  for (int i = 0; i < entries.Count(); ++i) {
    std::free(entries[i].translated);
    // Only menu entries, known by their null context, own their English text; the others point
    // into the owners' tables.
    if (!entries[i].context) std::free(const_cast<char*>(entries[i].english));
  }
  entries.Clear();
  // The entries of menus point to these names, so both go together.
  for (int i = 0; i < menuNames.Count(); ++i) std::free(menuNames[i]);
  menuNames.Clear();
}

void TranslationTable::AddEntry(const void* context, const char* name, int32_t key, const char* english) {
  entries.Add(TranslationEntry{context, name, NameHash(name), key, nullptr, english});
}

void TranslationTable::Gather() {
  InitLanguageTables();
  for (const ToolTipTable* t = TheToolTipTables; t; t = t->next)
    for (const ToolTipRow* r = t->rows; r->id != 0; ++r)
      if (HasText(r->text)) AddEntry(t->rows, t->name, r->id, r->text);
  for (const GuiTable* t = TheGuiTables; t; t = t->next)
    for (int i = 0; i < t->count; ++i) {
      const GuiRow& r = t->rows[i];
      // The rows pointer, not the node, is the context, so a lookup must pass that same pointer.
      if (HasText(r.tooltip)) AddEntry(t->rows, t->name, ControlKey(r.kind, r.path, r.spec), r.tooltip);
    }
  // The phase kinds' tables: each value sits in a field of the phase's row;
  // buttons and texts have no path.
  for (const PhaseParamTable* t = ThePhaseParamTables; t; t = t->next)
    for (int i = 0; i < t->count; ++i) {
      const ParamDef& r = t->defs[i];
      int32_t path[4] = {-1, -1, -1, -1};
      // Laid out so that ControlKey picks the field: field 7 gives {A_PHASE, -2, 7, -1} and key 7
      // for a control that is no radio button.
      if (r.field >= 0) path[0] = A_PHASE, path[1] = -2, path[2] = r.field;
      if (HasText(r.tip)) AddEntry(t->defs, t->name, ControlKey(r.controlType, path, r.controlText), r.tip);
    }
  for (const NamedToolTip* t = TheNamedToolTips; t; t = t->next) AddEntry(t, t->name, 0, t->text);
  // The key text is hashed just as LookupTranslation hashes its name argument; the two must stay
  // alike.
  for (const StringTable* t = TheStringTables; t; t = t->next)
    for (const char* const* p = t->pairs; *p; p += 2) AddEntry(t, t->name, NameHash(p[0]), p[1]);
}

void TranslationTable::SortFull() {
  if (entries.Count() > 1) std::qsort(entries.Items(), entries.Count(), sizeof(TranslationEntry), CompareFull);
}

void TranslationTable::SortByName() {
  if (entries.Count() > 1) std::qsort(entries.Items(), entries.Count(), sizeof(TranslationEntry), CompareByName);
}

// The name hash isn't compared. That works because the entries of one table share its name, so
// within a context they are ordered by key alone. Menu entries share the null context under many
// names and need FindMenuEntry.
int TranslationTable::Find(const void* context, int32_t key, Str* out) const {
  out->Empty();
  const auto c = reinterpret_cast<uintptr_t>(context);
  int lo = -1, hi = entries.Count();
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    const TranslationEntry& e = entries[mid];
    const auto ec = reinterpret_cast<uintptr_t>(e.context);
    if (ec < c || (ec == c && e.key < key)) lo = mid;
    else if (ec > c || e.key > key) hi = mid;
    else {
      out->Set(e.translated ? e.translated : e.english);
      // One more than the index, so that 0 can mean not found; callers subtract 1 before calling
      // Entry.
      return mid + 1;
    }
  }
  return 0;
}

int TranslationTable::FindMenuEntry(int32_t nameHash, int32_t key) const {
  TranslationEntry probe{nullptr, nullptr, nameHash, key, nullptr, nullptr};
  const void* hit = entries.Count()
      ? std::bsearch(&probe, entries.Items(), entries.Count(), sizeof(TranslationEntry), CompareFull)
      : nullptr;
  return hit ? static_cast<int>(static_cast<const TranslationEntry*>(hit) - entries.Items()) : -1;
}

int TranslationTable::FindForControl(const AreaRow& control, Str* out) const {
  const int32_t key = ControlKey(control.kind, control.path, control.spec);
  return Find(control.table, key, out);
}

void TranslationTable::SetTranslation(int index, const char* text) {
  TranslationEntry& e = entries[index];
  // The old text is freed before the new one is copied, so text must not point into the entry's
  // present translation.
  std::free(e.translated);
  e.translated = text ? strdup(text) : nullptr;
}

const char* TranslationTable::Intern(const char* pathName) {
  for (int i = 0; i < menuNames.Count(); ++i)
    if (std::strcmp(menuNames[i], pathName) == 0) return menuNames[i];
  // Growing the list moves only the pointers, not the strings, so names handed out earlier stay
  // valid.
  menuNames.Add(strdup(pathName));
  return menuNames[menuNames.Count() - 1];
}

int TranslationTable::Check() {
  int problems = 0;
  Str line;
  SortByName();
  for (int i = 1; i < entries.Count(); ++i) {
    const TranslationEntry& a = entries[i - 1];
    const TranslationEntry& b = entries[i];
    // Counts neighbouring pairs, not tables: if P has keys 1 and 3 and Q has key 2 under one hash,
    // the order P, Q, P gives two reports.
    if (a.nameHash == b.nameHash && a.context != b.context) {
      line.Printf("Hash conflict, %p %s %d vs %p %s %d", a.context, a.name, a.nameHash, b.context, b.name,
                  b.nameHash);
      Log(line);
      ++problems;
    }
  }
  // The duplicate test below needs equal keys of one context side by side, and lookups afterwards
  // need this order as well.
  SortFull();
  for (int i = 1; i < entries.Count(); ++i) {
    const TranslationEntry& a = entries[i - 1];
    const TranslationEntry& b = entries[i];
    if (a.context == b.context && a.key == b.key) {
      line.Printf("Dupl tag, %s %d vs %s %d", a.name, a.key, b.name, b.key);
      Log(line);
      line.Printf("A: %s", a.english);
      Log(line);
      line.Printf("B: %s", b.english);
      Log(line);
      ++problems;
    }
  }
  return problems;
}

int LookupTranslation(const void* context, const char* name, Str* text, Str* english) {
  const int found = TheTranslations.Find(context, NameHash(name), text);
  if (found && english) english->Set(TheTranslations.Entry(found - 1).english);
  return found;
}

void GetToolTipText(const NamedToolTip* tip, Str* text, Str* english) {
  if (tip->text == LPSTR_TEXTCALLBACK) AssertFailAt("ttip != LPSTR_TEXTCALLBACK", __FILE__, __LINE__);
  // Key 0 with the node as context is how Gather files these tooltips. Before the table is
  // gathered nothing is found, and the node's own text is used.
  if (!TheTranslations.Find(tip, 0, text)) text->Set(tip->text);
  if (english) english->Set(tip->text);
}
