/*
 * Checks how the back end tells the machine's architecture and the OS version, what an engine
 * context holds once built, and the element sizes of the data type map. Two probes answer from
 * strings that a test sets first, so either architecture can be played on the machine at hand. The
 * fixture puts these probes in place on top of the base fixture's folder and logger, and the
 * version comes from an environment variable. Warnings are read back from the recording logger,
 * failures from their message.
 */
#include "ml/nerova_engine/enginecontext.h"

#include <c10/core/ScalarType.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "ml/nerova_engine/datatypemap.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

using ML::Engine::NerovaEngineContext;

std::string machine;
std::string translation;
// Counts the calls, so a test can show that the machine's name alone was enough.
int translationAsked = 0;
std::string machineProbe() { return machine; }
std::string translationProbe() {
  ++translationAsked;
  return translation;
}

struct EngineContext : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    ML::Engine::setMachineProbeForTests(machineProbe);
    ML::Engine::setTranslationProbeForTests(translationProbe);
    machine = "x86_64";
    translation.clear();
    translationAsked = 0;
    // The last argument makes setenv replace a value already there, such as the "Sonoma" one test
    // below sets.
    setenv("VRL_ML_OVERRIDE_OSX_VERSION", "12.0", 1);
  }
  void TearDown() override {
    ML::Engine::setMachineProbeForTests(nullptr);
    ML::Engine::setTranslationProbeForTests(nullptr);
    EngineTest::TearDown();
  }
};

TEST_F(EngineContext, ArchitectureFromTheMachineAndTheTranslationProbe) {
  machine = "arm64";
  EXPECT_TRUE(ML::Engine::armArch());
  machine = "aarch64";
  EXPECT_TRUE(ML::Engine::armArch());
  EXPECT_EQ(translationAsked, 0) << "arm64 needs no probe";
  machine = "x86_64";
  const struct {
    const char* probe;
    bool arm;
    bool warned;
  } cases[] = {{"1", true, false}, {"0", false, false}, {"", false, false}, {"yes", false, true}};
  // On x86_64 the probe decides: "1" means a translated process on an arm machine, "0" and an
  // empty answer mean no, and other text means no with one warning. taken() empties the logger, so
  // each round counts its own lines.
  for (const auto& c : cases) {
    translation = c.probe;
    EXPECT_EQ(ML::Engine::armArch(), c.arm) << c.probe;
    const auto lines = logger.taken();
    EXPECT_EQ(lines.size(), c.warned ? 1u : 0u) << c.probe;
    if (c.warned) {
      EXPECT_EQ(lines[0], "[NerovaEngine_coreml] [W] Failed to determine if process is translated or not. "
                          "Assuming it is not translated!");
    }
  }
  machine = "riscv64";
  EXPECT_NE(errorOf([] { ML::Engine::armArch(); })
                .find("Failed to detect macos architecture. unknown arch: riscv64"),
            std::string::npos);
}

// The machine comes from the kernel: commands named "uname" and "sysctl"
// first on PATH are never run.
TEST_F(EngineContext, NoCommandOnThePathIsRun) {
  // Without the test probes the real detection runs.
  ML::Engine::setMachineProbeForTests(nullptr);
  ML::Engine::setTranslationProbeForTests(nullptr);
  const std::string bin = (dir / "bin").string(), ran = (dir / "ran").string();
  std::filesystem::create_directory(bin);
  for (const char* tool : {"uname", "sysctl"}) {
    const std::string path = bin + "/" + tool;
    WriteTextFile(path, "#!/bin/sh\necho " + std::string(tool) + " >> '" + ran + "'\necho sparc\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + saved).c_str(), 1);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string real = names.machine;
  bool arm = false;
  // errorOf catches a throw, so PATH is put back before anything is checked.
  const std::string why = errorOf([&] { arm = ML::Engine::armArch(); });
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists(ran)) << ReadTextFile(ran);
  if (real == "x86_64" || real == "arm64" || real == "aarch64") {
    EXPECT_EQ(why, "");
    EXPECT_EQ(arm, real != "x86_64");
  }
}

TEST_F(EngineContext, MajorVersionIsTheLeadingNumber) {
  const struct {
    const char* version;
    int major;
  } cases[] = {{"14.2.1", 14}, {"13", 13}, {"10.0", 10}, {" 12.0", 12}, {"+15.1", 15}, {"11x.3", 11}};
  // Leading space, a plus sign and trailing letters are accepted: "11x.3" gives 11. Refused are
  // texts with no number before the dot and numbers too large for an int.
  for (const auto& c : cases) EXPECT_EQ(ML::Engine::majorVersionOf(c.version), c.major) << c.version;
  for (const char* bad : {"", "abc", ".12", "99999999999.0"})
    EXPECT_NE(errorOf([&] { ML::Engine::majorVersionOf(bad); }).find("OS version \""), std::string::npos) << bad;
  // Empty pieces between separators are kept.
  EXPECT_EQ(ML::Engine::splitStr("13..1", "."), (std::vector<std::string>{"13", "", "1"}));
  EXPECT_EQ(ML::Engine::splitStr("13", "."), (std::vector<std::string>{"13"}));
}

TEST_F(EngineContext, HoldsItsFoldersAndSystem) {
  ML::StringPtr models = ML::makeString("/m"), cache = ML::makeString("/c");
  auto context = ML::make<NerovaEngineContext>(2, models, cache);
  EXPECT_EQ(context->deviceId(), 0);
  EXPECT_EQ(context->modelsDir().get(), models.get()) << "the caller's handle, shared";
  EXPECT_EQ(context->cacheDir().get(), cache.get());
  EXPECT_EQ(context->osVersion, "12.0");
  EXPECT_EQ(context->osMajorVersion, 12);
  EXPECT_FALSE(context->isAppleSilicon);
  ML::StringPtr a = context->osVersionString(), b = context->osVersionString();
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(ML::text(a), "12.0");
  // An x86_64 machine with an empty translation answer logs nothing, so the one line is the
  // override's, however often the version is read.
  EXPECT_EQ(logger.taken().size(), 1u) << "one override warning per context";
  int ran = 0;
  context->workThread->runInThread([&] { ++ran; });
  // Read without a lock: runInThread must return only after the work has run.
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineContext, AFailedConstructionKeepsNothing) {
  ML::StringPtr models = ML::makeString("/m");
  machine = "sparc";
  EXPECT_THROW(NerovaEngineContext(0, models, nullptr), std::runtime_error);
  machine = "x86_64";
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "Sonoma", 1);
  EXPECT_NE(errorOf([&] { NerovaEngineContext(0, models, nullptr); }).find("OS version \"Sonoma\""),
            std::string::npos);
  // addRef returns the new count: one for `models` and one just added. A reference kept by a
  // failed constructor would make it 3 or more. The removeRef below takes the added one back.
  EXPECT_EQ(models->addRef(), 2) << "the failed contexts let their reference go";
  models->removeRef();
}

TEST(DataTypeMap, ElementSizesAgreeWithTheTensorLibrary) {
  // A new entry must change this count too; at() below throws if the size map lacks its type.
  EXPECT_EQ(ML::Engine::dataTypeMap.size(), 6u);
  for (const auto& [type, scalar] : ML::Engine::dataTypeMap)
    EXPECT_EQ(c10::elementSize(scalar), ML::Util::dataTypeSizeMap.at(type)) << ML::dataTypeName(type);
  EXPECT_EQ(ML::Engine::dataTypeMap.count(ML::DataType::U16), 0u);
}

}  // namespace
