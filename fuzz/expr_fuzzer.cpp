// Numeric entry fields hand whatever the user typed or pasted to the
// evaluator: any text must end in a value or the error flag, without
// reading past the text or running out of stack.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/expr.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzzinput::AsText(data, size);
  ExprState state = {text.c_str(), 2.5, 0};
  double v = EvalExpression(&state);
  // On error the field keeps its value; a result is never not-a-number.
  if (state.error && v != 2.5) __builtin_trap();
  if (std::isnan(v)) __builtin_trap();
  // The cursor stays inside the text.
  if (state.text < text.c_str() || state.text > text.c_str() + text.size()) __builtin_trap();
  return 0;
}
