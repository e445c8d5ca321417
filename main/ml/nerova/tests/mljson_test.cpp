/*
 * Feeds documents to parseJson as text and as MessagePack bytes, and compares the outcome with a
 * nesting cap or with the library's own parser. Both input forms of a depth are built from the
 * same number, so they must be accepted or refused together. The second test covers ordinary text,
 * where the wrapper must agree with json::parse on values and on errors.
 */
#include "ml/nerova/mljson.h"

#include <gtest/gtest.h>

#include <vector>

#include "ml/nerova/tests/mltest.h"

namespace {

using nlohmann::json;

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(MlJson, NestingPastTheCapIsRefusedInBothFormats) {
  // 16 and 17 sit on either side of the default cap. The last depth is far beyond it and must
  // still end in an ordinary exception.
  const struct {
    int depth;
    bool read;
  } cases[] = {{1, true}, {16, true}, {17, false}, {100000, false}};
  for (const auto& c : cases) {
    const std::string text = nestedArrays(c.depth);
    std::vector<uint8_t> pack(size_t(c.depth), 0x91);  // one-element arrays
    // The innermost array needs its one element; without this nil the bytes would be a truncated
    // document.
    pack.push_back(0xc0);
    const std::string jsonWhy = errorOf([&] { ML::Util::parseJson(text); });
    const std::string packWhy = errorOf([&] {
      ML::Util::parseJson(pack.data(), pack.size(), json::input_format_t::msgpack);
    });
    for (const std::string& why : {jsonWhy, packWhy}) {
      if (c.read)
        EXPECT_EQ(why, "") << c.depth;
      else
        EXPECT_NE(why.find("the document nests deeper than 16 levels"), std::string::npos)
            << c.depth << ": " << why;
    }
  }
  // Objects count as levels too, and a tighter cap is kept.
  EXPECT_NE(errorOf([] { ML::Util::parseJson(R"({"a": {"b": [1]}})", 2); }).find("deeper than 2"),
            std::string::npos);
}

TEST(MlJson, ReadsAsTheStrictReaderDoes) {
  const char* const good[] = {R"({"a": [1, 2.5, "x", true, null, {"b": -3}]})", "7", "\"t\""};
  for (const char* text : good) EXPECT_EQ(ML::Util::parseJson(text), json::parse(text)) << text;
  const char* const bad[] = {"", "[1,]", "{\"a\": 1} x", "/* no */ 1", "[1"};
  // The error must keep the library's own type, so callers that catch parse_error go on working.
  for (const char* text : bad) EXPECT_THROW(ML::Util::parseJson(text), json::parse_error) << text;
}

}  // namespace
