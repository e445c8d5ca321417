#include "script/tmsjson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "script/tests/scriptrun.h"
#include "script/tests/valuebuild.h"

namespace {

class JsonTest : public ::testing::Test {
protected:
  // The text JSONToText gives, without its final line end.
  std::string Write(TmsRef* value, int* result = nullptr) {
    TmsHold hold(value);
    Str out;
    const int r = JSONToText(value, 1, out);
    if (result) *result = r;
    std::string s = out.Text();
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // The value read from the text, written back; "absent" for no value.
  std::string Reread(const char* text, std::string* rest = nullptr) {
    const char* pos = text;
    TmsRef* v = ParseJSONValue(&interp, &pos, 1);
    if (rest) *rest = pos;
    return v ? Write(v) : "absent";
  }
  std::string Boxes() {
    std::string all;
    for (const std::string& b : reports.boxes) all += b + "|";
    return all;
  }
  int Count(const char* message) {
    int n = 0;
    for (const std::string& b : reports.boxes) n += b.find(message) != std::string::npos;
    return n;
  }

  ScriptReports reports;
  Tamsel interp{nullptr, 1};
  ValueBuild v{&interp};
};

TEST_F(JsonTest, WritesScalars) {
  const struct {
    TmsRef* value;
    const char* text;
  } cases[] = {
      {v.Num(3), "3"},
      {v.Num(3.5), "3.5"},
      {v.Num(0.1), "0.1"},
      {v.Num(1.0 / 3), "0.33333333"},
      {v.Num(1e20), "100000000000000000000"},
      {v.Num(-0.0), "-0"},
      {v.Num(-2.5e-7), "-2.5e-07"},
      {v.Truth(1), "true"},
      {v.Truth(0), "false"},
      {nullptr, "null"},
      {v.Text("\xc3\xa9"), "\"\\u00E9\""},
      {v.Text("\xf0\x9f\x98\x80"), "\"\\uD83D\\uDE00\""},
      {v.Text("a\tb\n\r\"\\/"), "\"a\\tb\\n\\r\\\"\\\\/\""},
      {v.Text("\x01\x7f"), "\"\\u0001\x7f\""},
      {v.Text("x\xff"), "\"x\\uDCFF\""},
      {v.Text(""), "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(c.value), c.text);
  EXPECT_EQ(Boxes(), "");
}

// NaN and the infinities came out as nan, inf and -inf, which no JSON reader
// takes (ours included): they are written as null.
TEST_F(JsonTest, NonFiniteNumbersAreNull) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Write(v.List({v.Num(std::nan("")), v.Num(inf), v.Num(-inf)})), "[null, null, null]");
  EXPECT_EQ(Reread("[null, null, null]"), "[\n  null,\n  null,\n  null\n]");
}

TEST_F(JsonTest, LaysOutListsAndObjects) {
  TmsRef* sixteen = v.List({});
  TmsRef* seventeen = v.List({});
  for (int i = 0; i < 16; ++i) static_cast<ListThing*>(sixteen)->AddKeyed(nullptr, v.Num(i));
  for (int i = 0; i < 17; ++i) static_cast<ListThing*>(seventeen)->AddKeyed(nullptr, v.Num(i % 2));
  EXPECT_EQ(Write(sixteen), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]");
  const std::string many = Write(seventeen);
  EXPECT_EQ(many.substr(0, 11), "[\n  0,\n  1,");
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 18);
  // A short list of numbers stays on one line at any depth; a string or an
  // absent element breaks it over lines. A missing or empty key is named by
  // its position.
  ListThing* object = static_cast<ListThing*>(v.Keyed({{nullptr, v.Num(1)}, {"b", v.List({v.Num(1), v.Num(2)})}}));
  object->AddKeyed("", v.List({v.Text("s"), nullptr}));
  object->AddKeyed("q\"", v.Keyed({}));
  EXPECT_EQ(Write(object),
            "{\n  \"element1\": 1,\n  \"b\": [1, 2],\n  \"element3\": [\n    \"s\",\n    null\n  ],\n  \"q\\\"\": []\n}");
  EXPECT_EQ(Write(v.List({})), "[]");
  EXPECT_EQ(Boxes(), "");
}

TEST_F(JsonTest, TypesJsonCannotHold) {
  const double xyz[3] = {1, 2, 3};
  int result = 0;
  EXPECT_EQ(Write(NewVectorThing(&interp, xyz, 1), &result), "");
  EXPECT_EQ(result, -1);
  // An element that cannot be written leaves only its indentation; the list
  // is still written.
  EXPECT_EQ(Write(v.List({NewVectorThing(&interp, xyz, 1), v.Num(2)}), &result), "[\n  ,\n  2\n]");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Count("Unknown object type in JSONwrite, must be List, String, Double, or null"), 2);

  ScriptFolder folder;
  const std::string path = folder.dir + "/v.json";
  TmsHold vector(NewVectorThing(&interp, xyz, 1));
  EXPECT_EQ(WriteJSONFile(vector.get(), path.c_str(), 1), -1);
  EXPECT_EQ(ScriptFolder::Read(path), "\n\n");
  TmsHold number(v.Num(5));
  EXPECT_EQ(WriteJSONFile(number.get(), path.c_str(), 1), 1);
  EXPECT_EQ(ScriptFolder::Read(path), "5\n\n");
  EXPECT_EQ(WriteJSONFile(number.get(), (folder.dir + "/none/v.json").c_str(), 1), 0);
}

TEST_F(JsonTest, Reads) {
  const struct {
    const char* text;
    const char* value;
    const char* rest;
  } cases[] = {
      {" [1, -2.5e1, 0.5, -.5, 007] x", "[1, -25, 0.5, -0.5, 7]", " x"},
      {"[1, 2, ]", "[1, 2]", ""},
      {"{\"a\": 1, \"a\": true,}", "{\n  \"a\": 1,\n  \"a\": true\n}", ""},
      {"{}", "[]", ""},
      {"{\"\": 1}", "{\n  \"element1\": 1\n}", ""},
      {"TRUE", "true", ""},
      {"null]", "absent", "]"},
      {"\"\\u41\\/\\q\\b\"", "\"A\\\\/\\\\q\\u0008\"", ""},
      {"\"\\uD83D\\uDE00\"", "\"\\uD83D\\uDE00\"", ""},
      {"\"\\uD83Dx\\u0000y\"", "\"\\uDCED\\uDCA0\\uDCBDxy\"", ""},
      {"\"line\nfeed \xff\"", "\"line\\nfeed \\uDCFF\"", ""},
      {"5 words", "5", " words"},
      {"1e999", "null", ""},
  };
  for (const auto& c : cases) {
    std::string rest;
    EXPECT_EQ(Reread(c.text, &rest), c.value) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  EXPECT_EQ(Boxes(), "");
  const char* pos = "\"\\uD83Dx\"";
  TmsHold lone(ParseJSONValue(&interp, &pos, 1));
  Str bytes;
  lone->ToStr(bytes);
  EXPECT_STREQ(bytes.Text(), "\xed\xa0\xbdx");
}

// A fault abandons its own level only: the enclosing list keeps an absent
// element and goes on from where the inner reader stopped.
TEST_F(JsonTest, ReadingFaults) {
  const struct {
    const char* text;
    const char* value;
    const char* message;
    int reports;
  } cases[] = {
      {"nul", "absent", "Bad identifier in JSON", 1},
      {"[tru, 2]", "[\n  null,\n  2\n]", "Bad identifier in JSON", 1},
      {"[1 2]", "absent", "Missing comma in JSON file", 1},
      {"[1", "absent", "Ran off end of JSON file", 1},
      {"[[[1", "absent", "Ran off end of JSON file", 3},
      {"", "absent", "Ran off end of JSON file", 1},
      {"+1", "absent", "Bad character in JSON file", 1},
      {"\"abc", "absent", "Unterminated string constant in JSON file", 1},
      {"{\"abc", "absent", "Unterminated field name in JSON file", 1},
      {"{\"a\" 1}", "absent", "Missing colon in JSON file", 1},
      {"{a: 1}", "absent", "Missing quoted field name in JSON file", 1},
      {"[-]", "[\n  null\n]", "JSON Number with no digits", 1},
      {"[1e+]", "[\n  null\n]", "JSON Number with no exponent digits", 1},
  };
  for (const auto& c : cases) {
    reports.boxes.clear();
    EXPECT_EQ(Reread(c.text), c.value) << c.text;
    EXPECT_EQ(Count(c.message), c.reports) << c.text << ": " << Boxes();
    EXPECT_EQ(static_cast<int>(reports.boxes.size()), c.reports) << c.text << ": " << Boxes();
  }
}

// A download of a few kilobytes of brackets overflowed the stack: reading
// and writing stop at 512 levels with one report.
TEST_F(JsonTest, NestingIsBounded) {
  EXPECT_EQ(Reread((std::string(512, '[') + std::string(512, ']')).c_str()).substr(0, 4), "[\n  ");
  EXPECT_EQ(Boxes(), "");
  for (const std::string& text : {std::string(513, '['), std::string(200000, '[')}) {
    reports.boxes.clear();
    EXPECT_EQ(Reread(text.c_str()), "absent");
    EXPECT_LE(reports.boxes.size(), 1u);
  }
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  reports.boxes.clear();
  EXPECT_EQ(Reread(objects.c_str()), "absent");
  EXPECT_EQ(Count("JSON nested too deeply"), 1);
  EXPECT_EQ(reports.boxes.size(), 1u);

  reports.boxes.clear();
  EXPECT_EQ(Write(v.Nested(512)).substr(0, 5), "[\n  [");
  EXPECT_EQ(Boxes(), "");
  int result = 0;
  Write(v.List({v.Nested(100000), v.Nested(100000)}), &result);
  EXPECT_EQ(Count("JSON nested too deeply"), 1);
  EXPECT_EQ(reports.boxes.size(), 1u);
}

TEST_F(JsonTest, Files) {
  ScriptFolder folder;
  EXPECT_EQ(ReadJSONFile(&interp, (folder.dir + "/missing.json").c_str(), 1), nullptr);
  TmsHold five(ReadJSONFile(&interp, folder.Write("five.json", "5 and more words").c_str(), 1));
  ASSERT_NE(five.get(), nullptr);
  EXPECT_EQ(five->ToDouble(), 5);
  EXPECT_EQ(Boxes(), "");
}

// Python's json module reads what we write, and we read what it writes back,
// to the same values.
TEST_F(JsonTest, PythonReadsOursAndWeReadPythons) {
  TmsRef* doc = v.Keyed({{"n", v.List({v.Num(1), v.Num(-2.5), v.Num(1.0 / 3), v.Num(1e-300), v.Num(123456789012.0)})},
                         {"t", v.Text("tab\t quote\" \xc3\xa9 \xf0\x9f\x98\x80 \x01 \\ /")},
                         {"b", v.List({v.Truth(1), v.Truth(0), nullptr})},
                         {"o", v.Keyed({{"x\ny", v.Keyed({})}, {"e", v.List({})}})}});
  const std::string ours = Write(doc);
  ScriptFolder folder;
  const std::string path = folder.Write("ours.json", ours);
  const std::string python = CommandOutput("python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))' " + path);
  ASSERT_NE(python, "failed");
  EXPECT_EQ(Reread(python.c_str()), ours);
  EXPECT_EQ(Boxes(), "");
}

// A name that is not UTF-8 (a folder listing's bad\xff\xfe.qmf, the bytes that
// would encode a surrogate) is written with the preferences' convention, one
// \uDCbb a byte, which Python's json reads and writes back, and it reads back
// as the bytes it was: never as the three bytes of U+DCFF.
TEST_F(JsonTest, ANameThatIsNotUtf8ComesBackAsWrittenThroughPython) {
  const char* kNames[] = {"bad\xff\xfe.qmf", "\xed\xb3\xbf", "a\xc3", "\xc3\xa9 \xf0\x9f\x98\x80", "\x80x"};
  for (const char* name : kNames) {
    const std::string ours = Write(v.List({v.Text(name)}));
    ScriptFolder folder;
    const std::string path = folder.Write("names.json", ours);
    const std::string python = CommandOutput(
        "python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1], encoding=\"ascii\"))))' " + path);
    ASSERT_NE(python, "failed") << name;
    const char* pos = python.c_str();
    TmsHold back(ParseJSONValue(&interp, &pos, 1));
    ASSERT_TRUE(back.get() && back->ElementAt(0)) << name;
    Str bytes;
    back->ElementAt(0)->ToStr(bytes);
    EXPECT_EQ(std::string(bytes.Text(), static_cast<size_t>(bytes.Len())), name) << python;
  }
  EXPECT_EQ(Boxes(), "");
}

}  // namespace
