#include "ml/nerova_engine/resizemodel.h"

#include <torch/jit.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/mlbase.h"
#include "ml/nerova/mljson.h"

namespace ML::Engine {

namespace {

// Larger sides than any frame the plug-in resizes: the limit keeps a hostile
// option from asking for a tensor that cannot be allocated.
constexpr double kMaxSide = 65536;

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + "resize options: " + why);
}

// A number (true and false count as 1 and 0), cut toward zero.
double member(nlohmann::json& options, const char* name, int line) {
  try {
    const nlohmann::json& v = options[name];
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return std::trunc(v.get<double>());
  } catch (const nlohmann::json::exception& e) {
    fail(line, std::string("\"") + name + "\": " + e.what());
  }
}

int side(nlohmann::json& options, const char* name, int line) {
  const double v = member(options, name, line);
  if (!(v >= 1 && v <= kMaxSide)) fail(line, std::string("\"") + name + "\" must lie in 1 to 65536");
  return static_cast<int>(v);
}

}  // namespace

std::string makeResizeModelSource(const std::string& optionsJson) {
  nlohmann::json options = nlohmann::json::object();
  if (!optionsJson.empty()) {
    try {
      options = Util::parseJson(optionsJson);
    } catch (const nlohmann::json::exception& e) {
      fail(__LINE__, e.what());
    }
  }
  if (!options.is_object()) fail(__LINE__, "not a JSON object");
  const int outH = side(options, "out_h", __LINE__);
  const int outW = side(options, "out_w", __LINE__);
  member(options, "pixelType", __LINE__);  // required, but the model does not depend on it
  const double layout = member(options, "memoryLayout", __LINE__);
  const bool hwc = layout == 0;
  const std::string size = "[" + std::to_string(outH) + "," + std::to_string(outW) + "]";
  std::string source = "def forward(x):\n";
  if (hwc) source += "  x = x.permute(0, 3, 1, 2)\n";
  source += "  x = torch.upsample_bilinear2d(x.to(dtype=6), " + size + ", False, None).to(x.dtype)\n";
  source += hwc ? "  x = x.permute(0, 2, 3, 1)\n" : "  x = x\n";
  source += "  return x\n";
  return source;
}

std::shared_ptr<torch::jit::CompilationUnit> makeResizeModel(const std::string& optionsJson) {
  return torch::jit::compile(makeResizeModelSource(optionsJson));
}

}  // namespace ML::Engine
