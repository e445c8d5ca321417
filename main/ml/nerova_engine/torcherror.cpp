#include "ml/nerova_engine/torcherror.h"

#include <c10/util/Exception.h>

#include <regex>
#include <sstream>

#include "ml/nerova/mlparallel.h"

namespace ML::Engine {

namespace {

const char kInterpreterPreamble[] = "The following operation failed in the TorchScript interpreter.";

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The words after the interpreter's traceback blocks: the first line past
// the preamble that is neither indented, blank nor a traceback heading,
// without its exception class ("RuntimeError: ", "builtins.ValueError: ").
std::string interpreterWords(const std::string& what) {
  std::istringstream lines(what);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line.rfind("Traceback of TorchScript", 0) == 0)
      continue;
    static const std::regex kClass(R"(^[A-Za-z_][A-Za-z0-9_.]*: )");
    return std::regex_replace(line, kClass, "", std::regex_constants::format_first_only);
  }
  return kInterpreterPreamble;
}

}  // namespace

std::string currentErrorText() {
  try {
    throw;
  } catch (const c10::Error& e) {
    const std::string text = e.what_without_backtrace();
    return text.substr(0, text.find('\n'));
  } catch (...) {
    return Util::getCurrentErrorMessage();
  }
}

RunErrorText splitRunError(const std::string& what) {
  RunErrorText split;
  const bool interpreter = what.rfind(kInterpreterPreamble, 0) == 0;
  split.words = interpreter ? interpreterWords(what) : firstLine(what);
  if (interpreter || what.size() > split.words.size() + 1) split.trace = what;
  return split;
}

RunErrorText currentRunErrorText() { return splitRunError(Util::getCurrentErrorMessage()); }

}  // namespace ML::Engine
