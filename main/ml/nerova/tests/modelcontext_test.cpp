// The model context over the fake back end: loading, models and their runs,
// tensors, and which libraries it refuses to load.
#include "ml/nerova/modelcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/pluginfixture.h"

namespace {

using ML::Testing::PluginFolders;

class ModelContextTest : public testing::Test {
protected:
  // A fake network file: a K x K correlation with the given weights.
  std::string network(const std::string& name, int k, int inputs, bool fails,
                      const std::string& weights) {
    std::ofstream(folders.models + "/" + name + ".nnk")
        << k << " " << inputs << " " << (fails ? 1 : 0) << " " << weights;
    return folders.models + "/" + name;
  }
  PluginFolders folders{{{ENGINE_FULL, "coreml"}}};
};

TEST_F(ModelContextTest, InitialisesTheBackEndForItsDevice) {
  ML::ModelContext context("coreml", 1, folders.models, folders.cache, folders.backends);
  EXPECT_EQ(context.backendName, "coreml");
  EXPECT_EQ(context.deviceId, 1);
  ASSERT_TRUE(context.context);
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineLastDevice"), 1);
  EXPECT_EQ(errorOf([&] {
              ML::ModelContext refused("coreml", 99, folders.models, folders.cache,
                                       folders.backends);
            }),
            "ML/Backend/ApiCallConstructors:62: device 99 refused");
}

TEST_F(ModelContextTest, ModelsRunOnTheirTensorsAndFailWithTheirPath) {
  ML::ModelContext context("coreml", 0, folders.models, folders.cache, folders.backends);
  const std::string path = network("double", 1, 1, false, "2");
  auto a = context.loadModel(path, nlohmann::json{{"k", "ü"}});
  auto b = context.loadModel(path, std::string());
  EXPECT_NE(a.get(), b.get());  // loaded anew each time
  EXPECT_EQ(a->numInputs(), 1);

  auto in = context.createTensor({1, 1, 2, 2}, ML::DataType::F32);
  auto out = context.createTensor({1, 1, 2, 2}, ML::DataType::F32);
  EXPECT_EQ(in->shape(), (std::vector<int64_t>{1, 1, 2, 2}));
  const float values[4] = {1, 2, 3, 4.5f};
  in->set(values);
  a->run({in}, {out});
  float got[4] = {};
  out->get(got);
  EXPECT_EQ(std::vector<float>(got, got + 4), (std::vector<float>{2, 4, 6, 9}));
  auto copy = context.createTensor({1, 1, 2, 2}, ML::DataType::F32);
  out->copyTo(copy);
  copy->get(got);
  EXPECT_EQ(got[3], 9.0f);

  // The fake refuses refit weights: an identifier of -1 never binds them.
  EXPECT_NE(errorOf([&] { a->run({in}, {out}, 0); }).find("no refitting"), std::string::npos);

  auto broken = context.loadModel(network("broken", 1, 1, true, "1"), "");
  for (int i = 0; i < 2; ++i) {  // the run lock is free again after a failure
    const std::string why = errorOf([&] { broken->run({in}, {out}); });
    EXPECT_NE(
        why.find("Error running model " + folders.models + "/broken : the network refused to run"),
        std::string::npos)
        << why;
  }
  EXPECT_EQ(errorOf([&] { context.loadModel(folders.models + "/absent", ""); }),
            "ML/Backend/ApiCallConstructors:100: Error loading model: " + folders.models +
                "/absent : file not found");
}

// Only a model asked to check its outputs refuses a NaN, an infinity or a
// value beyond 2^48 that the next network would overflow (1e30 and 2^100
// among them), whatever the input that led to it, saying the value in
// digits that tell it from the limit; the run lock is free again after,
// and the check can be switched off again.
TEST_F(ModelContextTest, ARequiredFiniteOutputRefusesNaNInfinitiesAndHugeValues) {
  ML::ModelContext context("coreml", 0, folders.models, folders.cache, folders.backends);
  const std::string path = network("double", 1, 1, false, "2");
  auto checked = context.loadModel(path, "");
  checked->requireFiniteOutputs();
  auto plain = context.loadModel(path, "");
  auto switchedOff = context.loadModel(path, "");
  switchedOff->requireFiniteOutputs();
  switchedOff->requireFiniteOutputs(false);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* fault;  // of twice the value; empty when none
  } cases[] = {{1e13f, ""},
               {-1e13f, ""},
               {-0.0f, ""},
               {0x1p47f, ""},
               {std::nextafter(0x1p47f, 1.0f), ""},
               {std::nextafter(0x1p47f, 1e30f), "out of range (2.81475e+14, beyond 2^48)"},
               {5e29f, "out of range (1e+30, beyond 2^48)"},
               {0x1p99f, "out of range (1.2676506e+30, beyond 2^48)"},
               {1e38f, "out of range (2e+38, beyond 2^48)"},
               {-1e38f, "out of range (-2e+38, beyond 2^48)"},
               {3e38f, "not finite"},
               {inf, "not finite"},
               {-inf, "not finite"},
               {std::numeric_limits<float>::quiet_NaN(), "not finite"}};
  auto in = context.createTensor({1, 1, 1, 2}, ML::DataType::F32);
  auto out = context.createTensor({1, 1, 1, 2}, ML::DataType::F32);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const float values[2] = {1, c.value};
    in->set(values);
    EXPECT_EQ(errorOf([&] { plain->run({in}, {out}); }), "");
    EXPECT_EQ(errorOf([&] { switchedOff->run({in}, {out}); }), "");
    EXPECT_EQ(errorOf([&] { checked->run({in}, {out}); }),
              *c.fault ? "Error running model " + path + " : output 0 is " + c.fault : "");
  }
}

TEST_F(ModelContextTest, TensorsOfEveryShapeLength) {
  ML::ModelContext context("coreml", 0, folders.models, folders.cache, folders.backends);
  EXPECT_TRUE(context.createTensor({}, ML::DataType::F32)->shape().empty());
  EXPECT_EQ(errorOf([&] { context.createTensor({2}, ML::DataType::U8); }),
            "ML/Backend/ApiCallConstructors:135: only F32");
}

TEST_F(ModelContextTest, NullObjectsAreRefused) {
  EXPECT_NE(errorOf([] { ML::BackendModel(nullptr, "p"); }).find("Model is nullptr!"),
            std::string::npos);
  EXPECT_NE(errorOf([] {
              ML::BackendTensor(nullptr, {1}, ML::DataType::F32);
            }).find("Tensor is nullptr!"),
            std::string::npos);
}

// Only the back ends of the table, from files nobody else could have
// written, are ever loaded.
TEST_F(ModelContextTest, OnlyKnownNamesAndTrustedFilesLoad) {
  for (const char* name : {"../sdk/libNerovaEngine_coreml", "/tmp/x", "coreml2", ""}) {
    EXPECT_EQ(errorOf([&] {
                ML::ModelContext c(name, 0, folders.models, folders.cache, folders.backends);
              }),
              std::string("unknown back end: ") + name);
  }
  const std::string lib = folders.backendLibrary("coreml");
  for (mode_t mode : {0775, 0757}) {
    ASSERT_EQ(chmod(lib.c_str(), mode), 0);
    const std::string why = errorOf([&] {
      ML::ModelContext c("coreml", 0, folders.models, folders.cache, folders.backends);
    });
    EXPECT_EQ(why.rfind("untrusted back-end library: " + lib + " (", 0), 0u) << why;
    EXPECT_NE(why.find("is writable by group or others)"), std::string::npos) << why;
    EXPECT_FALSE(ML::Testing::isLoaded(lib));
  }
  ASSERT_EQ(chmod(lib.c_str(), 0755), 0);
  EXPECT_NO_THROW(ML::ModelContext("coreml", 0, folders.models, folders.cache, folders.backends));
}

TEST(LibraryPaths, ComposedInTheFolderWithOneSeparator) {
  EXPECT_EQ(ML::Util::getLibraryPath("Nerova", "/opt/q/"), "/opt/q/libNerova.so");
  EXPECT_EQ(ML::Util::getLibraryPath("Nerova", "/opt/q"), "/opt/q/libNerova.so");
  EXPECT_EQ(ML::Util::getLibraryPathCwd("x"),
            (std::filesystem::current_path() / "libx.so").string());
  // The folder of this test program, which holds the function.
  const std::string dir =
      ML::Util::getCurrentLibDir(reinterpret_cast<const void*>(&ML::Util::getLibraryPath));
  EXPECT_EQ(std::filesystem::canonical(dir),
            std::filesystem::canonical("/proc/self/exe").parent_path());
  EXPECT_EQ(dir.back(), '/');
}

}  // namespace
