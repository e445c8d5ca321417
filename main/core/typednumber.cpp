#include "core/typednumber.h"

#include <climits>
#include <cmath>
#include <string>

#include "core/expr.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A group mark between a digit and exactly three digits: how the locale
// writes a thousand ("1.500"), so never a fraction.
bool HoldsDigitGroup(const std::string& text, char group) {
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != group || !IsDigit(text[i - 1])) continue;
    size_t digits = 0;
    while (i + 1 + digits < text.size() && IsDigit(text[i + 1 + digits])) ++digits;
    if (digits == 3) return true;
  }
  return false;
}

}  // namespace

bool ReadTypedNumber(const char* text, double current, const NumberMarks& marks, TypedNumberForm form,
                     double* value) {
  std::string typed = text ? text : "";
  if (marks.group == '.' && marks.decimal != '.' && HoldsDigitGroup(typed, '.')) return false;
  // The arithmetic knows the point only; a comma stays, and is wrong text,
  // where the locale's decimal mark is a point.
  if (marks.decimal == ',')
    for (char& c : typed)
      if (c == ',') c = '.';
  ExprState e{typed.c_str(), current, 0};
  const double result = EvalExpression(&e);
  if (e.error || !std::isfinite(result)) return false;
  if (form == TypedNumberForm::kWhole && result != std::floor(result)) return false;
  *value = result;
  return true;
}

bool ReadTypedFrame(const char* text, int shown, int* frame) {
  double v = 0;
  if (!ReadTypedNumber(text, shown, UserNumberMarks(), TypedNumberForm::kWhole, &v)) return false;
  if (v < INT_MIN || v > INT_MAX) return false;
  *frame = static_cast<int>(v);
  return true;
}
