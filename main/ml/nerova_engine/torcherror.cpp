#include "ml/nerova_engine/torcherror.h"

#include <c10/util/Exception.h>

#include <sstream>

#include "ml/nerova/mlparallel.h"

namespace ML::Engine {

namespace {

const char kInterpreterPreamble[] = "The following operation failed in the TorchScript interpreter.";

const char kNoWords[] = "the network gave no message";

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

bool isClassStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isClassChar(char c) { return isClassStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// The line without a leading exception class and ": ". A plain scan: the
// line is the network's, of any length, and libstdc++'s regular
// expressions recurse once per character.
std::string withoutClass(const std::string& line) {
  if (line.empty() || !isClassStart(line[0])) return line;
  size_t end = 1;
  while (end < line.size() && isClassChar(line[end])) ++end;
  return line.compare(end, 2, ": ") == 0 ? line.substr(end + 2) : line;
}

// A class alone ("builtins.RuntimeError: ") or blanks say nothing.
bool saysNothing(const std::string& words) { return words.find_first_not_of(" \t\r") == std::string::npos; }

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
    return withoutClass(line);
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
  if (saysNothing(split.words)) split.words = kNoWords;
  return split;
}

RunErrorText currentRunErrorText() { return splitRunError(Util::getCurrentErrorMessage()); }

}  // namespace ML::Engine
