// The arithmetic that numeric entry fields accept instead of a plain number:
// "2*1.5", "(10+4)/2", "@*2" ("@" is the field's value before the edit).
//
// Grammar (blanks, space and tab, may stand between tokens):
//   expression := sum, ending at the end of the text or at ")"
//   sum        := product { ("+" | "-") product }
//   product    := power { ("*" | "/") power }
//   power      := primary { "^" primary }, left to right: a^b^c = (a^b)^c
//   primary    := [sign] (number | "@") | "(" expression ")"
// A sign applies to a number or "@" only. Errors (an empty expression, an
// unexpected character, a malformed number, a missing ")", division by 0, a
// power that is not finite) set `error` and the result is `fallback`.
#pragma once

struct ExprState {
  const char* text;  // the cursor, advanced as characters are consumed
  double fallback;   // the value of "@" and the result on error
  int error;         // set to 1 on any error, never cleared here
};

// Evaluates from the cursor up to the end of the text or a ")" (not
// consumed); returns the value, or the fallback with `error` set.
double EvalExpression(ExprState* state);

// The inner levels: a primary; and, given the running value, the rest of a
// sum or of a product. Their results are meaningless once `error` is set.
double EvalPrimary(ExprState* state);
double EvalAddSub(ExprState* state, double left);
double EvalMulDiv(ExprState* state, double left);
