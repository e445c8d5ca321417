// The back-end library, its requests and the process-wide registry, against
// the staged back end and the fake ones (variants, counters).
#include "ml/mlbackend.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "testing/testutil.h"

namespace fs = std::filesystem;

namespace {

// A fresh support folder whose ml_sdk holds the given (variant, name) pairs;
// the registry is forgotten so the next Get creates anew.
std::string FreshSdk(const std::vector<std::pair<const char*, const char*>>& libs) {
  const std::string root = MakeTempDir("mlbackend");
  const std::string sdk = root + "/support/ml_sdk";
  fs::create_directories(sdk);
  for (const auto& [file, name] : libs) {
    fs::copy_file(file, ML::Util::backendLibraryPath(name, sdk));
    if (std::string(file) == ENGINE_REAL)  // with its settings
      fs::copy_file(fs::path(file).parent_path() / "nerova_engine.json", sdk + "/nerova_engine.json",
                    fs::copy_options::overwrite_existing);
  }
  free(SupportFolder);
  SupportFolder = strdup((root + "/support").c_str());
  free(CachesFolder);
  CachesFolder = strdup((root + "/caches").c_str());
  ResetBackendRegistryForTests();
  return sdk;
}

int CountOf(const std::string& libPath, const char* symbol) {
  void* h = dlopen(libPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return -1;
  auto f = reinterpret_cast<int (*)()>(dlsym(h, symbol));
  const int n = f ? f() : -1;
  dlclose(h);
  return n;
}

std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

}  // namespace

TEST(MlBackend, LibraryPathHasOneSeparator) {
  const struct { const char* folder; const char* want; } cases[] = {
      {"/opt/q/ml_sdk", "/opt/q/ml_sdk/libNerovaEngine_coreml.so"},
      {"/opt/q/ml_sdk/", "/opt/q/ml_sdk/libNerovaEngine_coreml.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(ML::Util::backendLibraryPath("coreml", c.folder), c.want);
  EXPECT_EQ(ML::Util::backendLibraryPath("ort_cpu", "sdk"), "sdk/libNerovaEngine_ort_cpu.so");
}

TEST(MlBackend, MissingEntriesGiveTheirModuleErrors) {
  const struct { const char* file; const char* want; } cases[] = {
      {ENGINE_NOSHUTDOWN, "Could not find dynamic library shutdown function: "},
      {ENGINE_NOMAIN, "Could not find dynamic library main function: "},
      {"/nonexistent/libNerovaEngine_coreml.so", "Could not load dynamic library: "},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    const std::string what = ThrownText([&] { ML::BackendModule m(c.file); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(what, std::string(c.want) + c.file);
    // One loader line for the one missing entry (or the failed open).
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("module load error: ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << out;
  }
}

TEST(MlBackend, UnoverriddenOperationsThrow) {
  ML::Backend::InitCall init(0, ML::makeString("c"), ML::makeString("m"));
  EXPECT_EQ(ThrownText([&] { init.loadModel_pathName(); }),
            "Function in DefaultHost should not be called");
  ML::Backend::GetAvailableDevicesCall devices;
  EXPECT_EQ(ThrownText([&] { devices.getContext(); }), "Function in DefaultHost should not be called");
  EXPECT_EQ(devices.preferredDevice, -1);
}

class CountedModel : public ML::Backend::Model, public ML::ReferenceImp {
public:
  ML::Result<int32_t> numInputs() override { return {}; }
  ML::Result<int32_t> numOutputs() override { return {}; }
  ML::Result<ML::DataType> inputType(int32_t) override { return {}; }
  ML::Result<ML::DataType> outputType(int32_t) override { return {}; }
  ML::Result<ML::Void> runModel() override { return {}; }
  ML::Result<ML::Ptr<ML::Backend::ModelIoBinding>> makeIoBinding() override { return {}; }
  ML::Result<ML::Void> runModelWithIoBinding(const ML::Ptr<ML::Backend::ModelIoBinding>&) override {
    return {};
  }
  ML::Result<bool> canRefit() override { return {}; }
  ML::Result<int32_t> registerRefitWeights(ML::StringPtr) override { return {}; }
  ML::Result<ML::Void> bindInput(uint64_t, const ML::Ptr<ML::Backend::Tensor>&) override { return {}; }
  ML::Result<ML::Void> bindOutput(uint64_t, const ML::Ptr<ML::Backend::Tensor>&) override { return {}; }
  ML::Result<ML::Void> bindRefitWeights(int32_t) override { return {}; }
};

TEST(MlBackend, SettingTheStoredModelAgainChangesNothing) {
  ML::Backend::LoadModelCall call(nullptr, ML::makeString("p"), ML::makeString("{}"));
  call.setModel(ML::make<CountedModel>());
  ML::Ptr<ML::Backend::Model> held = call.model;  // count 2
  call.setModel(call.model);
  EXPECT_EQ(call.model.get(), held.get());
  held->addRef();
  EXPECT_EQ(held->removeRef(), 2);
}

TEST(MlBackend, RefusalsCarryThePrefixAndMessage) {
  const std::string sdk = FreshSdk({{ENGINE_REAL, "coreml"}});
  BackendRegistry& r = BackendRegistry::Get();
  const std::string missing = sdk + "/models/none.mlmodel";
  const std::string load = ThrownText([&] { LoadBackendModel(r, missing); });
  EXPECT_EQ(load.rfind("ML/Backend/ApiCallConstructors:100: Error loading model: " + missing + " : ", 0), 0u) << load;
  EXPECT_TRUE(load.ends_with("Couldnt find model: " + missing)) << load;
  const std::string tensor = ThrownText([&] { CreateBackendTensor(r, {1, -2}); });
  EXPECT_EQ(tensor.rfind("ML/Backend/ApiCallConstructors:135: ", 0), 0u) << tensor;
  EXPECT_TRUE(tensor.ends_with("tensor dimension -2 is negative")) << tensor;
}

// A back end that refuses without a message still gives the caller's place.
TEST(MlBackend, ARefusalWithoutAMessageKeepsThePrefix) {
  FreshSdk({{ENGINE_FULL, "coreml"}});
  EXPECT_EQ(ThrownText([&] { CreateBackendTensor(BackendRegistry::Get(), {1, -2}); }),
            "ML/Backend/ApiCallConstructors:135: ");
}

TEST(MlBackend, TensorsRoundTripTheirFloats) {
  FreshSdk({{ENGINE_REAL, "coreml"}});
  auto tensor = CreateBackendTensor(BackendRegistry::Get(), {1, 2, 3});
  ASSERT_TRUE(tensor);
  const float in[6] = {1, 2, 3, 4, 5, 6.5f};
  float out[6] = {};
  EXPECT_EQ(tensor->set(in).code, 0);
  EXPECT_EQ(tensor->get(out).code, 0);
  EXPECT_EQ(0, memcmp(in, out, sizeof in));
}

TEST(MlBackend, MissingLibraryThrowsAndTheNextCallRetries) {
  const std::string sdk = FreshSdk({});
  const std::string lib = ML::Util::backendLibraryPath("coreml", sdk);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ThrownText([] { BackendRegistry::Get(); }), "Could not load dynamic library: " + lib);
  testing::internal::GetCapturedStdout();
  fs::copy_file(ENGINE_FULL, lib);
  BackendRegistry& r = BackendRegistry::Get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.backendName, "coreml");
  EXPECT_EQ(r.deviceId, 1);  // the back end's preferred device
  EXPECT_TRUE(r.context);
  EXPECT_TRUE(fs::is_directory(std::string(CachesFolder) + "/MLCache"));
}

TEST(MlBackend, ChoiceAndDeviceFromTheProbe) {
  const struct {
    std::vector<std::pair<const char*, const char*>> libs;
    int device;
  } cases[] = {
      {{{ENGINE_FULL, "coreml"}}, 1},
      {{{ENGINE_NODEVICES, "coreml"}}, -1},
      // A broken candidate is skipped while probing; coreml is still chosen.
      {{{ENGINE_NOMAIN, "ort_cpu"}, {ENGINE_FULL, "ort_dml"}, {ENGINE_NODEVICES, "coreml"}}, -1},
  };
  for (const auto& c : cases) {
    FreshSdk(c.libs);
    testing::internal::CaptureStdout();
    BackendRegistry& r = BackendRegistry::Get();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.backendName, "coreml");
    EXPECT_EQ(r.deviceId, c.device);
    EXPECT_TRUE(r.context);
  }
}

TEST(MlBackend, ProbedLibrariesAreShutDownAndTheChoiceInitialisedOnce) {
  const std::string sdk = FreshSdk({{ENGINE_FULL, "coreml"}});
  const std::string lib = ML::Util::backendLibraryPath("coreml", sdk);
  std::vector<std::thread> threads;
  std::vector<BackendRegistry*> got(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = &BackendRegistry::Get(); });
  for (auto& t : threads) t.join();
  for (auto* r : got) EXPECT_EQ(r, got[0]);
  EXPECT_EQ(CountOf(lib, "engineInitCount"), 1);
}
