// The plug-in context over fake back ends and the test host: probing,
// target configurations, queries, the registry and the choice of model
// context and model object for each render.
#include "ml/nerova/plugincontext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/pluginfixture.h"
#include "ml/nerova/tests/testhost.h"

namespace {

using ML::Testing::configOf;
using ML::Testing::modelRecord;
using ML::Testing::PluginFolders;
using ML::Testing::TestHost;

// What the test models saw.
struct Seen {
  std::string backend;
  int device = -2;
  std::string modelId;
  const void* object = nullptr;
};
std::mutex seenLock;
Seen lastSeen;
std::atomic<int> modelsMade{0}, modelsGone{0};
// Run inside render when set.
std::function<void(ML::ModelContext&)> duringRender;

class RecordingModel : public ML::ModelBase {
public:
  RecordingModel(std::shared_ptr<ML::ModelContext> c, std::shared_ptr<ML::ModelCommon> m)
      : ModelBase(std::move(c), std::move(m)) {
    ++modelsMade;
  }
  ~RecordingModel() override { ++modelsGone; }
  void render(ML::Plugin::Host&, MLCallContext*, bool, const ML::ModelInfo& info,
              ML::Plugin::Target) override {
    {
      std::lock_guard<std::mutex> hold(seenLock);
      lastSeen = {modelContext->backendName, modelContext->deviceId, info.modelId, this};
    }
    if (duringRender) duringRender(*modelContext);
  }
};

class PluginContextTest : public testing::Test {
protected:
  void SetUp() override {
    modelsMade = modelsGone = 0;
    lastSeen = {};
    duringRender = nullptr;
    folders.writeConfig(
        "denoiser_config.json",
        configOf({modelRecord("fdvd", "a"), modelRecord("fdvd", "b"), modelRecord("raft", "r")}));
  }
  void TearDown() override { duringRender = nullptr; }
  std::unique_ptr<ML::PluginContext> make() {
    auto p = std::make_unique<ML::PluginContext>(folders.models, folders.cache, folders.backends);
    p->registerModel<RecordingModel>("fdvd");
    return p;
  }
  void render(ML::PluginContext& p, TestHost& h, int model, int device = -1) {
    h.modelIndex = model;
    h.deviceId = device;
    p.render(h, nullptr, false);
  }
  Seen seen() {
    std::lock_guard<std::mutex> hold(seenLock);
    return lastSeen;
  }

  PluginFolders folders{{{ENGINE_FULL, "coreml"}}};
  TestHost host;
};

TEST_F(PluginContextTest, ProbingListsBackEndsWithDevicesOnly) {
  const struct {
    std::vector<std::pair<std::string, std::string>> libs;
    std::vector<std::string> listed;
  } cases[] = {
      {{}, {}},
      {{{ENGINE_NODEVICES, "coreml"}}, {}},
      {{{ENGINE_NOMAIN, "ort_dml"},
        {ENGINE_NOSHUTDOWN, "ort_cuda"},
        {ENGINE_FULL, "ort_cpu"},
        {ENGINE_DEVICE2, "coreml"}},
       {"ort_cpu", "coreml"}},
  };
  for (const auto& k : cases) {
    PluginFolders f;
    for (const auto& [file, name] : k.libs) f.addBackend(file, name);
    testing::internal::CaptureStdout();
    ML::PluginContext p(f.models, f.cache, f.backends);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.availableBackends().backendNames, k.listed);
    EXPECT_EQ(p.getNumBackends(), static_cast<int>(k.listed.size()));
    EXPECT_EQ(p.availableBackends().defaultBackendName, "coreml");
    for (const auto& [file, name] : k.libs)
      EXPECT_FALSE(ML::Testing::isLoaded(f.backendLibrary(name))) << name;
  }
  PluginFolders f({{ENGINE_DEVICE2, "coreml"}});
  ML::PluginContext p(f.models, f.cache, f.backends);
  EXPECT_EQ(ML::text(p.getAvailableBackendName(0)), "coreml");
  EXPECT_EQ(p.getNumDevices(0), 3);
  EXPECT_EQ(ML::text(p.getDeviceName(0, 2)), "Fake ANE");
  // Out of range: nothing rather than a read past the table.
  EXPECT_EQ(ML::text(p.getAvailableBackendName(1)), "");
  EXPECT_EQ(p.getNumDevices(-1), 0);
  EXPECT_EQ(ML::text(p.getDeviceName(0, 3)), "");
}

// A probed library that others could have written is never loaded.
TEST_F(PluginContextTest, ProbingSkipsUntrustedFiles) {
  ASSERT_EQ(chmod(folders.backendLibrary("coreml").c_str(), 0775), 0);
  ML::PluginContext p(folders.models, folders.cache, folders.backends);
  EXPECT_EQ(p.getNumBackends(), 0);
}

TEST_F(PluginContextTest, ProbeLoadShutdownCycles) {
  const std::string lib = folders.backendLibrary("coreml");
  for (int cycle = 0; cycle < 3; ++cycle) {
    auto p = make();
    EXPECT_FALSE(ML::Testing::isLoaded(lib)) << "probing unloads";
    render(*p, host, 0);
    EXPECT_EQ(ML::Testing::loadedCounter(lib, "engineInitCount"), 1);
    p.reset();
    EXPECT_FALSE(ML::Testing::isLoaded(lib)) << cycle;
    EXPECT_EQ(modelsGone, modelsMade);
  }
}

TEST_F(PluginContextTest, ConfigurationsGiveTheParameterQueries) {
  folders.writeConfig("upres_config.json", R"({"availableModels": {"z": )" +
                                               modelRecord("bvsrpp", "z") + R"(, "m": )" +
                                               modelRecord("bvsrpp", "m") + "}, \"other\": 1}");
  folders.writeConfig("optical_flow_config.json", R"({"availableModels": []})");
  folders.writeConfig("retiming_config.json", R"({"models": []})");
  folders.writeConfig("face_detection_config.json", "null");
  folders.writeConfig("lp_detection_config.json", R"({"availableModels": [], } // no)");
  auto p = make();
  const struct {
    int target, count;
  } counts[] = {{1, 3}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {0, 0}, {99, 0}};
  for (const auto& k : counts)
    EXPECT_EQ(p->getPluginParamInt(k.target, 100, -1), k.count) << k.target;
  // An object's members are taken in key order.
  EXPECT_EQ(ML::text(p->getPluginParamString(2, 102, 0)), "m");
  EXPECT_EQ(ML::text(p->getPluginParamString(1, 101, 1)), "Model b");
  EXPECT_EQ(ML::text(p->getPluginParamString(1, 103, 2)), "About r");
  for (int index : {-1, 3}) EXPECT_EQ(ML::text(p->getPluginParamString(1, 101, index)), "");
  EXPECT_EQ(errorOf([&] { p->getPluginParamString(1, 104, 0); }),
            "unknown string plugin param: 104");
  EXPECT_EQ(errorOf([&] { p->getPluginParamString(3, 100, -7); }),
            "unknown string plugin param: 100");
  EXPECT_EQ(errorOf([&] { p->getPluginParamInt(1, 101, 0); }), "unknown int plugin param: 101");
}

TEST_F(PluginContextTest, UnreadableConfigurationsFailTheContext) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"[1]", "cannot use operator[] with a string argument with array"},
      {"3", "cannot use operator[] with a string argument with number"},
      {R"({"availableModels": [5]})", "model 0: cannot use operator[] with a string argument with number"},
      {R"({"availableModels": [{"modelType": "fdvd"}]})", "model 0: \"modelId\": type must be string, but is null"},
      {("{\"availableModels\": [" + modelRecord("fdvd", "a") + ", {" +
        R"("modelType": "fdvd", "modelId": "b", "modelDisplayName": "B", "modelDescription": "",)" +
        R"( "params": {"execH": "256", "execW": 256}}]})"),
       "model 1: \"params\" -> \"execH\": type must be number, but is string"},
  };
  for (const auto& k : cases) {
    folders.writeConfig("interactive_segmentation_config.json", k.text);
    // Named by its file: the plug-in's log line is all the user sees.
    EXPECT_EQ(errorOf([&] { make(); }), "Target configuration file " + folders.models +
                                            "/interactive_segmentation_config.json: " + k.error)
        << k.text;
  }
}

TEST_F(PluginContextTest, RenderFailuresBeforeTheModel) {
  auto p = make();
  const struct {
    int target, model;
    const char* error;
  } cases[] = {
      {3, 0, "No available models for target. Model info likely not being loaded correctly!"},
      {1, -1, "Model idx out of range!"},
      {1, 3, "Model idx out of range!"},
  };
  for (const auto& k : cases) {
    host.targetValue = k.target;
    const std::string why = errorOf([&] { render(*p, host, k.model); });
    EXPECT_TRUE(why.ends_with(k.error)) << why;
    EXPECT_NE(why.find("main/ml/nerova/plugincontext.cpp:"), std::string::npos) << why;
  }
  folders.writeConfig("denoiser_config.json", configOf({modelRecord("mystery", "x")}));
  auto q = make();
  host.targetValue = 1;
  EXPECT_TRUE(errorOf([&] { render(*q, host, 0); }).ends_with("unknown model type: mystery"));
  EXPECT_EQ(modelsMade, 0);
}

// Every model type the product's configurations may name has its class:
// whatever a render of one refuses, it is not its type.
TEST_F(PluginContextTest, EveryModelTypeIsRegistered) {
  const char* const types[] = {"fdvd", "bvsrpp", "fdvd_aligned", "raft", "rife", "qt", "sam", "y7"};
  std::vector<std::string> records;
  for (const char* type : types) records.push_back(modelRecord(type, type));
  folders.writeConfig("denoiser_config.json", configOf(records));
  ML::PluginContext p(folders.models, folders.cache, folders.backends);
  for (size_t i = 0; i < std::size(types); ++i) {
    host.modelIndex = i;
    const std::string why = errorOf([&] { p.render(host, nullptr, true); });
    EXPECT_EQ(why.find("unknown model type"), std::string::npos) << types[i] << ": " << why;
  }
}

TEST_F(PluginContextTest, OneObjectPerTypeUntilTheDeviceChanges) {
  auto p = make();
  render(*p, host, 0, 0);
  const Seen first = seen();
  EXPECT_EQ(first.modelId, "a");
  render(*p, host, 1, 0);
  EXPECT_EQ(seen().modelId, "b");
  EXPECT_EQ(seen().object, first.object);  // both models of type fdvd
  EXPECT_EQ(modelsMade, 1);

  render(*p, host, 0, 1);
  EXPECT_EQ(seen().device, 1);
  EXPECT_EQ(modelsMade, 2);
  EXPECT_EQ(modelsGone, 1);  // the old object went with its context
  const std::string lib = folders.backendLibrary("coreml");
  EXPECT_EQ(ML::Testing::loadedCounter(lib, "engineInitCount"), 2);
  EXPECT_EQ(ML::Testing::loadedCounter(lib, "engineLastDevice"), 1);
}

TEST_F(PluginContextTest, TheBackEndsPreferredDeviceWhenTheHostNamesNone) {
  PluginFolders f({{ENGINE_DEVICE2, "coreml"}});
  f.writeConfig("denoiser_config.json", configOf({modelRecord("fdvd", "a")}));
  ML::PluginContext p(f.models, f.cache, f.backends);
  p.registerModel<RecordingModel>("fdvd");
  render(p, host, 0, -1);
  EXPECT_EQ(seen().backend, "coreml");
  EXPECT_EQ(seen().device, 2);
  // A named back end that is not in the table is refused by name.
  host.backendName = "../../evil";
  EXPECT_EQ(errorOf([&] { render(p, host, 0, -1); }), "unknown back end: ../../evil");
}

TEST_F(PluginContextTest, CancelledBeforeTheModelRenders) {
  auto p = make();
  host.cancelled = true;
  EXPECT_THROW(render(*p, host, 0), ML::CancellationException);
  EXPECT_EQ(seen().object, nullptr);
  EXPECT_EQ(modelsMade, 1);  // made under the lock, before the check
}

// A render holding the device-0 objects goes on while another thread
// switches to device 1: it still uses its model context and back end.
TEST_F(PluginContextTest, DeviceSwitchDuringARenderOnAnotherThread) {
  auto p = make();
  std::promise<void> entered, resume;
  std::shared_future<void> resumed = resume.get_future().share();
  std::atomic<bool> first{true};
  std::vector<float> fromOldContext;
  duringRender = [&](ML::ModelContext& context) {
    if (!first.exchange(false)) return;
    entered.set_value();
    ASSERT_EQ(resumed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto tensor = context.createTensor({1, 3}, ML::DataType::F32);
    const float v[3] = {1, 2, 3};
    tensor->set(v);
    fromOldContext.assign(3, 0);
    tensor->get(fromOldContext.data());
  };
  TestHost other;
  std::thread renderer([&] { render(*p, other, 0, 0); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  render(*p, host, 0, 1);
  EXPECT_EQ(seen().device, 1);
  EXPECT_EQ(modelsGone, 0);  // the first object is still rendering
  resume.set_value();
  renderer.join();
  EXPECT_EQ(fromOldContext, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(modelsGone, 1);
  p.reset();
  EXPECT_EQ(modelsGone, 2);
  EXPECT_FALSE(ML::Testing::isLoaded(folders.backendLibrary("coreml")));
}

}  // namespace
