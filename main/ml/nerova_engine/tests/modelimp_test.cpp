// The back end through its entry: contexts, model objects of the three
// kinds, bindings and runs, on the fixture's TorchScript and graph models.
#include "ml/nerova_engine/modelimp.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/cryptoutil.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/tensorimp.h"
#include "ml/nerova_engine/tests/enginefixture.h"

// Tests the back end as a caller sees it, by sending requests to mlMain and then using the
// context, model, tensor and binding objects that come back. A typical test copies model files
// into its own directory, makes a context, loads a model by name, binds tensors, runs, and checks
// values, messages or log lines. Configuration and the system version have to be in place before
// the request that reads them, so the order of writeConfig, context and load matters. Tests of
// background loading also share a few atomic globals with the hook they install.
extern "C" int32_t mlMain(ML::Backend::ApiCall* call, void*);

namespace {

namespace fs = std::filesystem;
using ML::DataType;

// Looks for a part of a line, so callers need not know the prefix or the scratch directory's path.
bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}
int CountLogged(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  // The comparison adds 0 or 1, so this counts lines: one that holds the text twice still counts
  // once.
  for (const std::string& l : lines) n += l.find(text) != std::string::npos;
  return n;
}
bool EndsWith(const std::string& s, const std::string& tail) {
  // The length is compared first because the subtraction would wrap round for a string shorter
  // than the tail. Messages are matched by their end, whatever stands in front of it.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
std::string Message(const ML::StringPtr& m) { return ML::text(m); }

// Gives each test empty model and cache folders and the steps of a caller's session. The helpers
// record a failure with EXPECT and carry on, so a test that goes on to use a returned pointer
// checks it first where null is possible.
struct Engine : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(dir / "models");
    fs::create_directories(dir / "cache");
  }
  void TearDown() override {
    // The variable and the load hook belong to the whole process, so they are cleared here or the
    // next test would inherit them.
    unsetenv("VRL_ML_OVERRIDE_OSX_VERSION");
    CoreML::setModelLoadHookForTests(nullptr);
    EngineTest::TearDown();
  }
  // A context made by an initialising request on the given system version.
  ML::Ptr<ML::Backend::Context> context(const char* os = "13.0") {
    // The 1 overwrites an earlier value, which lets one test make a context on 13.0 and then
    // another on 14.0.
    setenv("VRL_ML_OVERRIDE_OSX_VERSION", os, 1);
    ML::Backend::InitCall init(5, ML::makeString((dir / "cache").string()), ML::makeString((dir / "models").string()));
    init.logger = &logger;
    EXPECT_EQ(mlMain(&init, nullptr), 0) << init.error.str();
    return init.context;
  }
  std::string copyModel(const std::string& name, const std::string& as = "") {
    const fs::path to = dir / "models" / (as.empty() ? name : as);
    // Parent folders are not created: a name such as imgcvt/x.pt needs its folder made under
    // models beforehand. An existing copy is overwritten.
    fs::copy(fs::path(ML_TESTMODELS) / name, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to.string();
  }
  // The twice graph model with these creator-defined values.
  void graphModel(const std::string& as, const nlohmann::json& creator) {
    std::ifstream in(fs::path(ML_TESTMODELS) / "twice.mlmodel");
    nlohmann::json g = nlohmann::json::parse(in);
    // Replaces the whole creatorDefined object, so values the original held there are gone and the
    // rest of the graph stays as it was.
    g["creatorDefined"] = creator;
    // The temporary stream closes at the end of this statement, so the file is complete when a
    // load follows.
    std::ofstream(dir / "models" / as) << g.dump();
  }
  ML::Backend::LoadModelCall load(const ML::Ptr<ML::Backend::Context>& c, const std::string& name,
                                  const std::string& options = "") {
    ML::Backend::LoadModelCall call(c, ML::makeString(name), ML::makeString(options));
    call.setErrorMessage(nullptr);
    // The return code is dropped on purpose of the signature: callers judge the outcome by the
    // model and error held in the returned request.
    mlMain(&call, nullptr);
    return call;
  }
  ML::Ptr<ML::Backend::Model> model(const ML::Ptr<ML::Backend::Context>& c, const std::string& name,
                                    const std::string& options = "") {
    auto call = load(c, name, options);
    // A failed load is recorded with its message and null is returned; tests that expect a refusal
    // use load instead.
    EXPECT_TRUE(call.model) << call.error.str();
    return call.model;
  }
  ML::Ptr<ML::Backend::Tensor> tensor(const ML::Ptr<ML::Backend::Context>& c, std::vector<int64_t> dims,
                                      DataType type = DataType::F32) {
    ML::Backend::CreateTensorCall call(c, shapeOf(dims), type);
    EXPECT_EQ(mlMain(&call, nullptr), 0) << call.error.str();
    return call.tensor;
  }
  // Runs x (and y) through a one-output model into a tensor of the type.
  ML::Result<ML::Void> run(const ML::Ptr<ML::Backend::Model>& m, const ML::Ptr<ML::Backend::Tensor>& out,
                           const std::vector<ML::Ptr<ML::Backend::Tensor>>& in) {
    // Binds through the model itself, not through a separate binding, with each tensor's position
    // as its input index. The run's result is handed back unchecked because some tests expect it
    // to fail.
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(m->bindInput(i, in[i]).code, 0);
    EXPECT_EQ(m->bindOutput(0, out).code, 0);
    return m->runModel();
  }
};

TEST_F(Engine, EachKindCountsItsInputsAndOutputs) {
  auto c = context();
  // A TorchScript file under an upper-case graph model extension. The type message checked below
  // shows that it is still loaded as TorchScript.
  copyModel("twice.pt", "net.MLMODEL");
  copyModel("triple.pt");
  struct Case {
    const char* name;
    const char* options;
    int inputs, outputs;
    const char* logged;
  } cases[] = {
      {"resize_640x360", R"({"out_h": 360, "out_w": 640, "pixelType": 9, "memoryLayout": 1})", 1, 1,
       "loaded model: resize_640x360"},
      {"net.MLMODEL", "", 1, 1, "/models/net.MLMODEL"},
      {"triple.pt", "", 2, 3, "/models/triple.pt"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto m = model(c, k.name, k.options);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->numInputs().value, k.inputs);
    EXPECT_EQ(m->numOutputs().value, k.outputs);
    EXPECT_TRUE(Logged(logger.taken(), k.logged));
    const auto type = m->inputType(0);
    // Code 2 is how a refused call answers here. All three cases give the TorchScript message, the
    // resize model included.
    EXPECT_EQ(type.code, 2);
    EXPECT_TRUE(EndsWith(Message(type.message), "Input types not known ahead of time for torchscript models"));
    // Asking whether refitting is possible is a valid question with the answer false; only the
    // attempt to register weights is an error.
    EXPECT_EQ(m->canRefit().value, false);
    EXPECT_TRUE(EndsWith(Message(m->registerRefitWeights(ML::makeString("w")).message),
                         "CoreML backend does not support weight refitting"));
  }
  // A resize model reads no file: there is none.
  EXPECT_FALSE(fs::exists(dir / "models" / "resize_640x360"));
}

TEST_F(Engine, BindingsRefuseWhatTheyCannotServe) {
  auto c = context();
  copyModel("triple.pt");
  auto m = model(c, "triple.pt");
  auto t = tensor(c, {1, 2});
  // triple.pt has inputs 0 and 1 and outputs 0 to 2, so input 2 and output 3 are the first indices
  // past the end.
  auto set = m->bindInput(2, t);
  EXPECT_EQ(set.code, 2);
  EXPECT_TRUE(EndsWith(Message(set.message), "Set input binding out of range: 2"));
  EXPECT_EQ(m->bindInput(1, t).code, 0);
  EXPECT_TRUE(EndsWith(Message(m->bindOutput(3, t).message), "Set output binding out of range: 3"));

  // Input 1 unbound on a fresh binding.
  auto binding = m->makeIoBinding().value;
  binding->bindInput(0, t);
  // All the outputs are bound so that the missing input is the one reason left to refuse the run.
  // Input 1 was bound on the model above, which must not count for this separate binding.
  for (uint64_t i = 0; i < 3; ++i) binding->bindOutput(i, tensor(c, {1, 2}));
  auto unbound = m->runModelWithIoBinding(binding);
  EXPECT_EQ(unbound.code, 2);
  EXPECT_TRUE(EndsWith(Message(unbound.message), "Input binding not set: 1"));

  // A binding of the right interface but not of the back end's own class. It accepts every bind,
  // so the refusal below has to come from the run looking at what it was given.
  struct Foreign : ML::Backend::ModelIoBinding, ML::ReferenceImp {
    ML::Result<ML::Void> bindRefitWeights(int32_t) override { return {}; }
    ML::Result<ML::Void> bindInput(uint64_t, const ML::Ptr<ML::Backend::Tensor>&) override { return {}; }
    ML::Result<ML::Void> bindOutput(uint64_t, const ML::Ptr<ML::Backend::Tensor>&) override { return {}; }
  };
  // Null and a foreign binding both have to come back as an error code rather than as a crash.
  EXPECT_EQ(m->runModelWithIoBinding(nullptr).code, 2);
  EXPECT_EQ(m->runModelWithIoBinding(ML::make<Foreign>()).code, 2);
  EXPECT_TRUE(EndsWith(Message(binding->bindRefitWeights(0).message),
                       "Binding refit weights for model than cannot be refit"));
}

TEST_F(Engine, ResultsThatDoNotFitTheOutputsAreRefused) {
  // The vector is const, yet its tensors are handles to shared storage, so results can still be
  // written through them.
  const std::vector<at::Tensor> two = {torch::zeros({2}), torch::zeros({2})};
  struct Case {
    // The first case is a bare tensor where two outputs need a tuple; the second is a tuple that
    // is one result short.
    c10::IValue result;
    const char* error;
  } cases[] = {
      {torch::ones({2}), "Expected Tuple but got"},
      {c10::ivalue::Tuple::create({torch::ones({2})}), "the model returned 1 results for 2 outputs"},
  };
  for (const Case& k : cases) {
    try {
      ML::Engine::placeTorchResults(k.result, two);
      // Reached only when nothing was thrown, that is, when the misfit result was taken.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
    }
  }
  // A surplus result is allowed: three results for two outputs fill the first two, and the third
  // is ignored although its size differs.
  ML::Engine::placeTorchResults(c10::ivalue::Tuple::create({torch::ones({2}), torch::full({2}, 3.f), torch::ones({1})}),
                                two);
  EXPECT_EQ(two[1][1].item<float>(), 3.f);
}

TEST_F(Engine, TorchScriptRunsConvertIntoHalfOutputsAndRestoreGradients) {
  auto c = context();
  copyModel("twice.pt");
  copyModel("triple.pt");
  auto twice = model(c, "twice.pt");
  auto in = tensor(c, {1, 3});
  // Doubled, these are exact in half precision, so the bits can be compared without a tolerance.
  // For 0x4500 the exponent field is 17, less 15 gives 2, and the fraction is 256/1024, so the
  // value is 1.25 * 4 = 5.
  const float values[3] = {1, 2.5f, -4};
  in->set(values);
  auto half = tensor(c, {1, 3}, DataType::F16);
  ASSERT_EQ(run(twice, half, {in}).code, 0);
  // The tensor hands out its own type, so the buffer holds raw 16-bit patterns and not floats.
  uint16_t bits[3];
  half->get(bits);
  EXPECT_EQ(bits[0], 0x4000);  // 2.0
  EXPECT_EQ(bits[1], 0x4500);  // 5.0
  EXPECT_EQ(bits[2], 0xC800);  // -8.0

  // Gradient mode is kept per thread, so it has to be read on the work thread; the test's own
  // thread would say nothing about the runs.
  auto& thread = *dynamic_cast<ML::Engine::NerovaEngineContext&>(*c).workThread;
  bool before = false, after = false;
  thread.runInThread([&] { before = c10::GradMode::is_enabled(); });
  auto triple = model(c, "triple.pt");
  triple->bindInput(0, in);  // input 1 left unbound: the run fails
  EXPECT_EQ(triple->runModel().code, 2);
  thread.runInThread([&] { after = c10::GradMode::is_enabled(); });
  // True here also covers the successful run of twice.pt, which came before the first reading. The
  // second reading covers the failing run: an early exit must leave the mode as it was, since the
  // thread goes on to serve other runs.
  EXPECT_TRUE(before);
  EXPECT_EQ(after, before);
}

TEST_F(Engine, AnEncipheredFileUnderAnotherKeyFailsWithAMessage) {
  auto c = context();
  std::ifstream in(fs::path(ML_TESTMODELS) / "twice.pt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ML::CryptoUtil::writeEncryptedBinaryFile(dir / "models" / "secret.pt", bytes);
  // The load under the first key has to succeed, so that the later refusal can be put down to the
  // changed key alone.
  EXPECT_TRUE(model(c, "secret.pt"));
  // Written while the context is alive: the next load through that same context must already use
  // the new key.
  writeConfig(R"({"model_key_hex": "ffeeddccbbaa99887766554433221100"})");
  auto refused = load(c, "secret.pt");
  EXPECT_FALSE(refused.model);
  // Once the zip reader's text with libtorch's backtrace.
  EXPECT_TRUE(EndsWith(refused.error.str(),
                       (dir / "models" / "secret.pt.bin").string() + ": the model key does not decrypt this file"))
      << refused.error.str();
  // A plain file that is no TorchScript says so, on one line.
  ML::Util::writeBinaryFile(dir / "models" / "cut.pt", bytes.substr(0, bytes.size() / 2));
  // A TorchScript file is a zip archive, whose directory lies at its end, so the first half of the
  // bytes cannot be opened.
  const std::string cut = load(c, "cut.pt").error.str();
  EXPECT_NE(cut.find((dir / "models" / "cut.pt").string() + " is not a TorchScript file ("), std::string::npos)
      << cut;
  // libtorch's own error text can run over several lines, and none of those breaks may reach the
  // caller.
  EXPECT_EQ(cut.find('\n'), std::string::npos) << cut;
}

TEST_F(Engine, ANewerSystemThanTheMachineFallsBackToTorchScript) {
  // This model asks for system 14 and has a TorchScript file of the same base name beside it,
  // whereas the orphan below asks for the same but has no such file to fall back on.
  graphModel("newer.mlmodel", {{"vrl_coreml_min_macos", "14"}});
  copyModel("twice.pt", "newer.pt");
  graphModel("orphan.mlmodel", {{"vrl_coreml_min_macos", "14"}});
  auto on13 = context("13.0");
  auto fallback = model(on13, "newer.mlmodel");
  EXPECT_TRUE(Logged(logger.taken(), "Using torchscript fallback"));
  EXPECT_TRUE(EndsWith(Message(fallback->inputType(0).message),
                       "Input types not known ahead of time for torchscript models"));
  EXPECT_TRUE(EndsWith(load(on13, "orphan.mlmodel").error.str(), "does not exist"));
  auto on14 = context("14.0");
  // The minimum itself is enough: on 14.0 the same name loads as the graph model, which knows its
  // input type, where the TorchScript fallback gave an error.
  EXPECT_EQ(model(on14, "newer.mlmodel")->inputType(0).value, DataType::F32);
}

TEST_F(Engine, FlagValuesOtherThanZeroSwitchCpuOnlyOn) {
  auto c = context();
  struct Case {
    const char* value;
    const char* logged;
  } cases[] = {{"0", "loaded model (cpu+gpu): "}, {"1", "loaded model (cpu only): "},
               {"2", "loaded model (cpu only): "}, {"-1", "loaded model (cpu only): "}};
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    // A new file name for each value, flag0 to flag3, so that no case loads the file of another.
    const std::string name = "flag" + std::to_string(n++) + ".mlmodel";
    graphModel(name, {{"vrl_coreml_cpu_only_on_x86_64", k.value}});
    {
      auto m = model(c, name);
      ASSERT_TRUE(m);
    }  // destroying it waits for any background load
    // Read only after the model is gone, as a line from the background load could otherwise still
    // be missing.
    const auto lines = logger.taken();
    EXPECT_TRUE(Logged(lines, k.logged));
    // Compares two truths, so it checks both ways: the all-units line must appear for "0" and must
    // be absent for every other value.
    EXPECT_EQ(Logged(lines, "loaded model (cpu+gpu+ane): "), std::string(k.value) == "0");
  }
}

// The hooks below capture nothing, so they report through globals, which are atomic because a load
// may run on another thread than the test.
std::atomic<int> g_allUnitsLoads{0};
std::atomic<bool> g_releaseLoad{false};
std::atomic<bool> g_slowLoadEnded{false};

TEST_F(Engine, AFailingAllUnitsLoadWarnsOnceAndRunsOn) {
  auto c = context();
  copyModel("twice.mlmodel");
  // The hook's text decides the load: an empty string lets it go on, any other text makes it fail
  // with that reason. Here only the all-units load fails.
  CoreML::setModelLoadHookForTests([](const std::string&, CoreML::MLComputeUnits units) -> std::string {
    if (units != CoreML::MLComputeUnitsAll) return "";
    ++g_allUnitsLoads;
    return "no neural engine";
  });
  auto m = model(c, "twice.mlmodel");
  auto in = tensor(c, {1, 2}), out = tensor(c, {1, 2});
  const float values[2] = {1, 3};
  in->set(values);
  // Every run has to succeed whether or not the failing load has ended by then, since the cpu+gpu
  // version serves them.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run(m, out, {in}).code, 0);
  // Destroying the model waits for the background load, so the count and the log read below are
  // final.
  m.reset();
  float got[2];
  out->get(got);
  // The tensor keeps its contents after the model is gone: 3 doubled is 6.
  EXPECT_EQ(got[1], 6.f);
  EXPECT_EQ(g_allUnitsLoads, 1);
  EXPECT_EQ(CountLogged(logger.taken(), "only cpu+gpu version will be used"), 1);
}

TEST_F(Engine, ASlowAllUnitsLoadLetsRunsGoOnAndIsAwaitedOnDestruction) {
  auto c = context();
  copyModel("twice.mlmodel");
  // The globals keep their values between tests, so both flags are set before the hook can read
  // them.
  g_releaseLoad = false;
  g_slowLoadEnded = false;
  // The all-units load holds until the test releases it (at most 10 s).
  CoreML::setModelLoadHookForTests([](const std::string&, CoreML::MLComputeUnits units) -> std::string {
    if (units == CoreML::MLComputeUnitsAll) {
      for (int i = 0; i < 1000 && !g_releaseLoad; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Set after the wait, on release or on running out of time, so it marks the end of the hook
      // and not its start.
      g_slowLoadEnded = true;
    }
    return "";
  });
  auto m = model(c, "twice.mlmodel");
  auto in = tensor(c, {1, 2}), out = tensor(c, {1, 2});
  EXPECT_EQ(run(m, out, {in}).code, 0);
  EXPECT_FALSE(g_slowLoadEnded);  // the run did not wait for the load
  // The release comes from another thread because the reset below blocks this one. The 50 ms make
  // it likely that the destruction is already waiting when the flag is set.
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_releaseLoad = true;
  });
  m.reset();
  // Holds only if the reset waited for the load to end; a destructor that returned at once would
  // most likely find the flag still false.
  EXPECT_TRUE(g_slowLoadEnded);
  // A thread has to be joined before its object is destroyed, or the process ends. The checks
  // above are therefore EXPECTs: an ASSERT would return past this line.
  release.join();
}

// A forward ending in "out" has that argument served by the bound output:
// it counts no input, and the result is the same whether the output's
// backing fits (written in place) or not (F16: converted and copied); a
// second run overwrites the first.
TEST_F(Engine, ResultsWrittenIntoTheBoundOutputMatchCopiedOnes) {
  auto c = context();
  fs::create_directories(dir / "models" / "imgcvt");
  copyModel("imgcvt/HWC-U8-BGR_TO_CHW-F32-RGB.pt");
  copyModel("bgr_planes.mlmodel");
  struct Case {
    const char* model;
    DataType in, out;
    // What the model divides its input by: 255 when it turns bytes into the range 0 to 1, or 1
    // when it only moves the channels.
    float scale;
  };
  for (const Case& k : {Case{"imgcvt/HWC-U8-BGR_TO_CHW-F32-RGB.pt", DataType::U8, DataType::F32, 255},
                        Case{"imgcvt/HWC-U8-BGR_TO_CHW-F32-RGB.pt", DataType::U8, DataType::F16, 255},
                        Case{"bgr_planes.mlmodel", DataType::F32, DataType::F32, 1}}) {
    SCOPED_TRACE(std::string(k.model) + (k.out == DataType::F16 ? " F16" : " F32"));
    auto m = model(c, k.model);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->numInputs().value, 1);
    // Rows, columns, then channels going in; channels first coming out. Both shapes hold the same
    // 12 elements.
    auto in = tensor(c, {1, 2, 2, 3}, k.in);
    auto out = tensor(c, {1, 3, 2, 2}, k.out);
    for (int pass = 0; pass < 2; ++pass) {
      uint8_t bytes[12];
      float floats[12];
      // The second pass raises each value by 51, so output left over from the first would be seen.
      // The largest is 10 * 11 + 51 = 161, which still fits a byte.
      for (int i = 0; i < 12; ++i) bytes[i] = uint8_t(10 * i + 51 * pass), floats[i] = float(bytes[i]);
      // The tensor reads the buffer as its own type, so the pointer has to match: bytes for U8,
      // floats for F32.
      k.in == DataType::U8 ? in->set(bytes) : in->set(floats);
      ASSERT_EQ(run(m, out, {in}).code, 0);
      float got[12];
      if (k.out == DataType::F32) {
        out->get(got);
      } else {
        uint16_t half[12];
        out->get(half);
        // from_bits takes the number as a bit pattern; a plain conversion would treat it as an
        // integer value.
        for (int i = 0; i < 12; ++i) got[i] = c10::Half(half[i], c10::Half::from_bits());
      }
      for (int ch = 0; ch < 3; ++ch)
        for (int px = 0; px < 4; ++px) {
          // Input pixels are interleaved with the channels reversed, output is one plane per
          // channel. In the first pass, channel 0 of pixel 1 comes from index 3 * 1 + 2 - 0 = 5,
          // which holds 50, and lands in got[1] as 50 / scale.
          const float want = floats[3 * px + 2 - ch] / k.scale;
          // F32 has to match exactly. Half precision is about 0.0005 apart just below 1, so F16 is
          // given a tolerance of 0.001.
          EXPECT_NEAR(got[4 * ch + px], want, k.out == DataType::F16 ? 1e-3f : 0.0f) << ch << " " << px;
        }
    }
  }
}

// A binding asked to scan says, after each run, where each copied result
// holds its first element beyond the limit, and -1 for what it did not scan:
// a result the network wrote into its output itself, every output once the
// scans are off. A limit below 0 or NaN is refused.
TEST_F(Engine, ABindingSaysWhatItsRunsScansFound) {
  auto c = context();
  copyModel("triple.pt");  // a + b, a - b, a * b
  fs::create_directories(dir / "models" / "imgcvt");
  copyModel("imgcvt/HWC-U8-BGR_TO_CHW-F32-RGB.pt");
  auto triple = model(c, "triple.pt");
  auto binding = triple->makeIoBinding().value;
  auto a = tensor(c, {1, 2}), b = tensor(c, {1, 2});
  // With both inputs equal to {1, 2^60}, the sum is {2, 2^61}, the difference {0, 0} and the
  // product {1, 2^120}. Only the product's second element is beyond 2^100.
  const float values[2] = {1, 0x1p60f};
  a->set(values);
  b->set(values);
  binding->bindInput(0, a);
  binding->bindInput(1, b);
  for (uint64_t i = 0; i < 3; ++i) binding->bindOutput(i, tensor(c, {1, 2}));
  const auto scans = [&] {
    std::vector<int64_t> found;
    // Index 3 is one past the last output and has to give -1 rather than fail.
    for (uint64_t i = 0; i < 4; ++i) found.push_back(binding->resultScan(i));
    return found;
  };
  EXPECT_EQ(scans(), std::vector<int64_t>(4, -1));
  ASSERT_EQ(binding->scanResults(0x1p100f).code, 0);
  ASSERT_EQ(triple->runModelWithIoBinding(binding).code, 0);
  // A result with nothing beyond the limit gives its element count, here 2, so that 2 is not an
  // index. The product gives 1, the position of 2^120.
  EXPECT_EQ(scans(), (std::vector<int64_t>{2, 2, 1, -1}));  // 2^120 in the product
  ASSERT_EQ(binding->scanResults(std::numeric_limits<float>::max()).code, 0);  // every finite value
  ASSERT_EQ(triple->runModelWithIoBinding(binding).code, 0);
  EXPECT_EQ(scans(), (std::vector<int64_t>{2, 2, 2, -1}));
  // NaN has to be caught as well, although a plain test for a limit below 0 is false for it.
  for (float refused : {-1.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(EndsWith(Message(binding->scanResults(refused).message), "Scan limit must be 0 or more: " +
                                                                            std::to_string(refused)));
  // Zero is accepted and turns the scans off. The next run must then give -1 throughout and not
  // repeat what the last scan found.
  ASSERT_EQ(binding->scanResults(0).code, 0);
  ASSERT_EQ(triple->runModelWithIoBinding(binding).code, 0);
  EXPECT_EQ(scans(), std::vector<int64_t>(4, -1));

  auto convert = model(c, "imgcvt/HWC-U8-BGR_TO_CHW-F32-RGB.pt");  // writes into its output
  auto own = convert->makeIoBinding().value;
  own->bindInput(0, tensor(c, {1, 2, 2, 3}, DataType::U8));
  own->bindOutput(0, tensor(c, {1, 3, 2, 2}));
  ASSERT_EQ(own->scanResults(0x1p100f).code, 0);
  ASSERT_EQ(convert->runModelWithIoBinding(own).code, 0);
  // Had the result been copied and scanned, this would be an index or the count of 12. The input's
  // contents do not matter here.
  EXPECT_EQ(own->resultScan(0), -1);
}

TEST_F(Engine, CoreMLRunsRefuseTensorsWithoutAMultiArray) {
  auto c = context();
  copyModel("twice.mlmodel");
  auto m = model(c, "twice.mlmodel");
  EXPECT_EQ(m->inputType(0).value, DataType::F32);
  // The model has one input, so -1 and 1 are the nearest indices on either side of the valid one.
  // The index is signed, so a check of the upper end alone would let -1 through.
  for (int32_t bad : {-1, 1})
    EXPECT_TRUE(EndsWith(Message(m->inputType(bad).message), "Get input type out of range: " + std::to_string(bad)));
  auto bytes = tensor(c, {1, 2}, DataType::U8);
  // Binding the U8 tensor succeeds, as the helper itself checks; the refusal comes only when the
  // model is run.
  auto r = run(m, tensor(c, {1, 2}), {bytes});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(EndsWith(Message(r.message), "CoreML input tensor not initialized, cannot pass to model to run"));
}

TEST_F(Engine, TorchvisionLoadsOnlyFromATrustedPath) {
  const fs::path writable = dir / "writable.so";
  fs::copy_file(TORCHVISION_LIBRARY, writable);
  // Adds one permission and keeps the rest, so the copy differs from the library used in the next
  // test only in its path and this bit.
  fs::permissions(writable, fs::perms::group_write, fs::perm_options::add);
  struct Case {
    std::string path;
    // Each path is meant to fail at a different step. The last is absolute and exists, and
    // normally only its owner may write it, so it gets as far as the dynamic loader, which finds
    // that it is no library.
    const char* error;
  } cases[] = {{"relative/_C.so", "not an absolute path"},
               {writable.string(), "writable by group or others"},
               {(dir / "none.so").string(), "cannot be resolved"},
               {"/etc/passwd", "invalid ELF header"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    writeConfig(nlohmann::json{{"model_key_hex", kTestKeyHex}, {"torchvision_library", k.path}}.dump());
    ML::Backend::InitCall init(0, ML::makeString("c"), ML::makeString("m"));
    EXPECT_EQ(mlMain(&init, nullptr), 2);
    // A refused library fails the whole initialising request: no context is handed out that lacks
    // the operators.
    EXPECT_FALSE(init.context);
    EXPECT_NE(init.error.str().find(k.error), std::string::npos) << init.error.str();
  }
}

TEST_F(Engine, ModelsUsingTorchvisionOperatorsRun) {
  // Has to come before the context, as the library is loaded by the initialising request.
  writeConfig(nlohmann::json{{"model_key_hex", kTestKeyHex}, {"torchvision_library", TORCHVISION_LIBRARY}}.dump());
  auto c = context();
  copyModel("deform.pt");
  auto m = model(c, "deform.pt");
  ASSERT_TRUE(m);
  auto in = tensor(c, {1, 1, 2, 2}), out = tensor(c, {1, 1, 2, 2});
  const float values[4] = {1, 2, 3, 4};
  in->set(values);
  const auto r = run(m, out, {in});
  ASSERT_EQ(r.code, 0) << Message(r.message);
  float got[4];
  out->get(got);
  // The last input element, 4, comes out as 8.
  EXPECT_EQ(got[3], 8.f);
}

TEST_F(Engine, InferenceOptimizedModulesAgreeWithFrozenOnes) {
  copyModel("triple.pt");
  std::vector<std::vector<float>> results;
  for (bool optimized : {false, true}) {
    // The option is written before a new context and model are made in each round, so neither
    // round reuses a module prepared under the other setting.
    writeConfig(nlohmann::json{{"torch_optimize_for_inference", optimized}}.dump());
    auto c = context();
    auto m = model(c, "triple.pt");
    auto a = tensor(c, {1, 3}), b = tensor(c, {1, 3});
    const float va[3] = {1, 2, 3}, vb[3] = {0.5f, -1, 4};
    a->set(va);
    b->set(vb);
    auto binding = m->makeIoBinding().value;
    binding->bindInput(0, a);
    binding->bindInput(1, b);
    auto product = tensor(c, {1, 3});
    // Every output has to be bound for the run, but only the product is read afterwards; the other
    // two tensors are held by the binding alone.
    for (uint64_t i = 0; i < 3; ++i) binding->bindOutput(i, i == 2 ? product : tensor(c, {1, 3}));
    ASSERT_EQ(m->runModelWithIoBinding(binding).code, 0);
    results.emplace_back(3);
    product->get(results.back().data());
  }
  // 1 * 0.5, 2 * -1 and 3 * 4, all exact in float, so both rounds can be compared without a
  // tolerance.
  EXPECT_EQ(results[0], (std::vector<float>{0.5f, -2, 12}));
  EXPECT_EQ(results[1], results[0]);
}

// Runs reuse the blocks of the run before (runmemory.h): a run after one of
// other input gives the first result again, and that agrees with libtorch.
TEST_F(Engine, RunsOnKeptMemoryGiveWhatLibtorchGives) {
  copyModel("conv3.pt");
  auto c = context();
  auto m = model(c, "conv3.pt");
  constexpr int64_t kSide = 64;  // 512 KiB intermediates: kept between runs
  auto in = tensor(c, {1, 3, kSide, kSide}), out = tensor(c, {1, 3, kSide, kSide});
  std::vector<float> a(3 * kSide * kSide), b(a.size());
  // a repeats the steps 0/97 to 96/97 and b is its mirror image, so the two inputs differ nearly
  // everywhere.
  for (size_t i = 0; i < a.size(); ++i) a[i] = float(i % 97) / 97, b[i] = 1 - a[i];
  std::vector<std::vector<float>> got;
  // The run on b between the two on a leaves other values in the kept blocks. Anything the third
  // run read from them before writing would make it differ from the first.
  for (const std::vector<float>* x : {&a, &b, &a}) {
    in->set(x->data());
    ASSERT_EQ(run(m, out, {in}).code, 0);
    got.emplace_back(a.size());
    out->get(got.back().data());
  }
  EXPECT_EQ(got[2], got[0]);
  // Guards the check above, which would also pass if the output did not depend on the input at
  // all.
  EXPECT_NE(got[1], got[0]);
  torch::NoGradGuard noGrad;
  auto straight = torch::jit::load((fs::path(ML_TESTMODELS) / "conv3.pt").string());
  // Freezing needs the module in evaluation mode, so this has to come first.
  straight.eval();
  // from_blob does not copy: the tensor reads a's own memory, which has to stay alive and
  // unchanged during the call.
  const at::Tensor want = torch::jit::freeze(straight).forward({torch::from_blob(a.data(), {1, 3, kSide, kSide})}).toTensor();
  const at::Tensor have = torch::from_blob(got[0].data(), {1, 3, kSide, kSide});
  // Close, not equal: the two sides may split the work over different numbers of threads, and the
  // order of float sums can change the last digits.
  EXPECT_TRUE(torch::allclose(have, want, /*rtol=*/1e-5, /*atol=*/1e-6));
}

// A load request that counts what it is asked.
struct CountingLoad : ML::Backend::DefaultApiCall {
  int32_t callMode() const override { return 2; }
  void setErrorMessage(ML::StringPtr m) override { error = ML::text(m); }
  ML::Ptr<ML::Backend::Context> getContext() override { return context; }
  // Keeps no model and only counts, so 0 shows that none was handed over.
  void setModel(const ML::Ptr<ML::Backend::Model>&) override { ++models; }
  ML::StringPtr loadModel_pathName() const override {
    // The getters are const, which is why the counter is mutable.
    ++reads;
    return ML::makeString("twice.pt");
  }
  ML::StringPtr loadModel_optionsJson() const override {
    ++reads;
    return ML::makeString("");
  }
  ML::Ptr<ML::Backend::Context> context;
  std::string error;
  int models = 0;
  mutable int reads = 0;
};

// Sends an arbitrary mode number and keeps the error text; everything else is left to the default
// request.
struct ModeCall : ML::Backend::DefaultApiCall {
  explicit ModeCall(int32_t mode) : mode(mode) {}
  int32_t callMode() const override { return mode; }
  void setErrorMessage(ML::StringPtr m) override { error = ML::text(m); }
  int32_t mode;
  std::string error;
};

TEST_F(Engine, TheEntryAnswersEveryMode) {
  ML::Backend::GetAvailableDevicesCall devices;
  EXPECT_EQ(mlMain(&devices, nullptr), 0);
  EXPECT_EQ(devices.devices, std::vector<std::string>{"CPU"});
  EXPECT_EQ(devices.preferredDevice, 0);
  // Neither number names a mode, and the message has to repeat the one that was sent.
  for (int32_t mode : {0, 5}) {
    ModeCall call(mode);
    EXPECT_EQ(mlMain(&call, nullptr), 2);
    EXPECT_TRUE(EndsWith(call.error, "Unknown call mode: " + std::to_string(mode))) << call.error;
  }
  // With no request there is nowhere to put a message, so the return code is the only answer.
  EXPECT_EQ(mlMain(nullptr, nullptr), 2);

  copyModel("twice.pt");
  CountingLoad old;
  // Initialising on the old system succeeds. It is the load that is refused, although twice.pt is
  // there to be found.
  old.context = context("11.7");
  EXPECT_EQ(mlMain(&old, nullptr), 2);
  EXPECT_TRUE(EndsWith(old.error, "Minimum supported macOS is 12, detected 11")) << old.error;
  // No reads means that the version is checked before the request is asked for its path or
  // options.
  EXPECT_EQ(old.reads, 0);
  EXPECT_EQ(old.models, 0);
  // The old system bars models only: the same context still creates tensors.
  EXPECT_TRUE(tensor(old.context, {2, 2}));

  CountingLoad none;
  EXPECT_EQ(mlMain(&none, nullptr), 2);
  EXPECT_TRUE(EndsWith(none.error, "No context provided for load model call"));
}

}  // namespace
