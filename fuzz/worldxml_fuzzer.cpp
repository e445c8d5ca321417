// Rule worlds come from files: the saved world of the user folder and the
// ground rules, shipped or downloaded. Any bytes must load or be refused;
// a world that loaded must save again and read back to the same rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assistant/engine/rulestore.h"
#include "assistant/engine/world.h"
#include "fuzz/fuzzinput.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int RuleCount(const RCLWorld& w) { return w.rules->LiveCount() + w.rules->DeadCount(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".xml");
  RCLWorld world;
  if (!world.LoadXML(path)) return 0;
  const std::string saved = std::string(path) + ".saved.xml";
  Check(world.SaveXML(saved.c_str()) == 1);
  RCLWorld again;
  Check(again.LoadXML(saved.c_str()) == 1);
  Check(RuleCount(again) == RuleCount(world));
  std::remove(saved.c_str());
  return 0;
}
