#include "ml/nerova_engine/enginecontext.h"

#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/osversion.h"

namespace ML::Engine {

namespace {

// The machine name straight from the kernel: no command, no shell, no PATH.
std::string systemMachine() {
  utsname names{};
  if (uname(&names) != 0) return std::string();
  return names.machine;
}

// Only a translating system has the flag; this one answers nothing.
std::string systemTranslation() { return std::string(); }

std::atomic<TextProbe> machineProbe{systemMachine};
std::atomic<TextProbe> translationProbe{systemTranslation};

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

}  // namespace

void setMachineProbeForTests(TextProbe probe) { machineProbe = probe ? probe : systemMachine; }
void setTranslationProbeForTests(TextProbe probe) { translationProbe = probe ? probe : systemTranslation; }

std::vector<std::string> splitStr(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  if (!delimiter.empty())
    for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
      pieces.push_back(text.substr(start, at - start));
      start = at + delimiter.size();
    }
  pieces.push_back(text.substr(start));
  return pieces;
}

int32_t majorVersionOf(const std::string& version) {
  const std::string first = splitStr(version, ".").front();
  // strtol's rules (leading blanks, a sign, digits up to the first other
  // character), without its silent 0 for a text that holds no number.
  const char* begin = first.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin) fail(__LINE__, "OS version \"" + version + "\" does not start with a number");
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    fail(__LINE__, "OS version \"" + version + "\" is out of range");
  return static_cast<int32_t>(value);
}

bool detectTranslated() {
  const std::string flag = translationProbe.load()();
  if (flag.empty()) return false;
  const char* begin = flag.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE) {
    g_logWarning("Failed to determine if process is translated or not. Assuming it is not translated!");
    return false;
  }
  return value != 0;
}

bool armArch() {
  const std::string machine = machineProbe.load()();
  if (machine == "arm64" || machine == "aarch64") return true;
  if (machine == "x86_64") return detectTranslated();
  fail(__LINE__, "Failed to detect macos architecture. unknown arch: " + machine);
}

NerovaEngineContext::NerovaEngineContext(int32_t, StringPtr modelsFolder, StringPtr cacheFolder)
    : modelsFolder(std::move(modelsFolder)),
      cacheFolder(std::move(cacheFolder)),
      workThread(std::make_unique<Util::WorkThread>()),
      osVersion(CoreML::getOsxVersion()),
      osMajorVersion(majorVersionOf(osVersion)),
      isAppleSilicon(armArch()) {}

// The work thread goes first: nothing may run on it once the rest is gone.
NerovaEngineContext::~NerovaEngineContext() { workThread.reset(); }

}  // namespace ML::Engine
