// The plug-in's build of the back-end library code: loading, the two
// entries, and requests sent to the fake back ends.
#include <gtest/gtest.h>

#include <string>

#include "ml/mlbackend.h"
#include "ml/nerova/tests/mltest.h"

namespace {

TEST(PluginModule, LibrariesWithoutAnEntryAreRefused) {
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {"/nonexistent/libNerovaEngine_coreml.so", "Could not load dynamic library: "},
      {ENGINE_NOMAIN, "Could not find dynamic library main function: "},
      {ENGINE_NOSHUTDOWN, "Could not find dynamic library shutdown function: "},
  };
  for (const auto& k : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(errorOf([&] { ML::BackendModule module(k.path); }), k.error + k.path);
    testing::internal::GetCapturedStdout();
  }
}

TEST(PluginModule, RequestsReachTheBackEnd) {
  ML::BackendModule module(ENGINE_FULL);
  ML::Backend::GetAvailableDevicesCall devices;
  ML::Backend::send(module, devices);
  EXPECT_EQ(devices.devices, (std::vector<std::string>{"Fake CPU", "Fake GPU"}));
  EXPECT_EQ(devices.preferredDevice, 1);
  ML::Backend::InitCall refused(99, ML::makeString("c"), ML::makeString("m"));
  EXPECT_EQ(errorOf([&] { ML::Backend::send(module, refused); }),
            "ML/Backend/ApiCallConstructors:62: device 99 refused");
  EXPECT_EQ(ML::Util::backendLibraryPath("coreml", "/opt/q/ml_sdk/"), "/opt/q/ml_sdk/libNerovaEngine_coreml.so");
}

}  // namespace
