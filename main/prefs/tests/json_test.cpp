#include "prefs/json.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <cmath>
#include <string>

namespace {
std::string Write(const WFJson* j) {
  Str out, err;
  EXPECT_EQ(WFJSONToStr(j, &out, &err), 1);
  return out.Text();
}

std::string ReadError(const char* text) {
  Str err;
  WFJson* j = WFJSONread(text, &err);
  EXPECT_EQ(j, nullptr) << text;
  delete j;
  return err.Text();
}

TEST(Json, ReaderErrorTexts) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"nul", "Bad identifier in JSON"},
      {"+1", "Bad character in JSON file"},
      {".5", "Bad character in JSON file"},
      {"-", "JSON Number with no digits"},
      {"1e", "JSON Number with no exponent digits"},
      {"\"abc", "Unterminated string constant in JSON file"},
      {"\"abc\\", "Unterminated string constant in JSON file"},
      {"{\"a\" 1}", "Missing colon in JSON file"},
      {"[1 2]", "Missing comma in JSON file"},
      {"{", "Ran off end of JSON file"},
      {"[1,", "Ran off end of JSON file"},
      {"", "Ran off end of JSON file"},
      {"{1:2}", "Missing quoted field name in JSON file"},
      {"{\"ab", "Unterminated field name in JSON file"},
      {"{\"a\"", "Ran off end of JSON file"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadError(c.text), c.error) << c.text;
}

TEST(Json, DeepNestingIsRefusedNotACrash) {
  std::string deep(100000, '[');
  EXPECT_EQ(ReadError(deep.c_str()), "JSON nesting too deep");
  std::string ok(200, '[');
  ok += std::string(200, ']');
  Str err;
  WFJson* j = WFJSONread(ok.c_str(), &err);
  ASSERT_NE(j, nullptr);
  delete j;
}

TEST(Json, LenientForms) {
  Str err;
  WFJson* a = WFJSONread("[1, 2, 3, ]", &err);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Count(), 3);
  delete a;
  WFJson* o = WFJSONread("{\"a\": 1,}", &err);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Count(), 1);
  delete o;
  WFJson* t = WFJSONread("TRUE", &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ty, WFJ_bool);
  EXPECT_EQ(t->dval, 1.0);
  delete t;
  WFJson* n = WFJSONread("-.5", &err);
  EXPECT_EQ(n->dval, -0.5);
  delete n;
  n = WFJSONread("1.", &err);
  EXPECT_EQ(n->dval, 1.0);
  delete n;
}

TEST(Json, EscapesReadAndWriteBack) {
  const struct {
    const char* in;     // JSON string literal
    const char* bytes;  // text read
    const char* out;    // written back
  } cases[] = {
      {"\"\\u00e9\"", "\xC3\xA9", "\"\\u00E9\"\n"},
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\"\n"},
      {"\"a\\u0000b\"", "ab", "\"ab\"\n"},
      {"\"\\/\"", "\\/", "\"\\\\/\"\n"},
      {"\"\\b\\f\\t\\n\\r\\\"\"", "\b\f\t\n\r\"", "\"\\u0008\\u000C\\t\\n\\r\\\"\"\n"},
      {"\"\\uD83Dx\"", "\xED\xA0\xBDx", "\"\\uDCED\\uDCA0\\uDCBDx\"\n"},  // lone high surrogate
      {"\"\\u41g\"", "Ag", "\"Ag\"\n"},                      // short escape
  };
  for (const auto& c : cases) {
    Str err;
    WFJson* j = WFJSONread(c.in, &err);
    ASSERT_NE(j, nullptr) << c.in << " " << err.Text();
    EXPECT_STREQ(j->text, c.bytes) << c.in;
    EXPECT_EQ(Write(j), c.out) << c.in;
    delete j;
  }
  WFJson* raw = WFJson::NewStr("\xFF");  // an invalid byte keeps its value
  EXPECT_EQ(Write(raw), "\"\\uDCFF\"\n");
  delete raw;
}

// A text is bytes: written and read back it is the same bytes, UTF-8 or
// not (a file name in a recent-files list, say).
TEST(Json, TextsOfAnyBytesComeBackAsWritten) {
  const char* texts[] = {
      "bad\xFF\xFE.qmf",
      "\xED\xB3\xBF",           // the bytes that would encode U+DCFF
      "\xED\xA0\xBD\x80",       // an encoded high surrogate, then a stray byte
      "\xED\xA0\xBD\xED\xB2\x80",  // an encoded surrogate pair
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
      "\xC3",                     // cut in the middle of a character
      "\x80\xBF\xC0\xC1\xF5\xFF",
      "\x80\x80\x80x\xBF",            // lone continuation bytes
      "\xC0\x80 \xE0\x80\xAF \xF0\x80\x80\xAF",  // overlong forms of NUL and '/'
      "\xF4\x90\x80\x80",             // past U+10FFFF
      "\xF8\x88\x80\x80\x80 \xFC\x84\x80\x80\x80\x80",  // five- and six-byte forms
      "end \xE2\x82",                  // ends in the middle of a three-byte character
      "end \xF0\x9F\x98",              // and of a four-byte one
      "\xEF\xBF\xBF\xEF\xBB\xBF",      // U+FFFF and a byte-order mark are characters
  };
  for (const char* text : texts) {
    WFJson* node = WFJson::NewStr(text);
    const std::string written = Write(node);
    delete node;
    Str err;
    WFJson* back = WFJSONread(written.c_str(), &err);
    ASSERT_NE(back, nullptr) << written << " " << err.Text();
    EXPECT_STREQ(back->text, text) << written;
    // Plain ASCII, so any JSON reader takes the file.
    EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](char c) { return c > 0 && c < 0x7F; }))
        << written;
    delete back;
  }
}

// The reader decodes a string in one pass into a block sized from the raw
// text; escapes at its very end, short and lone escapes must still come out
// as before.
TEST(Json, StringEscapesAtTheEdges) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"\"\\uD83D\"", "\xED\xA0\xBD"},  // a lone high surrogate, alone
      {"\"\\uD83D\\u0041\"", "\xED\xA0\xBD" "A"},  // not followed by a low one
      {"\"\\u41x\"", "Ax"},
      {"\"\\u\"", ""},
      {"\"a\\/b\\q\"", "a\\/b\\q"},
      {"\"\\\\\"", "\\"},
      {"\"tab\\tend\\n\"", "tab\tend\n"},
      {"\"\"", ""},
  };
  for (const auto& c : cases) {
    Str err;
    WFJson* j = WFJSONread(c.text, &err);
    ASSERT_NE(j, nullptr) << c.text << ": " << err.Text();
    ASSERT_EQ(j->ty, WFJ_str) << c.text;
    EXPECT_STREQ(j->text, c.value) << c.text;
    delete j;
  }
  // A key too, and the text after the value is left where it was.
  WFJsonReader reader("{\"k\\u00e9y\": 1} rest");
  Str err;
  WFJson* j = WFJSONread(&reader, &err);
  ASSERT_NE(j, nullptr) << err.Text();
  EXPECT_STREQ(j->KeyAt(0), "k\xC3\xA9y");
  EXPECT_STREQ(reader.pos, " rest");
  delete j;
}

TEST(Json, NumberFormats) {
  const struct {
    double d;
    const char* text;
  } cases[] = {
      {3, "3"}, {2.5, "2.5"}, {1e20, "100000000000000000000"}, {0.1234567891, "0.12345679"},
      {0.1, "0.1"}, {1.0 / 3, "0.33333333"}, {-7, "-7"},
      {INFINITY, "1e999"}, {-INFINITY, "-1e999"}, {NAN, "null"},
  };
  for (const auto& c : cases) {
    WFJson* j = WFJson::NewDbl(c.d);
    EXPECT_EQ(Write(j), std::string(c.text) + "\n");
    delete j;
  }
  Str err;
  WFJson* inf = WFJSONread("-1e999", &err);
  ASSERT_NE(inf, nullptr);
  EXPECT_TRUE(std::isinf(inf->dval) && inf->dval < 0);
  delete inf;
}

// Found by fuzzing: whole numbers of 64 digits or more were cut short on
// every save.
TEST(Json, HugeWholeNumbersSurviveARoundTrip) {
  for (double d : {1e63, 1e99, -1e200, 1.7976931348623157e308}) {
    WFJson* j = WFJson::NewDbl(d);
    std::string text = Write(j);
    delete j;
    Str err;
    WFJson* back = WFJSONread(text.c_str(), &err);
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->dval, d) << text;
    delete back;
  }
}

TEST(Json, ArrayLayout) {
  WFJson* a16 = WFJson::NewArray();
  for (int i = 0; i < 16; ++i) a16->Add(nullptr, WFJson::NewDbl(i));
  EXPECT_EQ(Write(a16), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]\n");
  a16->Add(nullptr, WFJson::NewDbl(16));
  std::string w = Write(a16);
  EXPECT_EQ(w.substr(0, 9), "[\n  0,\n  ");
  EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 19);
  delete a16;
  WFJson* mixed = WFJson::NewArray();
  mixed->Add(nullptr, WFJson::NewDbl(1));
  mixed->Add(nullptr, WFJson::NewStr("a"));
  EXPECT_EQ(Write(mixed), "[\n  1,\n  \"a\"\n]\n");
  delete mixed;
  WFJson* o = WFJson::NewAssoc();
  EXPECT_EQ(Write(o), "{}\n");
  o->Add("", WFJson::NewBool(false));
  o->Add("k", WFJson::NewArray());
  EXPECT_EQ(Write(o), "{\n  \"element1\": false,\n  \"k\": []\n}\n");
  delete o;
}

TEST(Json, RoundTripKeepsEveryValue) {
  const char* text =
      "{\n  \"a\": [1, 2.5, -0.125],\n  \"b\": {\n    \"c\": null,\n    \"d\": true,\n"
      "    \"e\": \"x\\ty\\u00E9\"\n  },\n  \"a\": \"dup\"\n}\n";
  Str err;
  WFJson* j = WFJSONread(text, &err);
  ASSERT_NE(j, nullptr) << err.Text();
  EXPECT_EQ(Write(j), text);
  delete j;
}

TEST(Json, GermanLocaleStillWritesPoint) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  WFJson* j = WFJson::NewDbl(2.5);
  EXPECT_EQ(Write(j), "2.5\n");
  delete j;
  Str err;
  WFJson* r = WFJSONread("2.5", &err);
  EXPECT_EQ(r->dval, 2.5);
  delete r;
  std::setlocale(LC_NUMERIC, saved.c_str());
}
}  // namespace
