// The table-driven shift/reduce (LR) parse driver with which scripts are
// compiled. It knows nothing of the script language: the lexer, the parse
// tables, the reduction actions and the error report are the script
// compiler's, reached through the context below.
#pragma once

#include "core/base/tab.h"

class TmsRef;  // a script value, defined by the script language core

// One {symbol, action} pair of the action table. Each state owns one row of
// consecutive pairs ended by a pair with symbol 0, whose action is the
// state's default: negative = error, 1 = accept, r >= 2 = reduce by rule r.
// For a terminal (positive token code) the action is the state to shift to;
// for a nonterminal (negative code) the state to go to after a reduction.
struct LrAction {
  int symbol;
  int action;
};

// A grammar rule: the length of its right-hand side and the (negative) code
// of the nonterminal it produces.
struct LrRule {
  int length;
  int lhs;
};

// Read-only tables of one grammar; the driver trusts them.
struct LrTables {
  const LrAction* actions;
  const int* rowIndex;  // per state, the index in actions of its row's first pair
  const LrRule* rules;  // indexed by rule number
};

// The token kind that ends the input; it stays current once shifted.
constexpr int kLrEndOfInput = 257;

// What the driver uses of the script compiler's parser context. The compiler
// derives from it and supplies the lexer, the reductions, the error report
// and the reference counting of its values.
class ParseContext {
public:
  virtual ~ParseContext() = default;

  // The code of the current token, reading a new one into `token` when the
  // current one was consumed (`token` null).
  virtual int ScriptLexNext() = 0;
  // Builds the rule's left-hand value from the top `length` entries of
  // `values` (the driver removes them afterwards); may return null.
  virtual TmsRef* ReduceAction(int rule) = 0;
  // Reports a syntax error at `line` and raises `errorCount`.
  virtual void SyntaxError(const char* text) = 0;
  // Reference counting and questions about non-null values.
  virtual void AddRef(TmsRef* value) = 0;
  virtual void Release(TmsRef* value) = 0;
  virtual int KindOf(const TmsRef* value) const = 0;
  virtual int LineOf(const TmsRef* value) const = 0;

  const LrTables* tables = nullptr;
  TmsRef* token = nullptr;  // the lookahead; the context holds a reference
  int line = 0;             // set from each shifted token
  Tab<int> states;
  Tab<TmsRef*> values;      // parallel to states; each entry holds a reference
  int errorCount = 0;       // non-zero stops the parse
  TmsRef* result = nullptr; // the whole input's value, with a reference, on success
  int stopToken = -1;       // a token before which the input may end (-1: none)
};

// Parses the whole input: an accept before the end of the input is a syntax
// error at the line of the first token left unread, unless that token is the
// context's `stopToken`, a word the language lets end its text early.
// Afterwards `result` is set (with a reference taken)
// when the input was accepted without errors; `errorCount` tells whether a
// syntax error was reported. Both stacks are left empty. Tables that pop
// below the first state are a programming error and assert.
void ParseTableDriven(ParseContext* ctx);
