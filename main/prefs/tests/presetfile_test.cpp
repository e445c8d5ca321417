/*
 * Feeds JSON text to ParsePresetText and checks the presets, error text, version and result that
 * come back. Some tests first build presets in memory and write them with PresetsToJSONText, so
 * that writer and reader are checked against each other. Wrap supplies a valid header around
 * preset text, and Parsed runs the parse and holds what it produced until the end of its scope. A
 * recurring point is that a bad header fails the whole text, while a bad preset is only left out
 * and reported.
 */
#include "prefs/presetfile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <string>

#include "prefs/json.h"
#include "prefs/wfpreset.h"

namespace {
// Both arguments are pasted in as raw JSON, so version must be a bare number and presetsJson a
// comma-separated list of objects. Wrap("", "1") yields an envelope with PresetVersion 1 and an
// empty Presets array.
std::string Wrap(const char* presetsJson, const char* version = "1.375") {
  return std::string("{\"QuillmerePresetType\": \"folder\", \"PresetVersion\": ") + version +
         ", \"Presets\": [" + presetsJson + "]}";
}

// Parses in its constructor and deletes the parsed presets in its destructor, so pointers taken
// from list are good only while this object lives.
struct Parsed {
  Tab<WFPreset*> list;
  // Starts at a real value because the parser leaves it alone when the text has no PresetVersion;
  // the header test relies on that.
  double version = 1.375;
  Str error;
  int result = 0;
  explicit Parsed(const std::string& text) { result = ParsePresetText(text.c_str(), list, &version, &error); }
  ~Parsed() {
    for (WFPreset* p : list) delete p;
  }
};

TEST(PresetFile, RoundTripKeepsFields) {
  WFPreset* p = new WFPreset;
  p->SetName("Cam");
  p->SetType("Camera");
  p->SetDescription("d\xC3\xA9");
  p->SetLinkData(12345, "/User/X", "Kind");
  // Has more digits than the text keeps: it is read back as 0.12345679, eight significant digits.
  p->AppendValue(WFValue::NewDbl("n", 0.123456789, "tip"));
  p->AppendValue(WFValue::NewStr("s", "a\"b"));
  // This is -(2^53 + 1), which a double cannot hold, so it survives only if the integer never
  // passes through one.
  p->AppendValue(WFValue::NewI64("i", -9007199254740993LL));
  double rgb[3] = {40, 40, 40};
  p->AppendValue(WFValue::NewArray(WFVT_rgb, "c", rgb, 3));
  // Has a name but no value set; it must still be written, and come back as WFVT_null.
  WFValue* miss = new WFValue;
  miss->SetName("m");
  p->AppendValue(miss);
  // Appended last, so leaving it out does not shift the indexes 0 to 4 checked below.
  WFValue* h = new WFValue;
  h->SetName("h");
  h->valuetype = WFVT_hwnd;
  p->AppendValue(h);
  WFPreset* kid = new WFPreset;
  kid->SetName("k");
  p->InsertChild(kid, -1);
  Tab<WFPreset*> one;
  one.Add(p);
  Str text, err;
  ASSERT_EQ(PresetsToJSONText(one, "collection", nullptr, 0, 1, &text, &err), 1);
  Parsed back(text.Text());
  ASSERT_EQ(back.result, 1) << back.error.Text();
  ASSERT_EQ(back.list.Count(), 1);
  WFPreset* q = back.list[0];
  EXPECT_EQ(q->uid, p->uid);
  EXPECT_STREQ(q->description.Text(), "d\xC3\xA9");
  EXPECT_EQ(q->linkID, 12345);
  EXPECT_STREQ(q->linkPathName.Text(), "/User/X");
  ASSERT_EQ(q->ValueCount(), 5);  // the window handle is left out
  EXPECT_EQ(q->Value(0)->dval, 0.12345679);
  EXPECT_STREQ(q->Value(0)->tooltip, "tip");
  EXPECT_STREQ(q->Value(1)->Text(), "a\"b");
  EXPECT_EQ(q->Value(2)->ival, -9007199254740993LL);
  EXPECT_EQ(q->Value(3)->valuetype, WFVT_rgb);
  // The three components are packed into one number, the first in the lowest byte: 40 + 10240 +
  // 2621440 = 2631720.
  EXPECT_EQ(q->Value(3)->dval, 40 + 40 * 256 + 40 * 65536.0);
  EXPECT_EQ(q->Value(4)->valuetype, WFVT_null);
  EXPECT_EQ(q->ChildCount(), 1);
  EXPECT_NE(text.Text()[0], 0);
  EXPECT_NE(std::string(text.Text()).find("\"QuillmerePresetType\": \"collection\""), std::string::npos);
  delete p;
}

TEST(PresetFile, ValueReadingTable) {
  // A 64-bit integer is recognised only when its value is a string: "-42" gives WFVT_i64, a bare 5
  // gives WFVT_dbl. A non-number inside a vec leaves an error text but keeps the preset, whereas
  // the same array as a pnt loses it.
  const struct {
    const char* values;
    int type;
    const char* error;  // left in the error text ("" none); null: preset fails
    const char* failText;
  } cases[] = {
      {"{\"v\": {\"type\": \"i64\", \"value\": \"-42\"}}", WFVT_i64, "", nullptr},
      {"{\"v\": {\"type\": \"i64\", \"value\": 5}}", WFVT_dbl, "", nullptr},
      {"{\"v\": {\"type\": \"vec\", \"value\": [1, \"a\", 3]}}", WFVT_vec, "Non-number in number array", nullptr},
      {"{\"v\": {\"type\": \"pnt\", \"value\": [1, \"a\", 3]}}", 0, nullptr, "Invalid type or count for JSON number array."},
      {"{\"v\": true}", 0, nullptr, "Unexpected JSON type in preset (bool)."},
      {"{\"v\": {\"type\": \"rgb\", \"value\": \"x\"}}", 0, nullptr, "Invalid type for JSON type/value pair."},
      {"{\"v\": {\"type\": \"missing\", \"value\": \"x\"}}", 0, nullptr, "Invalid type for JSON type/value pair."},
      {"{\"v\": [1, 2]}", 0, nullptr, "No array type"},
      {"{\"v\": {\"value\": {}}}", 0, nullptr, "Unexpected JSON type in preset (object)."},
  };
  for (const auto& c : cases) {
    std::string preset = std::string("{\"uid\": \"7\", \"name\": \"n\", \"type\": \"t\", \"values\": ") + c.values + "}";
    Parsed r(Wrap(preset.c_str()));
    // The result stays 1 even for rows whose preset is refused, since it reports on the file as a
    // whole.
    ASSERT_EQ(r.result, 1) << c.values;
    // A failText row expects an empty list, so it must skip the checks below that index into it.
    if (c.failText) {
      EXPECT_EQ(r.list.Count(), 0) << c.values;
      EXPECT_STREQ(r.error.Text(), c.failText) << c.values;
      continue;
    }
    ASSERT_EQ(r.list.Count(), 1) << c.values;
    EXPECT_EQ(r.list[0]->Value(0)->valuetype, c.type) << c.values;
    EXPECT_STREQ(r.error.Text(), c.error) << c.values;
  }
}

// Components are clamped to 0..255 and rounded before packing: 300 becomes 255, -5 becomes 0 and
// 127.5 becomes 128, giving 255 + 0 * 256 + 128 * 65536.
TEST(PresetFile, RgbPacksRounded) {
  Parsed r(Wrap("{\"uid\": \"1\", \"name\": \"n\", \"type\": \"t\", \"values\": {\"c\": {\"type\": \"rgb\", \"value\": [300, -5, 127.5]}}}"));
  ASSERT_EQ(r.list.Count(), 1);
  EXPECT_EQ(r.list[0]->Value(0)->dval, 255 + 128 * 65536.0);
}

TEST(PresetFile, HeaderErrorsAndVersions) {
  const struct {
    std::string text;
    int result;
    const char* error;
  } cases[] = {
      {"{\"a\": ", 0, "Couldn't decode the JSON data"},
      {"[1]", 0, "JSON data isn't an associative list (JSON 'object')"},
      {"{\"Presets\": []}", 0, "Not a Quillmere preset file"},
      {"{\"QuillmerePresetType\": \"folder\"}", 0, "No preset list in file"},
      {Wrap("", "1"), 0, ""},
      {Wrap("{\"name\": \"a\", \"type\": \"t\"}, {\"uid\": \"2\", \"name\": \"b\", \"type\": \"t\"}"), 1,
       "Not a preset in preset file (no uid)."},
      {Wrap("{\"uid\": \"2\", \"type\": \"t\"}"), 1, "Not a preset in preset file (no name)."},
      {Wrap("{\"uid\": \"2\", \"name\": \"t\"}"), 1, "Not a preset in preset file (no type)."},
  };
  for (const auto& c : cases) {
    Parsed r(c.text);
    EXPECT_EQ(r.result, c.result) << c.text;
    EXPECT_STREQ(r.error.Text(), c.error) << c.text;
  }
  // A refused version shows itself by result 0, an empty error text and version set to 0, unlike
  // the other header failures, which give a message.
  Parsed old(Wrap("", "1"));
  EXPECT_EQ(old.version, 0);
  Parsed noVersion("{\"QuillmerePresetType\": \"x\", \"Presets\": []}");
  EXPECT_EQ(noVersion.version, 1.375);
  // The first preset has no uid and is dropped, yet the second is still read, and the file's 1.25
  // replaces the starting 1.375.
  Parsed two(Wrap("{\"name\": \"a\", \"type\": \"t\"}, {\"uid\": \"2\", \"name\": \"b\", \"type\": \"t\"}", "1.25"));
  EXPECT_EQ(two.list.Count(), 1);
  EXPECT_EQ(two.version, 1.25);
}

TEST(PresetFile, HostileTextsFailCleanly) {
  const char* texts[] = {"", "{", "{\"QuillmerePresetType\": \"folder\", \"Presets\": [{\"uid\": \"1\"",
                         "\"\\", "{\"QuillmerePresetType\": 5, \"Presets\": []}"};
  for (const char* t : texts) {
    Parsed r(t);
    EXPECT_EQ(r.result, 0) << t;
    EXPECT_EQ(r.list.Count(), 0);
  }
  // The brackets balance, so the nesting depth alone makes the decoder refuse this text.
  std::string deep = Wrap((std::string(5000, '[') + std::string(5000, ']')).c_str());
  Parsed d(deep);
  EXPECT_STREQ(d.error.Text(), "Couldn't decode the JSON data");
}

TEST(PresetFile, GermanLocaleWritesPoint) {
  locale_t de = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (!de) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // Switches the locale of this thread only. German uses a decimal comma, which would break JSON
  // numbers if formatting or parsing followed the locale.
  locale_t old = uselocale(de);
  WFPreset p;
  p.SetName("n");
  p.AppendValue(WFValue::NewDbl("x", 2.5));
  double v[3] = {0.5, 1.25, 2};
  p.AppendValue(WFValue::NewArray(WFVT_vec, "v", v, 3));
  Tab<WFPreset*> one;
  // The table holds the address of a stack object here, so its entry must not be deleted.
  one.Add(&p);
  Str text, err;
  PresetsToJSONText(one, "collection", nullptr, 0, 1, &text, &err);
  Str asText;
  p.Value(0)->ToText(&asText);
  // Parsed before the old locale returns, so that reading is tested under the decimal comma as
  // well as writing.
  Parsed back(text.Text());
  // The old locale has to be back in place before de is freed, as a locale in use must not be
  // freed.
  uselocale(old);
  freelocale(de);
  std::string s = text.Text();
  EXPECT_NE(s.find("\"value\": 2.5"), std::string::npos) << s;
  EXPECT_NE(s.find("[0.5, 1.25, 2]"), std::string::npos) << s;
  EXPECT_EQ(s.find("2,5"), std::string::npos);
  EXPECT_STREQ(asText.Text(), "2.5");
  ASSERT_EQ(back.list.Count(), 1);
  EXPECT_EQ(back.list[0]->Value(0)->dval, 2.5);
}
}  // namespace
