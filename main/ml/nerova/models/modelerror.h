// The errors of the models: the source-location prefix of the model's own
// source name, then the text.
#pragma once

#include <stdexcept>
#include <string>

#include "ml/mlbase.h"

namespace ML::Util {

[[noreturn]] inline void failAt(const char* file, int line, const std::string& why) {
  throw std::runtime_error(getFileLinePrefix(file, line) + why);
}

}  // namespace ML::Util
