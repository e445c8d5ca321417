// The mask-propagation configuration: execution shapes, dimension sizes,
// which file and key each sub-model variant takes and what it sends the
// back end, and the refusals of a configuration that cannot be run.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "ml/nerova/models/qtmodelinfo.h"
#include "ml/nerova/models/qtsubmodel.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::QT_ModelInfo;
using ML::QT_RenderConfig;
using ML::QT_Submodel;

// A 512x1024 configuration, height first, in which just the object count and tMax vary. The sizes
// expected in the tests below follow from these numbers.
QT_RenderConfig config(int nObjs, int tMax = 8) {
  QT_RenderConfig c;
  c.execH = 512;
  c.execW = 1024;
  c.nObjs = nObjs;
  c.tMax = tMax;
  c.pMax = 3;
  c.memoryInterval = 5;
  c.dataType = 9;
  return c;
}

// A null overrideValue leaves the key out altogether, which is a different case from storing
// false.
nlohmann::json submodelJson(bool learned, bool dynamic, nlohmann::json overrideValue,
                            nlohmann::json dims) {
  nlohmann::json j = {
      {"learned", learned}, {"model_supports_dynamic_shapes", dynamic}, {"shapes_depend_on", dims}};
  if (!overrideValue.is_null()) j["override_dynamic_shapes"] = overrideValue;
  return j;
}

// The plain names are divisions of the exec size, while the last two are products: th16w16 is 8 *
// 32 * 64 = 16384, and o_h_out_w_out is 1080 * 1920 * 3 = 6220800. With 2000 objects the latter
// would be 4147200000, above the signed 32-bit limit of 2147483647, so it has to throw.
TEST(QtConfigTest, DimensionSizes) {
  const QT_RenderConfig c = config(3);
  const std::map<std::string, int> sizes = {{"h", 512},         {"h4", 128},
                                            {"h8", 64},         {"h16", 32},
                                            {"w", 1024},        {"w4", 256},
                                            {"w8", 128},        {"w16", 64},
                                            {"h_out", 1080},    {"w_out", 1920},
                                            {"o", 3},           {"t", 8},
                                            {"th16w16", 16384}, {"o_h_out_w_out", 1080 * 1920 * 3}};
  // The output size is passed in separately, and only the names containing h_out or w_out depend
  // on it.
  for (const auto& [dim, size] : sizes) EXPECT_EQ(c.getDimSize(dim, 1080, 1920), size) << dim;
  // The whole text is compared, so the number in the prefix is part of what must stay the same.
  EXPECT_EQ(errorOf([&] { c.getDimSize("x", 1080, 1920); }),
            "src/Plugin/Models/QT:52: internal error ! unrecognized dim name: x");
  // Sizes past 32 bits fail instead of wrapping.
  EXPECT_NE(
      errorOf([&] { config(2000).getDimSize("o_h_out_w_out", 1080, 1920); }).find("too large"),
      std::string::npos);
}

TEST(QtConfigTest, ExecutionShapeMustBeListedHeightFirst) {
  std::map<std::string, nlohmann::json> subs;
  // The single listed shape is 1024 high and 512 wide, so asking for the same two numbers the
  // other way round must fail.
  const nlohmann::json params = {{"execShapes", {{1024, 512}}},
                                 {"tMax", 8},
                                 {"pMax", 3},
                                 {"objsMax", 4},
                                 {"submodelsInfo", nlohmann::json::object()}};
  const QT_ModelInfo info = QT_ModelInfo::parse("m1", params, subs);
  EXPECT_EQ(errorOf([&] { info.validateExecShape(512, 1024); }),
            "src/Plugin/Models/QT:819: execution shape of 512x1024 (HxW) not available!");
  // An empty text stands for no error.
  EXPECT_EQ(errorOf([&] { info.validateExecShape(1024, 512); }), "");
}

TEST(QtConfigTest, ConfigurationsThatCannotRunAreRefusedByName) {
  // The JSON library reads a brace list as an object when each element is a pair starting with a
  // string. So submodelsInfo becomes an object with the key qe, while execShapes, made of numbers,
  // stays an array of arrays.
  const nlohmann::json good = {{"execShapes", {{512, 1024}}},
                               {"tMax", 8.9},
                               {"pMax", true},
                               {"objsMax", 4},
                               {"submodelsInfo", {{"qe", nlohmann::json::object()}}}};
  std::map<std::string, nlohmann::json> subs;
  const QT_ModelInfo info = QT_ModelInfo::parse("m1", good, subs);
  EXPECT_EQ(info.tMax, 8);  // floats truncate, booleans count 0 or 1
  EXPECT_EQ(info.pMax, 1);
  // The sub-model names come from the keys of submodelsInfo; the empty object stored under qe is
  // enough for parse.
  EXPECT_EQ(info.submodelNames, std::vector<std::string>{"qe"});
  // Each case changes one key of the good params. The value 9 for pMax fails only because tMax is
  // 8, and the case with two shapes shows that entries after a valid first one are checked too.
  struct Case {
    const char* key;
    nlohmann::json value;  // null: the key removed
    const char* expected;  // part of the error
  } cases[] = {
      {"tMax", nullptr, "has no \"tMax\""},
      {"submodelsInfo", nullptr, "has no \"submodelsInfo\""},
      {"execShapes", {{512}}, "execShapes entry 0 has fewer than two numbers"},
      {"execShapes", {{512, 1024}, {65536, 65536}}, "execShapes entry 1 holds 65536, outside 1 to 8192"},
      {"execShapes", {{0, 1024}}, "execShapes entry 0 holds 0, outside 1 to 8192"},
      {"pMax", 9, "pMax must lie in 0 .. tMax"},
      {"tMax", 0, "tMax must be at least 1"},
      {"objsMax", "four", "type_error"},
  };
  for (const Case& k : cases) {
    // A fresh copy each time keeps one case's fault out of the next.
    nlohmann::json params = good;
    // A null value is the table's mark for removing the key, so the table cannot express a key
    // that is present and holds null.
    if (k.value.is_null())
      params.erase(k.key);
    else
      params[k.key] = k.value;
    // Only a part of the text is searched for, which leaves its prefix and the JSON library's
    // wording free.
    EXPECT_NE(errorOf([&] { QT_ModelInfo::parse("m1", params, subs); }).find(k.expected),
              std::string::npos)
        << k.key;
  }
  // Params that are an array and not an object must end in the JSON library's type error, not in a
  // missing-key text.
  EXPECT_NE(
      errorOf([&] { QT_ModelInfo::parse("m1", nlohmann::json::array(), subs); }).find("type_error"),
      std::string::npos);
}

// The path names the file and the key names the loaded variant. A learned sub-model has the model
// id in both, others have qt in the path and no prefix in the key. Without dynamic shapes the
// sizes appear in both. With dynamic shapes the path drops them, and the key keeps them only when
// the override is on. In the md case the key reads 1080x1920x3 although o is listed first, while
// the override pairs keep the listed order.
TEST(QtConfigTest, VariantPathsKeysAndOverrides) {
  struct Case {
    const char* name;
    nlohmann::json json;
    int nObjs, outH, outW;
    const char *path, *key, *options;
  } cases[] = {
      {"qe", submodelJson(false, false, nullptr, {"h", "w"}), 1, 1080, 1920, "qt/qt_qe_512x1024",
       "qe_512x1024", "null"},
      {"md", submodelJson(true, true, true, {"o", "h_out", "w_out"}), 3, 1080, 1920, "qt/m1_md",
       "m1_md_1080x1920x3", R"({"free_dim_overrides":[["o",3],["h_out",1080],["w_out",1920]]})"},
      // The values always go out height, width, exec height, exec width, objects.
      {"me", submodelJson(false, false, nullptr, {"w", "o", "h"}), 2, 64, 64, "qt/qt_me_512x1024x2",
       "me_512x1024x2", "null"},
      // A repeated name: its flags once, its pair twice.
      {"f", submodelJson(false, true, true, {"h", "h"}), 1, 64, 64, "qt/qt_f", "f_512",
       R"({"free_dim_overrides":[["h",512],["h",512]]})"},
      // "t" sets no flag but sends its pair.
      {"ot", submodelJson(false, true, true, {"t"}), 1, 64, 64, "qt/qt_ot", "ot_",
       R"({"free_dim_overrides":[["t",8]]})"},
      // Dynamic without override: one variant for every size.
      {"get_masks", submodelJson(false, true, false, {"h_out", "w_out"}), 1, 64, 64,
       "qt/qt_get_masks", "get_masks", "null"},
      // Not dynamic: the override flag is never read, whatever it holds.
      {"oe", submodelJson(false, false, "not a flag", {"o"}), 4, 64, 64, "qt/qt_oe_4", "oe_4",
       "null"},
  };
  for (const Case& k : cases) {
    // The null first argument is enough here, as the test only asks for the variant's description.
    QT_Submodel s(nullptr, k.name, k.json);
    const QT_Submodel::Variant v = s.variant("m1", config(k.nObjs), k.outH, k.outW);
    EXPECT_EQ(v.path, k.path) << k.name;
    EXPECT_EQ(v.key, k.key) << k.name;
    // The options are compared as dumped text, so the order of the pairs counts; a variant that
    // sends nothing must dump as null.
    EXPECT_EQ(v.options.dump(), k.options) << k.name;
  }
  // A learned variant of another model id has a key of its own.
  QT_Submodel learned(nullptr, "md", submodelJson(true, false, nullptr, {"o"}));
  // The object count of 1 still appears as a suffix: a size is written out even when it is 1.
  EXPECT_EQ(learned.variant("m2", config(1), 8, 8).key, "m2_md_1");
  EXPECT_EQ(learned.variant("m2", config(1), 8, 8).path, "qt/m2_md_1");
}

// A name that is not a known dimension adds nothing to the key, so it goes unnoticed until an
// override needs its size.
TEST(QtConfigTest, UnknownDimensionFailsOnlyWhenItsSizeIsSent) {
  QT_Submodel plain(nullptr, "qe", submodelJson(false, false, nullptr, {"x", "h"}));
  // Only h contributes, giving qe_512, and x is passed over.
  EXPECT_EQ(plain.variant("m1", config(1), 8, 8).key, "qe_512");
  QT_Submodel sent(nullptr, "qe", submodelJson(false, true, true, {"x"}));
  // With dynamic shapes and the override on, the pair for x needs a number, and the lookup fails
  // with the same text as a direct call to getDimSize.
  EXPECT_EQ(errorOf([&] { sent.variant("m1", config(1), 8, 8); }),
            "src/Plugin/Models/QT:52: internal error ! unrecognized dim name: x");
  // A description that holds only learned is refused by the constructor itself, before any variant
  // is asked for, and the text names the sub-model.
  EXPECT_NE(errorOf([] {
              QT_Submodel(nullptr, "qe", {{"learned", false}});
            }).find("sub-model qe has no"),
            std::string::npos);
}

}  // namespace
