// The back end's library code and the probe of back ends, as both the
// program (ml_backend) and the model plug-in (ml_pluginmodule) build them:
// library paths, loading and the two entries, the request objects, and
// requests sent to the fake back ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ml/backendprobe.h"
#include "ml/mlbackend.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/pluginfixture.h"

namespace {

// The folder may come with or without its final slash, and both must give the same path.
TEST(ModuleCode, LibraryPathHasOneSeparator) {
  const struct {
    const char* folder;
    const char* want;
  } cases[] = {
      {"/opt/q/ml_sdk", "/opt/q/ml_sdk/libNerovaEngine_coreml.so"},
      {"/opt/q/ml_sdk/", "/opt/q/ml_sdk/libNerovaEngine_coreml.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(ML::Util::backendLibraryPath("coreml", c.folder), c.want);
  // A relative folder stays relative; nothing is made absolute.
  EXPECT_EQ(ML::Util::backendLibraryPath("ort_cpu", "sdk"), "sdk/libNerovaEngine_ort_cpu.so");
}

TEST(ModuleCode, MissingEntriesGiveTheirModuleErrors) {
  // Each library fails at a different point: one lacks the shutdown entry, one lacks the main
  // entry, and one does not exist at all.
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {ENGINE_NOSHUTDOWN, "Could not find dynamic library shutdown function: "},
      {ENGINE_NOMAIN, "Could not find dynamic library main function: "},
      {"/nonexistent/libNerovaEngine_coreml.so", "Could not load dynamic library: "},
  };
  for (const auto& k : cases) {
    // The loader prints its own message to standard output, so that is captured and checked beside
    // the exception.
    testing::internal::CaptureStdout();
    // The whole text must match: the reason followed directly by the path.
    EXPECT_EQ(errorOf([&] { ML::BackendModule module(k.path); }), k.error + k.path);
    const std::string out = testing::internal::GetCapturedStdout();
    // One loader line for the one missing entry (or the failed open).
    size_t lines = 0;
    // The step past each hit lets find move on; without it the same line would be found forever.
    for (size_t at = 0; (at = out.find("module load error: ", at)) != std::string::npos; ++at)
      ++lines;
    EXPECT_EQ(lines, 1u) << out;
  }
}

// The base call objects can be built without a back end, but asking them for what a host would
// supply must throw. Otherwise a forgotten override could pass for an empty answer.
TEST(ModuleCode, UnoverriddenOperationsThrow) {
  ML::Backend::InitCall init(0, ML::makeString("c"), ML::makeString("m"));
  EXPECT_EQ(errorOf([&] { init.loadModel_pathName(); }),
            "Function in DefaultHost should not be called");
  EXPECT_EQ(errorOf([&] { init.getContext(); }), "Function in DefaultHost should not be called");
  ML::Backend::GetAvailableDevicesCall devices;
  EXPECT_EQ(errorOf([&] { devices.getContext(); }), "Function in DefaultHost should not be called");
  // -1 stands until a back end sets a preference, and it cannot be mistaken for the index of a
  // device.
  EXPECT_EQ(devices.preferredDevice, -1);
}

// A model that does nothing, with a real reference count from ReferenceImp. The count is what the
// next test is about, so every operation returns an empty result.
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
  ML::Result<ML::Void> bindInput(uint64_t, const ML::Ptr<ML::Backend::Tensor>&) override {
    return {};
  }
  ML::Result<ML::Void> bindOutput(uint64_t, const ML::Ptr<ML::Backend::Tensor>&) override {
    return {};
  }
  ML::Result<ML::Void> bindRefitWeights(int32_t) override { return {}; }
};

TEST(ModuleCode, SettingTheStoredModelAgainChangesNothing) {
  ML::Backend::LoadModelCall call(nullptr, ML::makeString("p"), ML::makeString("{}"));
  call.setModel(ML::make<CountedModel>());
  ML::Ptr<ML::Backend::Model> held = call.model;  // count 2
  // The argument is the call's own field. A setter that let go of the old value without balancing
  // the count would show up below.
  call.setModel(call.model);
  EXPECT_EQ(call.model.get(), held.get());
  held->addRef();
  // Adding one reference and taking it back reads the count: 2 goes to 3 and returns to 2, for the
  // field and the local pointer.
  EXPECT_EQ(held->removeRef(), 2);
}

// Sends each kind of request through one loaded module. Answers come back in the fields of the
// request object, while a refusal comes back as an exception whose text begins with the place of
// the call.
TEST(ModuleCode, RequestsReachTheBackEnd) {
  ML::BackendModule module(ENGINE_FULL);
  ML::Backend::GetAvailableDevicesCall devices;
  ML::Backend::send(module, devices);
  EXPECT_EQ(devices.devices, (std::vector<std::string>{"Fake CPU", "Fake GPU"}));
  EXPECT_EQ(devices.preferredDevice, 1);
  ML::Backend::InitCall refused(99, ML::makeString("c"), ML::makeString("m"));
  EXPECT_EQ(errorOf([&] { ML::Backend::send(module, refused); }),
            "ML/Backend/ApiCallConstructors:62: device 99 refused");
  // The same module must still work after a refusal, and the context gained here is needed by the
  // requests below.
  ML::Backend::InitCall init(0, ML::makeString("c"), ML::makeString("m"));
  ML::Backend::send(module, init);
  ASSERT_TRUE(init.context);
  // A refusal without a message keeps the caller's place alone.
  auto shape = ML::make<ML::ArrayTImp<ML::DataType::Size64>>();
  // The second dimension is made negative, which the fake back end refuses without giving a
  // message.
  shape->resize(2);
  *(*shape)[1] = -2;
  ML::Backend::CreateTensorCall tensor(init.context, ML::Backend::ShapePtr(shape),
                                       ML::DataType::F32);
  EXPECT_EQ(errorOf([&] { ML::Backend::send(module, tensor); }),
            "ML/Backend/ApiCallConstructors:135: ");
  // Here the back end does give a reason, and it must follow the place along with the model path.
  ML::Backend::LoadModelCall load(init.context, ML::makeString("/none"), ML::makeString(""));
  EXPECT_EQ(errorOf([&] { ML::Backend::send(module, load); }),
            "ML/Backend/ApiCallConstructors:100: Error loading model: /none : file not found");
}

TEST(ModuleCode, TheProbeListsTrustedBackEndsWithDevices) {
  // Four libraries are laid out but just coreml may be listed. ort_dml has no main entry, ort_cpu
  // must drop out too, and ort_cuda is the same library as coreml with different file permissions.
  ML::Testing::PluginFolders f{{ENGINE_NOMAIN, "ort_dml"},
                               {ENGINE_NODEVICES, "ort_cpu"},
                               {ENGINE_FULL, "coreml"},
                               {ENGINE_FULL, "ort_cuda"}};
  // Must come before the probe runs, since the permissions are what keeps this otherwise working
  // library off the list.
  ASSERT_EQ(chmod(f.backendLibrary("ort_cuda").c_str(), 0766), 0);  // others may write it
  ML::AvailableBackendsInfo found;
  // Failed loads print to standard output; capturing keeps that out of the test's own output, and
  // the capture has to be ended before another can start.
  testing::internal::CaptureStdout();
  found.init(f.backends);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(found.backendNames, (std::vector<std::string>{"coreml"}));
  EXPECT_EQ(found.devicesByName.at("coreml").preferredDevice, 1);
  EXPECT_EQ(found.defaultBackendName, "coreml");
  // A name with path parts is refused as unknown, so it cannot lead out of the back ends' folder.
  EXPECT_EQ(errorOf([&] { ML::Util::trustedBackendLibraryPath("coreml/../x", f.backends); }),
            "unknown back end: coreml/../x");
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
  // reason in brackets open.
  EXPECT_EQ(errorOf([&] { ML::Util::trustedBackendLibraryPath("ort_cuda", f.backends); })
                .rfind("untrusted back-end library: " + f.backendLibrary("ort_cuda") + " (", 0),
            0u);
  EXPECT_FALSE(ML::Util::isTrustedLibraryFile(f.backends));  // a folder
  EXPECT_FALSE(ML::Util::isTrustedLibraryFile(f.backends + "/absent.so"));
  EXPECT_TRUE(ML::Util::isTrustedLibraryFile(f.backendLibrary("coreml")));
}

}  // namespace
