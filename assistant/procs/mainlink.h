// What the procedures that act on the main program share: the connection
// check's answer, an element's row by name, table counts, lists of the
// atoms of rows, and the places of the calling rule's head.
#pragma once

#include <vector>

class QilFace;
class RCLAtom;
class RCLRule;
class RCLWorld;
class RCLXTree;

inline constexpr char kNoQuillmere[] = "No Quillmere instance available";
// The answer of a procedure that reads its calling rule's head when the
// engine calls it without one.
inline constexpr char kNeedsItsRule[] = "this needs its rule";

// A value node of the atom (a reference taken).
RCLXTree* AtomNode(RCLAtom* atom);
// The row of the first element of the tag's kind named name, letter case
// ignored; -1 when there is none.
int RowByName(QilFace* face, const char* name, const char* tag);
// The rows of a table: the table's word, then COUNT1.
int TableCount(QilFace* face, const char* table);
// A list node of the rows' atoms of the type name, in row order.
RCLXTree* RowList(QilFace* face, const std::vector<int>& rows, const char* typeName);
// The rows 0 to count - 1 whose attribute (a number) truncates to non-zero,
// or (want false) to zero; one request line for them all.
std::vector<int> RowsWhere(QilFace* face, const char* attribute, const char* tag, int count, bool want);
// The kept rows of the rows given (a subset, in order), by the same test.
std::vector<int> FilterRows(QilFace* face, const char* attribute, const char* tag, const std::vector<int>& rows,
                            bool want);
// The integers that n requests answer, the requests of a chunk of a
// thousand sent before the first is read; ask(i) sends request i.
std::vector<int> AskedInts(QilFace* face, int n, void (*ask)(QilFace* face, int i, int with), int with);
// Drops an atom that nobody holds (one IndexToAtoms made and no tree
// kept), so it does not stay in the dictionary.
void DropUnheld(RCLAtom* atom);
// The place of the symbol in the rule's head when it occurs there exactly
// once, else -1 (also without a rule or a symbol).
int SinglePlace(const RCLRule* rule, const RCLAtom* symbol);
