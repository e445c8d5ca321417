// The process-wide registry of the back end, against the staged back end and
// the fake ones (variants, counters); the library and its requests are
// tested in ml/nerova/tests/mlmodule_test.cpp, which this test compiles too.
#include "ml/mlbackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "ml/nerova/tests/pluginfixture.h"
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

std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

}  // namespace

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

// The program's own networks go to the back end without load options.
TEST(MlBackend, OwnNetworksLoadWithoutOptions) {
  const std::string sdk = FreshSdk({{ENGINE_FULL, "coreml"}});
  fs::create_directories(sdk + "/models");
  {
    std::ofstream net(sdk + "/models/one.nnk");
    net << "1 1 0\n1\n";  // a 1 x 1 kernel of weight 1, one input
  }
  ML::Ptr<ML::Backend::Model> model;
  EXPECT_EQ(ThrownText([&] { model = LoadBackendModel(BackendRegistry::Get(), sdk + "/models/one"); }),
            "(nothing thrown)");
  EXPECT_TRUE(model);
  const std::string lib = ML::Util::backendLibraryPath("coreml", sdk);
  EXPECT_EQ(ML::Testing::loadedCounter(lib, "engineLoadCount"), 1);
  EXPECT_EQ(ML::Testing::loadedCounter(lib, "engineOptionedLoadCount"), 0);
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
  EXPECT_EQ(ML::Testing::loadedCounter(lib, "engineInitCount"), 1);
}
