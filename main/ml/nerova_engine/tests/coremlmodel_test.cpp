/*
 * Runs small fixture models through the whole path: compileModel turns a model file into a cache
 * entry, a loadModel function opens it for chosen compute units, and runModel binds input and
 * output arrays by position. The tests cover when an entry is reused or made again, how inputs and
 * outputs are numbered, what is refused and with which message, and that the back end's own
 * tensors can be bound. Each fixture test works in its own folder on copies of the models, and
 * reads the captured log to tell a cache hit from a compilation.
 */
#include "ml/nerova_engine/coremlmodel.h"

#include <chrono>
#include <thread>

#include "ml/nerova/buildid.h"
#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/compilecache.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/tensorimp.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

namespace fs = std::filesystem;

// A model of the fixture, copied into the test's own folder.
struct CoreMLModels : EngineTest {
  // Tests touch and overwrite the returned file, which must not reach the shared originals. The
  // copy is recursive because an .mlpackage is a folder.
  std::string model(const std::string& name) {
    const fs::path from = fs::path(ML_TESTMODELS) / name;
    fs::create_directories(dir / "models");
    fs::copy(from, dir / "models" / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return (dir / "models" / name).string();
  }
  // The folder has to exist before compileModel is called: without it nothing is cached and the
  // result stays in a temporary folder.
  std::string cache() {
    fs::create_directories(dir / "cache");
    return (dir / "cache").string();
  }
  bool logged(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // A float array over caller memory, released at the end of the test.
  void* array(std::vector<float>& memory, std::vector<long long> shape) {
    // The handle borrows the vector's memory, so the vector must not be resized or destroyed while
    // a model may still run on it.
    void* handle = CoreML::createTensor_f32(memory.data(), shape);
    handles.push_back(handle);
    return handle;
  }
  void TearDown() override {
    // The vectors local to the test body are already gone here, so releasing a handle must not
    // touch its elements.
    for (void*& h : handles) CoreML::releaseTensor(h);
    EngineTest::TearDown();
  }
  std::vector<void*> handles;
};

TEST_F(CoreMLModels, CompiledOnceIntoTheCacheAndAgainWhenTheModelChanges) {
  const std::string file = model("denoise.mlmodel"), folder = cache();
  // Worked out with the same build id and system version that compileModel uses, so a mismatch in
  // either shows as a different path.
  const std::string entry = CoreML::cacheEntryPath(file, folder, ML::kBuildId, "13.4.1");
  EXPECT_NE(entry.find("/denoise_0x"), std::string::npos);
  const CoreML::CompiledModel first = CoreML::compileModel(file, folder, "13.4.1");
  EXPECT_EQ(first.modelcPath, entry);
  EXPECT_EQ(first.metadata.at("vrl_coreml_min_macos"), "12");
  EXPECT_TRUE(logged(logger.taken(), "modelc file not found: " + entry + " creating from: " + file));

  // The time of a file inside the entry is the witness that the second call leaves the entry
  // alone: a recompilation would write it anew.
  const auto made = fs::last_write_time(fs::path(entry) / "model.json");
  const CoreML::CompiledModel second = CoreML::compileModel(file, folder, "13.4.1");
  EXPECT_EQ(second.modelcPath, entry);
  // Taking the lines empties the log, so they are kept for both checks. The first call's lines
  // were taken above; left in, their "creating from" would fail the second check.
  const auto lines = logger.taken();
  EXPECT_TRUE(logged(lines, "using cached modelc file: " + entry + " for model " + file));
  EXPECT_FALSE(logged(lines, "creating from")) << "a hit compiles nothing";
  EXPECT_EQ(fs::last_write_time(fs::path(entry) / "model.json"), made);

  // A touched file is compiled again.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  // The contents are unchanged, so the file's time alone is enough to make the entry stale. The
  // entry's path stays the same, as the time is not part of its name.
  EXPECT_EQ(CoreML::compileModel(file, folder, "13.4.1").modelcPath, entry);
  EXPECT_TRUE(logged(logger.taken(), "was made from another version of the model"));

  // Another model under the same name: the entry is made again, its name kept.
  fs::copy_file(fs::path(ML_TESTMODELS) / "twice.mlmodel", file, fs::copy_options::overwrite_existing);
  const CoreML::CompiledModel third = CoreML::compileModel(file, folder, "13.4.1");
  EXPECT_EQ(third.modelcPath, entry);
  EXPECT_TRUE(third.metadata.empty()) << "the stale entry's metadata was used";
  EXPECT_TRUE(logged(logger.taken(), "was made from another version of the model"));
  // The first model's outputs were out10 and out2, so "y" shows that the graph was replaced along
  // with the metadata.
  EXPECT_EQ(CoreML::loadModel_cpu(third.modelcPath, false).outputNames, (std::vector<std::string>{"y"}));
}

TEST_F(CoreMLModels, WithoutACacheFolderEachCallWarnsAndUsesATemporaryOne) {
  const std::string file = model("twice.mlmodel"), folder = (dir / "no-cache").string();
  // The second round shows that nothing was remembered from the first: it compiles and warns
  // again.
  for (int i = 0; i < 2; ++i) {
    const CoreML::CompiledModel compiled = CoreML::compileModel(file, folder, "12.0");
    EXPECT_TRUE(fs::is_directory(compiled.modelcPath));
    // rfind from position 0 can match only at the start, so a result other than 0 means the path
    // does not begin with the missing folder.
    EXPECT_NE(compiled.modelcPath.rfind(folder, 0), 0u);
    EXPECT_TRUE(logged(logger.taken(), "compiled coreml model could not be moved from temp directory "));
    // The temporary result is left to the caller, so the test removes it.
    fs::remove_all(compiled.modelcPath);
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CoreMLModels, InputsAndOutputsAreNumberedByTheBytesOfTheirNames) {
  const std::string folder = cache();
  CoreML::Model denoise = CoreML::loadModel_all(CoreML::compileModel(model("denoise.mlmodel"), folder, "12.0").modelcPath, false);
  EXPECT_EQ(denoise.model->computeUnits(), CoreML::MLComputeUnitsAll);
  EXPECT_EQ(denoise.featureProvider->featureNames(), (std::set<std::string>{"flow", "image"}));
  // Bytes are compared, not numbers: '1' sorts before '2', so out10 comes before out2.
  EXPECT_EQ(denoise.outputNames, (std::vector<std::string>{"out10", "out2"}));
  EXPECT_EQ(denoise.inputTypes, (std::vector<ML::DataType>{ML::DataType::F32, ML::DataType::F32}));
  CoreML::Model cases = CoreML::loadModel_cpuGpu(CoreML::compileModel(model("cases.mlmodel"), folder, "12.0").modelcPath, false);

  // Input 0 is "flow", input 1 "image"; with backings the outputs land in
  // the caller's memory.
  std::vector<float> flow{1, 2}, image{10, 20}, out10(2, -1), out2(2, -1);
  std::vector<void*> inputs{array(flow, {2}), array(image, {2})}, outputs{array(out10, {2}), array(out2, {2})};
  CoreML::runModel(denoise, inputs, outputs);
  // The inputs are chosen so that a swap would show: the results fit image * 2 + flow, here 20 + 1
  // = 21, and image - flow, here 10 - 1 = 9. With the two exchanged they would be 12 and -9.
  EXPECT_EQ(out10, (std::vector<float>{21, 42}));
  EXPECT_EQ(out2, (std::vector<float>{9, 18}));
  EXPECT_EQ(CoreML::arrayOf(outputs[0])->dataPointer(), out10.data());

  std::vector<float> big{3}, small{5}, y{0};
  std::vector<void*> in2{array(big, {1}), array(small, {1})}, out{array(y, {1})};  // "B" before "a"
  CoreML::runModel(cases, in2, out);
  // With the inputs the other way round this would be 3 * 10 + 5 = 35.
  EXPECT_EQ(y[0], 53) << "a * 10 + B with a = 5, B = 3";
  CoreML::releaseModel(cases);
  EXPECT_FALSE(cases.model);
  // Releasing a model that is already empty must be harmless, so a second release is tried.
  CoreML::releaseModel(cases);
}

TEST_F(CoreMLModels, ModelsTheBackEndCannotRunAreRefused) {
  const std::string folder = cache();
  const struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"photo.mlmodel", "Unexpected: Model input 'photo' not MLFeatureTypeMultiArray"},
      {"wide.mlmodel", "ERROR: unknown or unsupported MLMultiArrayDataType 65600"},
      {"custom.mlmodel", "Unknown custom layer class: NoSuchLayer"},
  };
  for (const auto& c : cases) {
    // Compiling and loading share one lambda, so a model may be refused at either step as long as
    // the message gives the reason.
    const std::string why = errorOf([&] {
      CoreML::loadModel_cpu(CoreML::compileModel(model(c.file), folder, "12.0").modelcPath, false);
    });
    EXPECT_NE(why.find(c.why), std::string::npos) << c.file << ": " << why;
  }
  ML::Util::writeTextFile(dir / "broken.mlmodel", "{\"inputs\": []");
  EXPECT_NE(errorOf([&] { CoreML::compileModel((dir / "broken.mlmodel").string(), folder, "12.0"); })
                .find("Invalid model graph"),
            std::string::npos);
  // A failed compilation must leave no entry behind, or the next call could take it for a hit.
  EXPECT_FALSE(fs::exists(CoreML::cacheEntryPath((dir / "broken.mlmodel").string(), folder, ML::kBuildId, "12.0")));
  // 120 kB of nested parameters were once written back indented level by
  // level (gigabytes) or overflowed the stack.
  const int depth = 60000;
  // The text is well-formed JSON, so the nesting is the reason for the refusal: 60000 opening and
  // 60000 closing brackets against a limit of 16 levels.
  ML::Util::writeTextFile(dir / "deep.mlmodel",
                          R"({"inputs": [{"name": "x", "type": "multiArray"}], "outputs": [{"name": "y", )"
                          R"("type": "multiArray"}], "nodes": [{"customLayer": "PowLayer", "parameters": {"e": )" +
                              std::string(depth, '[') + std::string(depth, ']') +
                              R"(}, "inputs": ["x"], "outputs": ["y"]}]})");
  EXPECT_NE(errorOf([&] { CoreML::compileModel((dir / "deep.mlmodel").string(), folder, "12.0"); })
                .find("the document nests deeper than 16 levels"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(CoreML::cacheEntryPath((dir / "deep.mlmodel").string(), folder, ML::kBuildId, "12.0")));
}

TEST_F(CoreMLModels, CopiedOutputsAreCheckedBeforeTheyAreCopied) {
  const std::string folder = cache();
  // Loaded with true, a model has its outputs copied into the caller's arrays after the run, and
  // the checks under test belong to that copy. With false, as in the numbering test, they are
  // written in place.
  CoreML::Model crop = CoreML::loadModel_cpu(CoreML::compileModel(model("crop.mlmodel"), folder, "12.0").modelcPath, true);
  std::vector<float> x(3 * 256 * 256, 1), y(3 * 256 * 256, 0);
  std::vector<void*> in{array(x, {1, 3, 256, 256})}, out{array(y, {1, 3, 256, 256})};
  // The model's result is one column narrower than the array bound for it, 255 against 256, and
  // such a near match is refused rather than copied in part.
  EXPECT_NE(errorOf([&] { CoreML::runModel(crop, in, out); })
                .find("host binding & coreml output tensor shapes dont match: (1,3,256,256) vs. (1,3,256,255)"),
            std::string::npos);
  CoreML::Model half = CoreML::loadModel_cpu(CoreML::compileModel(model("tohalf.mlmodel"), folder, "12.0").modelcPath, true);
  std::vector<float> a{1, 2}, b{0, 0};
  std::vector<void*> hin{array(a, {2})}, hout{array(b, {2})};
  EXPECT_NE(errorOf([&] { CoreML::runModel(half, hin, hout); }).find("Error: CoreML output tensor doesnt match expected datatype"),
            std::string::npos);
  EXPECT_EQ(b, (std::vector<float>{0, 0})) << "nothing converted";
  CoreML::Model twice = CoreML::loadModel_cpu(CoreML::compileModel(model("pkg.mlpackage"), folder, "12.0").modelcPath, true);
  // The arrays of the refused run are used again: a model with matching shape and type fills b
  // from the same handles.
  CoreML::runModel(twice, hin, hout);
  EXPECT_EQ(b, (std::vector<float>{2, 4}));
}

// The back end's tensors are what models run on: the run writes the output
// tensor's own block.
TEST_F(CoreMLModels, BackEndTensorsBindToAModel) {
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "12.0", 1);
  // The context's own folders are placeholders; the model is compiled below from the test's
  // folders.
  auto context = ML::make<ML::Engine::NerovaEngineContext>(0, ML::makeString("/m"), ML::makeString("/c"));
  auto shape = ML::make<ML::ArrayTImp<ML::DataType::Size64>>();
  shape->resize(1);
  *(*shape)[0] = 3;
  auto in = ML::make<ML::Engine::TensorImp>(ML::Ptr<ML::Backend::Context>(context), ML::DataType::F32,
                                            ML::Backend::ShapePtr(shape));
  auto out = ML::make<ML::Engine::TensorImp>(ML::Ptr<ML::Backend::Context>(context), ML::DataType::F32,
                                             ML::Backend::ShapePtr(shape));
  const float values[3] = {1, -2, 0.5f};
  // Twelve bytes are far below the size at which a tensor hands its copy to the work thread, so
  // set and get copy on this thread.
  ASSERT_EQ(in->set(values).code, 0);
  CoreML::Model twice = CoreML::loadModel_cpu(CoreML::compileModel(model("twice.mlmodel"), cache(), "12.0").modelcPath, false);
  std::vector<void*> inputs{in->coreMLHandle()}, outputs{out->coreMLHandle()};
  context->workThread->runInThread([&] { CoreML::runModel(twice, inputs, outputs); });
  float back[3] = {};
  ASSERT_EQ(out->get(back).code, 0);
  EXPECT_EQ(std::vector<float>(back, back + 3), (std::vector<float>{2, -4, 1}));
}

// Refuses one choice of units and no other, so a single test can see a load fail and another
// succeed under the same hook.
std::string refuseAllUnits(const std::string&, CoreML::MLComputeUnits units) {
  return units == CoreML::MLComputeUnitsAll ? "the neural engine is busy" : "";
}

TEST_F(CoreMLModels, AFailingLoadIsReportedAndLeavesNoRecord) {
  const std::string compiled = CoreML::compileModel(model("twice.mlmodel"), cache(), "12.0").modelcPath;
  CoreML::setModelLoadHookForTests(refuseAllUnits);
  const std::string why = errorOf([&] { CoreML::loadModel_all(compiled, false); });
  // Loads the same compiled path with the hook still set: the failure before it must not have left
  // anything that blocks a later load.
  const CoreML::Model cpu = CoreML::loadModel_cpu(compiled, false);
  // Taken out before the checks, so that later tests do not load under it.
  CoreML::setModelLoadHookForTests(nullptr);
  EXPECT_NE(why.find("coremlmodel.cpp:"), std::string::npos) << why;
  EXPECT_NE(why.find("the neural engine is busy"), std::string::npos) << why;
  EXPECT_TRUE(cpu.model);
}

TEST(CoreMLArrays, TextsAndMatches) {
  const std::vector<int32_t> none, three{1, 3, 4}, a{1, 2}, b{1, 2, 1};
  EXPECT_EQ(CoreML::getArrStr(&none), "()");
  EXPECT_EQ(CoreML::getArrStr(nullptr), "()");
  EXPECT_EQ(CoreML::getArrStr(&three), "(1,3,4)");
  EXPECT_TRUE(CoreML::arrsMatch(&none, &none));
  // A shared beginning is not a match: the lengths must agree too.
  EXPECT_FALSE(CoreML::arrsMatch(&a, &b));
}

}  // namespace
