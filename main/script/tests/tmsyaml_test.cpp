/*
 * Checks the YAML writer and reader separately, against each other, and against libyaml. Expected
 * values are given as JSON text, so that whole value trees can be compared as strings. The reader
 * returns a list of documents even for a single one, and the writer likewise turns a top-level
 * list into a stream of documents. Reports gather in the fixture, and a test of correct input ends
 * by checking that there are none.
 */
#include "script/tmsyaml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/tests/scriptrun.h"
#include "script/tests/valuebuild.h"
#include "script/tmsjson.h"

namespace {

// Yaml and Json take a reference for the length of the call, so a freshly built value passed to
// them is destroyed on return. A test that uses a value more than once must hold it itself, as the
// round-trip tests do with stream.
class YamlTest : public ::testing::Test {
protected:
  std::string Yaml(TmsRef* value) {
    TmsHold hold(value);
    Str out;
    // The result is 1 even when the writer reports a value it cannot write or one nested too
    // deeply; tests below pass both through here.
    EXPECT_EQ(YAMLToText(value, 1, out), 1);
    return out.Text();
  }
  // Values are compared through their JSON text, on one line.
  std::string Json(TmsRef* value) {
    TmsHold hold(value);
    Str out;
    JSONToText(value, 1, out);
    std::string s;
    for (const char* p = out.Text(); *p; ++p) {
      // Drops a line break with the indentation after it. The inner loop stops on the last blank
      // and the outer increment steps past it, so a break and two spaces between "1," and "2"
      // leave "1,2".
      if (*p == '\n') {
        while (p[1] == ' ') ++p;
        continue;
      }
      s += *p;
    }
    return s;
  }
  // The documents read from the text as JSON, or "failed".
  std::string Read(const std::string& text) {
    // A null result means the parse failed; otherwise Json releases the list of documents.
    TmsRef* docs = ParseYAMLText(&interp, text.c_str(), 1);
    return docs ? Json(docs) : "failed";
  }
  std::string Boxes() {
    std::string all;
    for (const std::string& b : reports.boxes) all += b + "|";
    return all;
  }

  // Members are built in this order and destroyed in reverse: reports covers the interpreter's
  // whole life, and the interpreter exists before v takes its address.
  ScriptReports reports;
  Tamsel interp{nullptr, 1};
  ValueBuild v{&interp};
};

TEST_F(YamlTest, Writes) {
  // Lists differ by place: at the top each element is a document followed by "---", while further
  // down each gets a dash. Text that would read as a number or as YAML syntax is quoted. An
  // element without a key is named by its position from 1, hence "index2".
  const struct {
    TmsRef* value;
    const char* text;
  } cases[] = {
      {v.Keyed({{"a", v.Num(1)}, {"b", v.Text("x")}}), "a: 1\nb: x"},
      {v.List({v.Num(1), v.Num(2)}), "1\n---\n2\n---\n"},
      {v.List({}), ""},
      {v.Text("12"), "\"12\""},
      {v.Text("hello world"), "hello world"},
      {v.Text("a: b"), "\"a: b\""},
      {v.Text("- a"), "\"- a\""},
      {v.Text(""), "\"\""},
      {v.Text(" lead"), "\" lead\""},
      {v.Text("true"), "true"},
      {v.Text("tab\t\"q\"\\ \x01 \xc3\xa9"), "\"tab\\t\\\"q\\\"\\\\ \\x01 \xc3\xa9\""},
      {v.Num(0.1), "0.1"},
      {v.Num(1.0 / 3), "0.3333333333"},
      {v.Num(5.0), "5"},
      {v.Truth(0), "false"},
      {nullptr, "null"},
      {v.Keyed({{"k", v.Keyed({{"n", v.List({v.Num(1), v.List({v.Num(2)})})}})}, {nullptr, v.Num(3)}}),
       "k: \n  n: \n    - 1\n    - \n      - 2\nindex2: 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Yaml(c.value), c.text);
  EXPECT_EQ(Boxes(), "");
  const double xyz[3] = {1, 2, 3};
  // A value of an unsupported kind leaves its key with nothing after it and adds a report.
  EXPECT_EQ(Yaml(v.Keyed({{"p", NewVectorThing(&interp, xyz, 1)}})), "p: ");
  EXPECT_NE(Boxes().find("Unknown object type in YAMLwrite, must be List, String, Double, or null"), std::string::npos);
}

// An empty nested list was written at column 0 on the line after its key
// (read back as a stray inline list), and keys were written unquoted whatever
// they held (a key "a: b" read back as the key a).
TEST_F(YamlTest, WrittenTextReadsBack) {
  const std::vector<TmsRef*> docs = {
      v.Keyed({{"empty", v.List({})}, {"none", v.Keyed({})}, {"after", v.Num(1)}}),
      v.List({v.List({}), v.Text("x")}),
      v.Keyed({{"a: b", v.Num(1)}, {"12", v.Text("twelve")}, {"- x", v.Text("")}, {"", v.Num(2)}}),
      v.Keyed({{"k", v.Keyed({{"n", v.List({v.Num(1), v.List({v.Num(2), nullptr})})}})}, {"s", v.Text("a: b")}}),
      v.List({v.Keyed({{"a", v.Num(1)}, {"b", v.Truth(1)}}), v.Keyed({{"c", v.Text("x\ny")}})}),
      v.Text("12"),
      nullptr,
  };
  for (TmsRef* doc : docs) {
    TmsRef* stream = v.List({doc});
    // The stream is both written and turned into JSON, and without this reference Json would
    // destroy it.
    TmsHold hold(stream);
    Str text;
    YAMLToText(stream, 1, text);
    std::string expected = Json(stream);
    // An empty key is written by its position.
    const size_t at = expected.find("\"element4\"");
    // The JSON text names the element with the empty key "element4" where YAML says "index4". The
    // 10 characters replaced are the word and its two quotes; the other documents do not contain
    // it.
    if (at != std::string::npos) expected.replace(at, 10, "\"index4\"");
    EXPECT_EQ(Read(text.Text()), expected) << text.Text();
  }
  EXPECT_EQ(Boxes(), "");
}

TEST_F(YamlTest, Reads) {
  // A closing "---" adds no document, yet empty text still gives one null. A continued plain value
  // is joined by one space, while a quoted one loses the break and keeps the indentation, so "it's
  // x" has two blanks. An unknown escape such as \q keeps its backslash.
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"a: 1\nb: x\n", "[{\"a\": 1,\"b\": \"x\"}]"},
      {"1\n---\n2\n---\n", "[1, 2]"},
      {"---\n", "[null]"},
      {"", "[null]"},
      {"x: \"12\"\ny: 12\nz: true\nw: Null\n", "[{\"x\": \"12\",\"y\": 12,\"z\": true,\"w\": null}]"},
      {"a: one\n  two\n", "[{\"a\": \"one two\"}]"},
      {"a: x # not a comment\n", "[{\"a\": \"x # not a comment\"}]"},
      {"s: \"\\x41\\u00E9\\U0001F600\\q\"\n", "[{\"s\": \"A\\u00E9\\uD83D\\uDE00\\\\q\"}]"},
      {"s: 'it''s\n  x'\n", "[{\"s\": \"it's  x\"}]"},
      {"l: [1, 'a', \"b\", [], {k: v, 'q': 2},]\n", "[{\"l\": [1,\"a\",\"b\",[],{\"k\": \"v\",\"q\": 2}]}]"},
      {"- - 1\n  - 2\n- x\n", "[[[1, 2],\"x\"]]"},
      {"a:\n- 1\n- 2\nb: 3\r\n", "[{\"a\": [1, 2],\"b\": 3}]"},
      {"- a: 1\n  b: -.5e1\n", "[[{\"a\": 1,\"b\": -5}]]"},
      {"a: trailing  \n", "[{\"a\": \"trailing  \"}]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.value) << c.text;
  EXPECT_EQ(Boxes(), "");
}

TEST_F(YamlTest, ReadingFaults) {
  const struct {
    const char* text;
    const char* report;
  } cases[] = {
      {"a: 1\nb: x", "at YAML line 1: Unexpected missing eol in YAML"},
      {"a:\n  1\nb: 2\n", "at YAML line 2: Unexpected array data in YAML"},
      {"\"a\":b\n", "at YAML line 0: Need space after colon in YAML"},
      {"a: 1\n\"x\"\n", "at YAML line 1: Unexpected double-quoted data in YAML"},
      {"'x' y\n", "at YAML line 0: Extra stuff after string in YAML"},
      {"a: 1\n- 2\n", "at YAML line 1: Unexpected list data in YAML"},
      {"[1] x\n", "at YAML line 0: Extra stuff after inline in YAML"},
      {"[1,\n", "at YAML line 1: Ran off end of YAML file"},
      {"[\"a\" \"b\"]\n", "at YAML line 0: Missing comma in inline [] list in YAML file"},
      {"{\"a\" 1}\n", "at YAML line 0: Missing colon in YAML file"},
      {"{a: \"1\" b: 2}\n", "at YAML line 0: Missing comma in YAML file"},
      {"{a\n", "at YAML line 1: Unterminated field name in YAML file"},
      {"a: \"cut", "at YAML line 0: Unterminated string in YAML file"},
      {"a: \"\\U0001F6", "at YAML line 0: Unterminated string in YAML file"},
  };
  for (const auto& c : cases) {
    // Reports pile up across cases, and the count of 1 below holds only for a cleared list.
    reports.boxes.clear();
    EXPECT_EQ(Read(c.text), "failed") << c.text;
    ASSERT_EQ(reports.boxes.size(), 1u) << c.text << ": " << Boxes();
    EXPECT_NE(reports.boxes[0].find(c.report), std::string::npos) << c.text << ": " << Boxes();
  }
}

// Deep sequences, inline lists or values overflowed the stack: reading and
// writing stop at 512 levels with one report.
TEST_F(YamlTest, NestingIsBounded) {
  std::string dashes;
  // 500 levels lie inside the limit of 512 and must read without a report.
  for (int i = 0; i < 500; ++i) dashes += "- ";
  EXPECT_EQ(Read(dashes + "1\n").substr(0, 4), "[[[[");
  EXPECT_EQ(Boxes(), "");
  std::string deep, maps;
  for (int i = 0; i < 100000; ++i) deep += "- ", maps += "{a: ";
  // One text for each way to nest: block sequences, inline lists and inline maps.
  for (const std::string& text : {deep + "1\n", std::string(100000, '[') + "\n", "a: " + maps}) {
    reports.boxes.clear();
    EXPECT_EQ(Read(text), "failed");
    ASSERT_EQ(reports.boxes.size(), 1u);
    EXPECT_NE(reports.boxes[0].find("YAML nested too deeply"), std::string::npos);
  }
  reports.boxes.clear();
  // Two values that are both too deep still give a single report for the whole write.
  Yaml(v.List({v.Nested(100000), v.Nested(100000)}));
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_NE(reports.boxes[0].find("YAML nested too deeply"), std::string::npos);
}

// libyaml reads every text we write to the values written. The line that
// ends the last document starts one more, empty, for libyaml.
TEST_F(YamlTest, LibyamlReadsWhatWeWrite) {
  // Many of these strings mean something else to libyaml's users when unquoted: 2001-01-01 loads
  // as a date, 1_000 and 0x1F as integers, No as false. Each must come back as text.
  TmsRef* stream = v.List({
      v.Keyed({{"plain", v.Text("hello, world_1.5+x")}, {"num", v.Num(-12.25)}, {"int", v.Num(7)}}),
      v.Keyed({{"12", v.Text("2001-01-01")}, {"a: b", v.Text("1_000")}, {"yes", v.Text("No")}, {"t", v.Text("True")}}),
      v.List({v.Text("0x1F"), v.Text(".inf"), v.Text("-.5"), v.Text("-"), v.Text("---"), v.Text("a "), v.Text(",x")}),
      v.Keyed({{"e", v.List({})}, {"m", v.Keyed({})}, {"n", nullptr}, {"b", v.Truth(0)}}),
      v.Keyed({{"deep", v.List({v.List({v.Num(1), v.Keyed({{"k", v.List({v.Text("v")})}})}), v.List({})})}}),
      v.Text("ctl \x01\x1f\x7f \xc2\x85 tab\t nl\n cr\r \"q\" \\ \xc3\xa9 \xf0\x9f\x98\x80"),
      v.Num(1.0 / 3),
  });
  TmsHold hold(stream);
  Str text;
  YAMLToText(stream, 1, text);
  ScriptFolder folder;
  const std::string path = folder.Write("ours.yaml", text.Text());
  // Needs python3 with a PyYAML built on libyaml, since CSafeLoader is absent otherwise.
  const std::string libyaml = CommandOutput(
      "python3 -c 'import json,sys,yaml; "
      "print(json.dumps(list(yaml.load_all(open(sys.argv[1], encoding=\"utf-8\"), Loader=yaml.CSafeLoader))))' " +
      path);
  ASSERT_NE(libyaml, "failed") << text.Text();
  const char* pos = libyaml.c_str();
  // Python's JSON is parsed and written again by our own code, so both sides of the comparison
  // share one layout.
  std::string read = Json(ParseJSONValue(&interp, &pos, 1));
  // The last 6 characters are the extra empty document. Cutting them and restoring the bracket
  // turns "[1,null]" into "[1]".
  ASSERT_EQ(read.substr(read.size() - 6), ",null]");
  EXPECT_EQ(read.substr(0, read.size() - 6) + "]", Json(stream)) << text.Text();
  EXPECT_EQ(Boxes(), "");
}

}  // namespace
