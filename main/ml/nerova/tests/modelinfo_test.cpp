#include "ml/nerova/modelinfo.h"

#include <gtest/gtest.h>

#include "ml/nerova/tests/mltest.h"

namespace {

using nlohmann::json;
using Sizes = std::vector<std::pair<int32_t, int32_t>>;

const char* const kTexts =
    R"("modelType": "fdvd", "modelId": "id", "modelDisplayName": "Name", "modelDescription": "About")";

json record(const std::string& more) { return json::parse("{" + std::string(kTexts) + more + "}"); }

TEST(ModelInfo, ReadsTextsGammaParamsAndTileSizes) {
  const struct {
    const char* more;
    float gamma;
    Sizes sizes;
  } cases[] = {
      {"", -1.0f, {}},
      {R"(, "inGamma": 2.2)", 2.2f, {}},
      {R"(, "params": {"execH": 256, "execW": 384})", -1.0f, {{256, 384}}},
      {R"(, "params": {"execH": 1, "execW": 8192})", -1.0f, {{1, 8192}}},
      // The list wins over a pair at the top of params, in array order.
      {R"(, "params": {"execH": 1, "execW": 2, "availableTileSizes": [{"execH": 64, "execW": 96}, {"execW": 8, "execH": 16}]})",
       -1.0f,
       {{64, 96}, {16, 8}}},
      {R"(, "params": {"execH": 256})", -1.0f, {}},
      {R"(, "params": [1, 2])", -1.0f, {}},
  };
  for (const auto& k : cases) {
    const ML::ModelInfo info(record(k.more));
    EXPECT_EQ(info.modelType, "fdvd");
    EXPECT_EQ(info.modelId, "id");
    EXPECT_EQ(info.modelDisplayName, "Name");
    EXPECT_EQ(info.modelDescription, "About");
    EXPECT_FLOAT_EQ(info.inGamma, k.gamma) << k.more;
    EXPECT_EQ(info.availableTileSizes, k.sizes) << k.more;
  }
  EXPECT_EQ(ML::ModelInfo(record(R"(, "params": {"k": [1, "x"]})")).params["k"][1], "x");
  EXPECT_TRUE(ML::ModelInfo(record("")).params.is_null());
}

// A missing field reads as null, so it fails as a value of the wrong type;
// every failure names the key it was read under.
TEST(ModelInfo, UnreadableRecordsFailWithTheReadersText) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {R"([1, 2])", "cannot use operator[] with a string argument with array"},
      {R"("fdvd")", "cannot use operator[] with a string argument with string"},
      {R"({"modelType": 3})", "\"modelType\": type must be string, but is number"},
      {R"({"modelType": "fdvd", "modelId": "id", "modelDisplayName": "Name"})",
       "\"modelDescription\": type must be string, but is null"},
      {"{" + std::string(kTexts) + R"(, "inGamma": "2.2"})", "\"inGamma\": type must be number, but is string"},
      {"{" + std::string(kTexts) + R"(, "params": {"availableTileSizes": [{"execH": 64}]}})",
       "\"params\" -> \"availableTileSizes\" 0 -> \"execW\": type must be number, but is null"},
      {"{" + std::string(kTexts) +
           R"(, "params": {"availableTileSizes": {"execH": 64, "execW": 64}}})",
       "\"params\" -> \"availableTileSizes\": type must be array, but is object"},
      {"{" + std::string(kTexts) + R"(, "params": {"execH": "256", "execW": 256}})",
       "\"params\" -> \"execH\": type must be number, but is string"},
      // Numbers that do not fit the field are refused, never converted.
      {"{" + std::string(kTexts) + R"(, "params": {"execH": 1e43, "execW": 8}})",
       "\"params\" -> \"execH\": tile size is not a 32-bit integer: 1e+43"},
      {"{" + std::string(kTexts) + R"(, "params": {"execH": 2147483648, "execW": 8}})",
       "\"params\" -> \"execH\": tile size is not a 32-bit integer: 2147483648"},
      {"{" + std::string(kTexts) + R"(, "params": {"execH": 8, "execW": 2.5}})",
       "\"params\" -> \"execW\": tile size is not a 32-bit integer: 2.5"},
      // A tile past the bound asked for tensors of tens of gigabytes.
      {"{" + std::string(kTexts) + R"(, "params": {"execH": 65536, "execW": 65536}})",
       "\"params\" -> \"execH\": tile size 65536 is larger than 8192"},
      {"{" + std::string(kTexts) +
           R"(, "params": {"availableTileSizes": [{"execH": 8, "execW": 8}, {"execH": 8, "execW": 8193}]}})",
       "\"params\" -> \"availableTileSizes\" 1 -> \"execW\": tile size 8193 is larger than 8192"},
      {"{" + std::string(kTexts) + R"(, "inGamma": -1e300})", "\"inGamma\": out of range: -1e+300"},
  };
  for (const auto& k : cases) {
    const json value = json::parse(k.text);
    EXPECT_EQ(errorOf([&] { ML::ModelInfo info(value); }), k.error) << k.text;
  }
}

}  // namespace
