// Graph models made of one custom layer each, compiled, loaded and run by the
// back end's Core ML layer on the CPU, against what torch's own functions
// computed for the same inputs (the fixture's "layers" folder, written by
// tools/gen-ml-testmodels with python3-torch and python3-torchvision).
#include <Imath/half.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/coremlmodel.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<float> ReadFloats(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<float> values(fs::file_size(file) / sizeof(float));
  in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
  return values;
}

struct LayerOracle : EngineTest {
  // Runs CASE through the back end; each output beside torch's within
  // maxAbsError.
  void ExpectCase(const std::string& name, float maxAbsError) {
    SCOPED_TRACE(name);
    const fs::path folder = fs::path(ML_TESTMODELS) / "layers";
    const auto shapes = nlohmann::json::parse(ML::Util::readTextFile(folder / (name + ".json")));
    const bool half = shapes["dataType"] == "float16";
    // Half arrays reach the layers from macOS 12 on, as on this platform.
    writeConfig(R"j({"os_version_text": "Version 12.0 (Linux)"})j");
    fs::create_directories(dir / "cache");
    const CoreML::CompiledModel compiled = CoreML::compileModel(
        (folder / (name + ".mlmodel")).string(), (dir / "cache").string(), "13.0");
    const CoreML::Model model = CoreML::loadModel_cpu(compiled.modelcPath, false);
    std::vector<std::vector<float>> memory;
    std::vector<std::vector<Imath::half>> halves;
    std::vector<void*> inputs, outputs;
    std::vector<std::vector<float>> expected;
    const auto arrayFor = [&](const nlohmann::json& feature, std::vector<float> values) {
      std::vector<long long> shape = feature["shape"].get<std::vector<long long>>();
      if (half) {
        halves.emplace_back(values.begin(), values.end());
        handles.push_back(CoreML::createTensor_f16(halves.back().data(), shape));
      } else {
        memory.push_back(std::move(values));
        handles.push_back(CoreML::createTensor_f32(memory.back().data(), shape));
      }
      return handles.back();
    };
    memory.reserve(16);
    halves.reserve(16);
    for (const auto& f : shapes["inputs"])
      inputs.push_back(
          arrayFor(f, ReadFloats(folder / (name + "." + f["name"].get<std::string>() + ".f32"))));
    for (const auto& f : shapes["outputs"]) {
      expected.push_back(ReadFloats(folder / (name + "." + f["name"].get<std::string>() + ".f32")));
      outputs.push_back(arrayFor(f, std::vector<float>(expected.back().size(), -99)));
    }
    CoreML::runModel(model, inputs, outputs);
    for (size_t o = 0; o < outputs.size(); ++o) {
      const void* data = CoreML::arrayOf(outputs[o])->dataPointer();
      float worst = 0;
      for (size_t i = 0; i < expected[o].size(); ++i) {
        const float got = half ? float(static_cast<const Imath::half*>(data)[i])
                               : static_cast<const float*>(data)[i];
        worst = std::max(worst, std::abs(got - expected[o][i]));
      }
      EXPECT_LE(worst, maxAbsError) << "output " << o;
    }
  }
  void TearDown() override {
    for (void*& h : handles) CoreML::releaseTensor(h);
    EngineTest::TearDown();
  }
  std::vector<void*> handles;
};

// Both paddings, both corner rules, grid positions beyond -1 and +1.
TEST_F(LayerOracle, GridSampleAndWarpEqualTorchsGridSample) {
  for (const char* padding : {"zeros", "border"})
    for (const char* corners : {"edges", "align"}) {
      ExpectCase(std::string("grid_sample_") + padding + "_" + corners, 1e-5f);
      ExpectCase(std::string("warp_flow_") + padding + "_" + corners, 1e-5f);
    }
}

// The half routines round positions to half (steps of 1/128 up to 16
// pixels), then weights and sums: values in [-1, 1] moved by at most 0.0028
// here. The inputs are halves already.
TEST_F(LayerOracle, HalfGridSampleAndWarpFollowTorchWithinHalfRounding) {
  ExpectCase("grid_sample_half", 5e-3f);
  ExpectCase("warp_flow_half", 5e-3f);
}

TEST_F(LayerOracle, ColumnsEqualTorchvisionsDeformConv2dWithOneHotWeights) {
  ExpectCase("deform_columns", 1e-5f);
}

TEST_F(LayerOracle, OffsetsAndMasksEqualTheirTorchFormula) { ExpectCase("offset_mask", 1e-5f); }

// The split configuration; the tile at the origin of a bilinear upscale.
TEST_F(LayerOracle, UpsampleEqualsTorchsInterpolateAtTheOrigin) {
  ExpectCase("upsample_x2", 1e-5f);
  ExpectCase("upsample_x3", 1e-5f);
}

TEST_F(LayerOracle, PowEqualsTorchsPow) { ExpectCase("pow", 1e-5f); }

}  // namespace
