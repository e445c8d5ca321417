// The errors of the models: the source-location prefix of the model's own
// source name, then the text.
#pragma once

#include <stdexcept>
#include <string>

#include "ml/mlbase.h"
#include "ml/nerova/modelinfo.h"

namespace ML::Util {

[[noreturn]] inline void failAt(const char* file, int line, const std::string& why) {
  throw std::runtime_error(getFileLinePrefix(file, line) + why);
}

// An exec size from a model's configuration: tensors of no pixels, or a
// scale divided by zero, would follow from anything below 1, and tensors of
// many gigabytes from a side past kMaxExecSize.
inline void requireExecSize(const char* file, int line, int execH, int execW) {
  const std::string size = std::to_string(execH) + "x" + std::to_string(execW);
  if (execH < 1 || execW < 1) failAt(file, line, "exec size must be positive: " + size);
  if (execH > kMaxExecSize || execW > kMaxExecSize)
    failAt(file, line, "exec size " + size + " is larger than " + std::to_string(kMaxExecSize));
}

}  // namespace ML::Util
