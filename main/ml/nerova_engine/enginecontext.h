// The back end's context: made by an initialising request for one device,
// it holds the caller's two folders, the system's version and architecture,
// and the work thread through which every model and tensor made on it does
// its inference work. The back end reads the fields directly, so every
// context handed back to it must be one of these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ml/mlbackend.h"
#include "ml/nerova_engine/workthread.h"

namespace ML::Engine {

class NerovaEngineContext : public ReferenceImp, public Backend::Context {
public:
  // The device index is not kept (there is one device). Throws when the
  // system's version or architecture cannot be told; nothing is kept then.
  NerovaEngineContext(int32_t deviceIndex, StringPtr modelsFolder, StringPtr cacheFolder);
  ~NerovaEngineContext() override;

  int32_t deviceId() const override { return 0; }
  StringPtr modelsDir() const override { return modelsFolder; }
  StringPtr cacheDir() const override { return cacheFolder; }
  bool supportsFp16() const override { return false; }
  StringPtr osVersionString() const override { return makeString(osVersion); }
  int32_t deviceVersion() const override { return 0; }
  bool supportsWeightRefitting() const override { return false; }

  const StringPtr modelsFolder;
  const StringPtr cacheFolder;
  std::unique_ptr<Util::WorkThread> workThread;  // stopped first, by the destructor
  const std::string osVersion;    // 13.4.1; "10.0" when the system does not tell
  const int32_t osMajorVersion;   // the number before the first "."
  const bool isAppleSilicon;      // arm64 hardware, native or translated
};

// The pieces of text between the delimiters; always at least one.
std::vector<std::string> splitStr(const std::string& text, const std::string& delimiter);

// The leading integer of a version text; one that does not start with a
// number throws.
int32_t majorVersionOf(const std::string& version);

// Whether this process runs translated (an x86_64 process on arm64).
bool detectTranslated();
// Whether the machine is arm64 ("aarch64" counts as arm64); another
// architecture than arm64 or x86_64 throws.
bool armArch();

// The probes behind the two: the machine name of uname(2), and the
// translation flag's text (none on this system). Tests install their own;
// null restores the system's.
using TextProbe = std::string (*)();
void setMachineProbeForTests(TextProbe probe);
void setTranslationProbeForTests(TextProbe probe);

}  // namespace ML::Engine
