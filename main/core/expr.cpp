#include "core/expr.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/base/assert.h"
#include "core/base/localefree.h"

namespace {

// Parentheses nest at most this deep: the levels recurse, and the bound keeps
// hostile text well inside a 1 MiB worker stack. Typed arithmetic never comes
// near it.
constexpr int kMaxNesting = 200;

// Per thread, for the evaluation running on it: the nesting reached and
// whether a number read so far converted to infinity (an overflowing product
// may end infinite, an infinite number typed in may not).
struct Nesting {
  int depth;
  bool infiniteNumber;
};
thread_local Nesting tNesting;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Peek(ExprState* s) {
  while (IsBlank(*s->text)) s->text++;
  return *s->text;
}

double Fail(ExprState* s) {
  s->error = 1;
  return s->fallback;
}

double Power(ExprState* s, double base, double exponent) {
  double v = std::pow(base, exponent);
  if (!std::isfinite(v)) return Fail(s);
  return v;
}

// Raises `value` while "^" follows.
double RaiseWhilePower(ExprState* s, double value) {
  while (!s->error && Peek(s) == '^') {
    s->text++;
    double exponent = EvalPrimary(s);
    if (s->error) break;
    value = Power(s, value, exponent);
  }
  return value;
}

// Digits [ "." [digits] ] [exponent] | "." digits [exponent]; the cursor is
// at the first character. Returns false for a malformed number.
bool ScanNumber(ExprState* s, std::string* out) {
  const char* p = s->text;
  int digits = 0;
  while (IsDigit(*p)) p++, digits++;
  if (*p == '.') {
    p++;
    while (IsDigit(*p)) p++, digits++;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) p++;
  }
  out->append(s->text, p);
  s->text = p;
  return true;
}

}  // namespace

double EvalPrimary(ExprState* s) {
  char c = Peek(s);
  if (c == '(') {
    if (tNesting.depth >= kMaxNesting) return Fail(s);
    s->text++;
    double v = EvalExpression(s);
    if (s->error) return s->fallback;
    if (Peek(s) != ')') return Fail(s);
    s->text++;
    return v;
  }
  bool negate = false;
  if (c == '+' || c == '-') {
    negate = c == '-';
    s->text++;
    c = Peek(s);
  }
  if (c == '@') {
    s->text++;
    return negate ? -s->fallback : s->fallback;
  }
  if (!IsDigit(c) && c != '.') return Fail(s);
  // The sign goes into the converted text, so "-0" keeps its sign.
  std::string number = negate ? "-" : "";
  if (!ScanNumber(s, &number)) return Fail(s);
  double v = CAtof(number.c_str());
  if (std::isinf(v)) tNesting.infiniteNumber = true;
  return v;
}

double EvalMulDiv(ExprState* s, double left) {
  while (!s->error) {
    char opc = Peek(s);
    if (opc != '*' && opc != '/') break;
    s->text++;
    double right = RaiseWhilePower(s, EvalPrimary(s));
    if (s->error) break;
    switch (opc) {
      case '*':
        left = left * right;
        break;
      case '/':
        if (right == 0.0) return Fail(s);
        left = left / right;
        break;
      default:
        QM_ASSERT(opc == '*' || opc == '/');
    }
  }
  return left;
}

double EvalAddSub(ExprState* s, double left) {
  while (!s->error) {
    char opc = Peek(s);
    if (opc != '+' && opc != '-') break;
    s->text++;
    double right = RaiseWhilePower(s, EvalPrimary(s));
    if (s->error) break;
    char next = Peek(s);
    if (next == '*' || next == '/') right = EvalMulDiv(s, right);
    if (s->error) break;
    switch (opc) {
      case '+':
        left = left + right;
        break;
      case '-':
        left = left - right;
        break;
      default:
        QM_ASSERT(opc == '+' || opc == '-');
    }
  }
  return left;
}

namespace {

double EvalNested(ExprState* s) {
  char c = Peek(s);
  if (c == '\0' || c == ')') return Fail(s);
  double v = EvalPrimary(s);
  while (!s->error) {
    c = Peek(s);
    if (c == '\0' || c == ')') break;
    if (c == '+' || c == '-') {
      v = EvalAddSub(s, v);
    } else if (c == '*' || c == '/') {
      v = EvalMulDiv(s, v);
    } else if (c == '^') {
      v = RaiseWhilePower(s, v);
    } else {
      return Fail(s);
    }
  }
  return s->error ? s->fallback : v;
}

}  // namespace

double EvalExpression(ExprState* s) {
  if (tNesting.depth == 0) tNesting.infiniteNumber = false;
  tNesting.depth++;
  double v = EvalNested(s);
  tNesting.depth--;
  // Not a number never stands for a value; infinity only where a product of
  // finite numbers overflowed.
  if (!s->error && (std::isnan(v) || (std::isinf(v) && tNesting.infiniteNumber))) return Fail(s);
  return v;
}
