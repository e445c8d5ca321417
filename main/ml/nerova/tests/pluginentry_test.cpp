// The plug-in's entries as the host meets them: the built library, copied
// into a folder with a fake back end beside it, loaded and called with the
// test host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ml/nerova/tests/pluginfixture.h"
#include "ml/nerova/tests/testhost.h"

namespace {

using ML::Testing::configOf;
using ML::Testing::modelRecord;
using ML::Testing::PluginFolders;
using ML::Testing::TestHost;

// One loaded copy of the plug-in (its own globals).
class LoadedPlugin {
public:
  explicit LoadedPlugin(const PluginFolders& f) {
    const std::string path = f.backends + "/libNerova.so";
    std::filesystem::copy_file(NEROVA_LIBRARY, path);
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    main = reinterpret_cast<ML::Plugin::MainEntry>(dlsym(handle, "mlMain"));
    shutdown = reinterpret_cast<ML::Plugin::ShutdownEntry>(dlsym(handle, "mlShutdown"));
  }
  ~LoadedPlugin() {
    if (shutdown) shutdown();
    if (handle) dlclose(handle);
  }
  int call(TestHost& host, int mode) {
    host.mode = mode;
    return main(&host, nullptr);
  }
  void* handle = nullptr;
  ML::Plugin::MainEntry main = nullptr;
  ML::Plugin::ShutdownEntry shutdown = nullptr;
};

class PluginEntryTest : public testing::Test {
protected:
  void SetUp() override {
    folders.writeConfig("denoiser_config.json",
                        configOf({modelRecord("fdvd", "a"), modelRecord("fdvd", "b")}));
    host.modelsFolder = folders.models;
    host.cacheFolder = folders.cache;
    ASSERT_NE(plugin.main, nullptr) << dlerror();
    ASSERT_NE(plugin.shutdown, nullptr);
  }
  // Lines containing the text.
  int count(const std::string& text) {
    const auto lines = host.logger.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  // Where the first line containing the text is; -1 when none.
  int lineOf(const std::string& text) {
    const auto lines = host.logger.lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  PluginFolders folders{{{ENGINE_FULL, "coreml"}}};
  LoadedPlugin plugin{folders};
  TestHost host;
};

TEST_F(PluginEntryTest, TheExportedEntryNames) {
  for (const char* symbol : {"_ZN10EntryPoint4mainE", "_ZN10EntryPoint8shutdownE"})
    ASSERT_NE(dlsym(plugin.handle, symbol), nullptr) << symbol;
  EXPECT_STREQ(*static_cast<const char* const*>(dlsym(plugin.handle, "_ZN10EntryPoint4mainE")),
               "mlMain");
  EXPECT_STREQ(*static_cast<const char* const*>(dlsym(plugin.handle, "_ZN10EntryPoint8shutdownE")),
               "mlShutdown");
}

// The mask rasterisers, which the detection models' callers reach by name.
TEST_F(PluginEntryTest, TheRasterisersAreExported) {
  for (const char* symbol : {"_Z16ovalListToRasterRKSt6vectorI10ovalRecordSaIS0_EEii",
                             "_Z19deduplicateOvalListRSt6vectorI10ovalRecordSaIS0_EEf",
                             "_Z14computeOverlapRK11floatBoundsS1_PfS2_",
                             "_Z17push_or_merge_runRSt6vectorI8pixelRunSaIS0_EERKS0_",
                             "_Z19polygonListToRasterRKSt6vectorIiSaIiEERKS_IfSaIfEEii",
                             "_Z13store_orderedP11edgeRecord2ffff"})
    EXPECT_NE(dlsym(plugin.handle, symbol), nullptr) << symbol;
}

// Whatever the first call's mode, the context is made first.
TEST_F(PluginEntryTest, FirstCallOfEveryModeMakesTheContext) {
  const struct {
    int mode, answer;
    const char* then;  // logged after the context was made
  } cases[] = {
      {1, 0, "Loading available models"},           {2, 0, "Loading available models"},
      // The records give no tile sizes: the denoiser cannot plan.
      {3, 2, "no valid available execution plan?"},  {4, 2, "no valid available execution plan?"},
      {0, 2, "Unknown call mode provided by host"}, {5, 2, "Unknown call mode provided by host"},
  };
  for (const auto& k : cases) {
    plugin.shutdown();
    TestHost fresh;
    fresh.modelsFolder = folders.models;
    fresh.cacheFolder = folders.cache;
    const int answer = plugin.call(fresh, k.mode);
    const auto lines = fresh.logger.lines();
    EXPECT_EQ(answer, k.answer) << k.mode;
    ASSERT_FALSE(lines.empty()) << k.mode;
    EXPECT_TRUE(lines[0].starts_with("[Nerova] [I] Initializing.. Build ID: ")) << lines[0];
    const bool later = std::any_of(lines.begin() + 1, lines.end(), [&](const std::string& l) {
      return l.find(k.then) != std::string::npos;
    });
    EXPECT_TRUE(later) << k.mode;
    EXPECT_EQ(fresh.registeredModels().size(), k.mode == 2 ? 2u : 0u) << k.mode;
  }
}

TEST_F(PluginEntryTest, TheContextIsMadeOnceUntilShutdown) {
  EXPECT_EQ(plugin.call(host, 1), 0);
  EXPECT_EQ(plugin.call(host, 1), 0);
  EXPECT_EQ(count("Initializing.. Build ID: "), 1);
  EXPECT_EQ(count("[Nerova] [I] Backend available: coreml"), 1);
  plugin.shutdown();
  plugin.shutdown();  // twice does nothing more
  EXPECT_EQ(plugin.call(host, 3), 2);
  EXPECT_EQ(count("Initializing.. Build ID: "), 2);
  EXPECT_GT(lineOf("main/ml/nerova/tiledexecution.cpp:"),
            lineOf("Loading backend: coreml, device id: 1"));
}

TEST_F(PluginEntryTest, QueriesThroughTheRegisteredTable) {
  host.targetValue = 1;
  ASSERT_EQ(plugin.call(host, 2), 0);
  const auto models = host.registeredModels();
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[1].id, "b");
  EXPECT_EQ(models[1].displayName, "Model b");
  EXPECT_EQ(models[1].description, "About b");
  const ML::Plugin::Functions f = *host.functions();
  EXPECT_EQ(f.unused, nullptr);
  EXPECT_EQ(f.getNumBackends(), 1);
  EXPECT_EQ(ML::text(f.getBackendName(0)), "coreml");
  EXPECT_EQ(f.getNumDevices(0), 2);
  EXPECT_EQ(ML::text(f.getDeviceName(0, 1)), "Fake GPU");
  EXPECT_EQ(ML::text(f.getPluginParamString(1, 101, -1)), "");
  EXPECT_EQ(f.getPluginParamInt(7, 100, 0), 0);  // no configuration file
  try {
    f.getPluginParamString(1, 104, 0);
    ADD_FAILURE() << "104 answered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unknown string plugin param: 104");
  }
  // Without a context they answer nothing rather than read it.
  plugin.shutdown();
  EXPECT_EQ(f.getNumBackends(), 0);
  EXPECT_EQ(ML::text(f.getBackendName(0)), "");
  EXPECT_EQ(f.getNumDevices(0), 0);
  EXPECT_EQ(ML::text(f.getDeviceName(0, 0)), "");
  EXPECT_EQ(f.getPluginParamInt(1, 100, 0), 0);
  EXPECT_EQ(ML::text(f.getPluginParamString(1, 104, 0)), "");

  // A configuration that cannot be read: no context, and the next call
  // tries again.
  folders.writeConfig("interactive_segmentation_config.json", "[1, 2]");
  EXPECT_EQ(plugin.call(host, 2), 2);
  EXPECT_EQ(plugin.call(host, 1), 2);  // the host registers with two calls: logged once
  EXPECT_EQ(count("[Nerova] [E] Target configuration file " + folders.models +
                  "/interactive_segmentation_config.json: cannot use operator[] with a string argument with array"),
            1);
  EXPECT_EQ(f.getNumBackends(), 0);
  folders.writeConfig("interactive_segmentation_config.json", "{}");
  EXPECT_EQ(plugin.call(host, 1), 0);
  EXPECT_EQ(f.getNumBackends(), 1);
  EXPECT_EQ(count("Initializing.. Build ID: "), 4);
}

// A target whose file is missing or not JSON is left out with one line that
// names the file; the files are read in a fixed order, plates before
// segmentation.
TEST_F(PluginEntryTest, MissingAndBrokenTargetFilesAreLoggedAndLeftOut) {
  folders.writeConfig("lp_detection_config.json", R"({"availableModels": [)");
  host.targetValue = 8;
  ASSERT_EQ(plugin.call(host, 2), 0);
  EXPECT_TRUE(host.registeredModels().empty());
  const std::string missing = "[Nerova] [I] Could not read target configuration file " +
                              folders.models + "/";
  const char* const absent[] = {"upres_config.json", "optical_flow_config.json",
                                "mask_propagation_config.json", "retiming_config.json",
                                "face_detection_config.json", "interactive_segmentation_config.json"};
  for (const char* file : absent)
    EXPECT_EQ(count(missing + file + " - target will be unavailable"), 1) << file;
  EXPECT_EQ(count(missing + "denoiser_config.json"), 0);
  const std::string broken = "[Nerova] [W] Failed to parse target configuration file " +
                             folders.models + "/lp_detection_config.json . error: ";
  const int brokenLine = lineOf(broken);
  ASSERT_GE(brokenLine, 0);
  EXPECT_TRUE(host.logger.lines()[brokenLine].ends_with(" - target will be unavailable"))
      << host.logger.lines()[brokenLine];
  EXPECT_LT(lineOf("face_detection_config.json"), brokenLine);
  EXPECT_LT(brokenLine, lineOf("interactive_segmentation_config.json"));
  EXPECT_EQ(plugin.call(host, 1), 0);  // the context stands
}

TEST_F(PluginEntryTest, CancellationAnswersOne) {
  host.cancelled = true;
  EXPECT_EQ(plugin.call(host, 4), 1);
  EXPECT_EQ(count("[Nerova] [I] Render cancelled"), 1);
}

class LoggerlessHost : public TestHost {
public:
  ML::Logger* getLogger(MLCallContext*) override { return nullptr; }
};

TEST_F(PluginEntryTest, NoHostOrNoLoggerFails) {
  EXPECT_EQ(plugin.main(nullptr, nullptr), 2);
  LoggerlessHost bare;
  EXPECT_EQ(plugin.call(bare, 1), 2);
  EXPECT_EQ(plugin.call(host, 1), 0);  // a host with a logger gets the context made
  EXPECT_EQ(plugin.main(nullptr, nullptr), 2);
  EXPECT_EQ(count("main/ml/nerova/pluginentry.cpp:"), 1);
  EXPECT_EQ(count("No host provided"), 1);
}

// The plug-in's logger keeps the level it read on the first call.
TEST_F(PluginEntryTest, TheLogLevelIsReadOnce) {
  host.logger.level = ML::Logger::Error;
  EXPECT_EQ(plugin.call(host, 1), 0);
  host.logger.level = ML::Logger::Verbose;
  plugin.shutdown();
  EXPECT_EQ(plugin.call(host, 1), 0);
  EXPECT_EQ(plugin.call(host, 5), 2);
  EXPECT_EQ(count("Initializing"), 0);
  EXPECT_EQ(count("[Nerova] [E] "), 1);
}

}  // namespace
