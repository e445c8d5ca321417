// The two encodings of the record tree: the binary layout of each version
// read back by the tests' strict reader, deflated arrays, and the ASCII
// text of a small tree.
#include "interchange/fbxtree.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interchange/tests/fbxread.h"

namespace {

// Add hands back a reference into objects, and push_back copies the record, so the model has to be
// complete before that line. The id needs more than 32 bits, and "Empty" and "References" cover
// records with neither values nor children.
std::vector<FbxRecord> SmallTree(size_t arrayLength) {
  std::vector<FbxRecord> top;
  FbxRecord objects("Objects");
  FbxRecord& model =
      objects.Add("Model", {FbxValue::Long(1234567890123LL), FbxValue::ObjectName("Cam", "Model"),
                            FbxValue::String("Camera")});
  model.Add("Version", FbxValue::Int(232));
  std::vector<double> values;
  for (size_t k = 0; k < arrayLength; ++k) values.push_back(0.5 * k);
  model.Add("Values", FbxValue::Doubles(values));
  model.Add("Empty");
  top.push_back(objects);
  top.emplace_back("References");
  return top;
}

TEST(FbxTree, EachVersionReadsBackWithItsRecordWidthAndFooter) {
  struct Case {
    int version;
    // Three header words and one byte for the name length: 3 * 4 + 1 = 13, or 3 * 8 + 1 = 25.
    size_t nullRecord;
    size_t arrayLength;  // 4 stays plain, 1000 is deflated
  };
  const Case cases[] = {{7400, 13, 4}, {7500, 25, 4}, {7700, 25, 1000}, {7400, 13, 1000}};
  for (const Case& c : cases) {
    const std::string bytes = EncodeFbxBinary(SmallTree(c.arrayLength), c.version);
    ASSERT_EQ(std::memcmp(bytes.data(), "Kaydara FBX Binary  \0\x1a\0", 23), 0);
    std::vector<FbxRecord> back;
    int version = 0;
    std::string error;
    ASSERT_TRUE(ReadFbxBinary(bytes, &back, &version, &error)) << c.version << ": " << error;
    EXPECT_EQ(version, c.version);
    // The first record's end offset has the width of the version.
    uint64_t end = 0;
    // The variable starts at zero, so a 4-byte copy leaves its upper half clear. Offset 27 is
    // where the header ends and the first record starts.
    std::memcpy(&end, bytes.data() + 27, c.nullRecord == 25 ? 8 : 4);
    EXPECT_LT(end, bytes.size()) << c.version;
    ASSERT_EQ(back.size(), 2u);
    const FbxRecord& model = back[0].children.at(0);
    EXPECT_EQ(model.values[0].i, 1234567890123LL);
    EXPECT_EQ(model.values[1].s, "Model::Cam");
    const FbxValue& values = model.Find("Values")->values.at(0);
    ASSERT_EQ(values.ds.size(), c.arrayLength);
    EXPECT_EQ(values.ds.back(), 0.5 * (c.arrayLength - 1));
    EXPECT_NE(model.Find("Empty"), nullptr);
    // 1000 doubles take 8000 bytes when plain, so a smaller file must have deflated them. Four
    // take 32, less than the footer alone.
    const bool deflated = bytes.size() < 8 * c.arrayLength;
    EXPECT_EQ(deflated, c.arrayLength >= 1000) << c.version;
  }
}

// The expected text pins the number forms: 1e20 becomes 1.0e+20, a whole double loses its
// decimals, true is T, and 0.3f shows the digits of the float widened to a double. A quote inside
// a string becomes &quot;, since a bare one would end the string.
TEST(FbxTree, AsciiWritesNamesClassFirstArraysAsBlocksAndNumbersThatReadBack) {
  std::vector<FbxRecord> top;
  FbxRecord r("Objects");
  // The second Add is called on the record the first one returns, so P lands inside Model and not
  // beside it.
  r.Add("Model",
        {FbxValue::Long(7), FbxValue::ObjectName("Cam", "Model"), FbxValue::String("Camera")})
      .Add("P", {FbxValue::String("X"), FbxValue::Double(1e20), FbxValue::Double(0.1),
                 FbxValue::Double(2), FbxValue::Bool(true), FbxValue::Float(0.3f)});
  r.Add("KeyTime", FbxValue::Longs({0, 1924423250}));
  r.Add("Quote", FbxValue::String("a\"b"));
  top.push_back(r);
  EXPECT_EQ(EncodeFbxAscii(top, 7500),
            "; FBX 7.5.0 project file\n"
            "; ----------------------------------------------------\n\n"
            "Objects:  {\n"
            "\tModel: 7, \"Model::Cam\", \"Camera\" {\n"
            "\t\tP: \"X\", 1.0e+20, 0.1, 2, T, 0.30000001192092896\n"
            "\t}\n"
            "\tKeyTime: *2 {\n"
            "\t\ta: 0,1924423250\n"
            "\t}\n"
            "\tQuote: \"a&quot;b\"\n"
            "}\n");
}

}  // namespace
