#include "core/lrparse.h"

#include "core/base/assert.h"

namespace {

// The matching pair of a state's row, or its ending pair (symbol 0).
const LrAction& FindInRow(const LrTables& tables, int state, int symbol) {
  const LrAction* pair = &tables.actions[tables.rowIndex[state]];
  while (pair->symbol != 0 && pair->symbol != symbol) ++pair;
  return *pair;
}

int Top(const Tab<int>& states) { return states[states.Count() - 1]; }

}  // namespace

void ParseTableDriven(ParseContext* ctx) {
  QM_ASSERT(ctx != nullptr && ctx->tables != nullptr);
  const LrTables& tables = *ctx->tables;
  ctx->states.Add(0);
  ctx->values.Add(nullptr);

  while (ctx->errorCount == 0) {
    int t = ctx->ScriptLexNext();
    int s = Top(ctx->states);
    // A token code 0 stops at the ending pair, so it can never shift.
    const LrAction& pair = FindInRow(tables, s, t);

    if (pair.symbol != 0) {
      ctx->states.Add(pair.action);
      TmsRef* value = ctx->token;
      if (value) {
        ctx->AddRef(value);
        ctx->line = ctx->LineOf(value);
      }
      ctx->values.Add(value);
      if (value && ctx->KindOf(value) != kLrEndOfInput) {
        ctx->Release(value);
        ctx->token = nullptr;
      }
      continue;
    }

    int a = pair.action;
    if (a < 0) {
      ctx->SyntaxError("Syntax error (no shift or reduce)");
      break;  // the error count stops the parse; a report that forgot to raise it must too
    }
    if (a == 1) {
      // Tables that accept on any lookahead that cannot continue the input
      // would otherwise drop the rest of it unread, as if it ran.
      if (t != kLrEndOfInput && t != ctx->stopToken) {
        if (ctx->token) ctx->line = ctx->LineOf(ctx->token);
        ctx->SyntaxError("Syntax error (no shift or reduce)");
        break;
      }
      if (ctx->errorCount == 0 && ctx->values.Count() > 0) {
        TmsRef* top = ctx->values[ctx->values.Count() - 1];
        if (top) ctx->AddRef(top);
        ctx->result = top;
      }
      break;
    }

    const LrRule& rule = tables.rules[a];
    QM_ASSERT(rule.length >= 0 && rule.length <= ctx->values.Count() &&
              rule.length <= ctx->states.Count());
    TmsRef* v = ctx->ReduceAction(a);
    if (v) ctx->AddRef(v);
    for (int i = 0; i < rule.length; ++i) {
      TmsRef* popped = ctx->values[ctx->values.Count() - 1];
      if (popped) ctx->Release(popped);
      ctx->values.RemoveAt(ctx->values.Count() - 1);
      ctx->states.RemoveAt(ctx->states.Count() - 1);
    }
    ctx->values.Add(v);
    const LrAction& go = FindInRow(tables, Top(ctx->states), rule.lhs);
    if (go.symbol == 0) {
      ctx->SyntaxError("Syntax (no shift after reduce)");
      break;
    }
    ctx->states.Add(go.action);
  }

  for (TmsRef* value : ctx->values)
    if (value) ctx->Release(value);
  ctx->values.Clear();
  ctx->states.Clear();
}
