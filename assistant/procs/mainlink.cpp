/*
 * Wraps requests to the main program, sending operands first, then the word that uses them, and
 * reading the reply last. Each helper must read just the replies it caused, or the next reader
 * gets a leftover value. None of them checks the link or takes the lock, so callers do both
 * beforehand.
 */
#include "assistant/procs/mainlink.h"

#include <algorithm>
#include <cmath>

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/ruleargs.h"

RCLXTree* AtomNode(RCLAtom* atom) { return new RCLXTree(kXTerminal, atom); }

int RowByName(QilFace* face, const char* name, const char* tag) {
  face->SendS(name);
  face->SendS(tag);
  face->SendIdent("FINDIDXBYNAME2");
  return face->NextI();
}

int TableCount(QilFace* face, const char* table) {
  face->SendIdent(table);
  face->SendIdent("COUNT1");
  return face->NextI();
}

RCLXTree* RowList(QilFace* face, const std::vector<int>& rows, const char* typeName) {
  auto* list = new RCLXTree(kXList);
  if (rows.empty()) return list;
  std::vector<RCLAtom*> atoms;
  face->IndexToAtoms(rows, typeName, atoms);
  for (RCLAtom* a : atoms) list->Append(AtomNode(a));
  return list;
}

std::vector<int> FilterRows(QilFace* face, const char* attribute, const char* tag, const std::vector<int>& rows,
                            bool want) {
  std::vector<int> kept;
  std::vector<TypedItem> values;
  face->RowAttributes(attribute, rows, tag, values);
  for (size_t k = 0; k < rows.size(); ++k) {
    // A value not tagged DBL counts as zero, so it is kept when want is false. Likewise 0.5
    // truncates to 0, while -1.2 counts as set.
    const bool set = values[k].tag == "DBL" && std::trunc(values[k].number) != 0;
    if (set == want) kept.push_back(rows[k]);
  }
  return kept;
}

std::vector<int> RowsWhere(QilFace* face, const char* attribute, const char* tag, int count, bool want) {
  std::vector<int> all;
  for (int i = 0; i < count; ++i) all.push_back(i);
  return FilterRows(face, attribute, tag, all, want);
}

std::vector<int> AskedInts(QilFace* face, int n, void (*ask)(QilFace* face, int i, int with), int with) {
  constexpr int kPerLine = 1000;
  std::vector<int> out;
  // With n = 2500 the chunks are 0-999, 1000-1999 and 2000-2499, which bounds the replies left
  // waiting; n of zero or less sends nothing.
  for (int start = 0; start < n; start += kPerLine) {
    const int end = std::min(n, start + kPerLine);
    for (int i = start; i < end; ++i) ask(face, i, with);
    for (int i = start; i < end; ++i) out.push_back(face->NextI());
  }
  return out;
}

void DropUnheld(RCLAtom* atom) {
  // An atom with references belongs to someone else and is left alone.
  if (atom && atom->Refs() == 0) Release(atom);
}

int SinglePlace(const RCLRule* rule, const RCLAtom* symbol) {
  if (!rule || !symbol || BodyCount(rule, symbol) != 1) return -1;
  return BodyPlace(rule, symbol);
}
