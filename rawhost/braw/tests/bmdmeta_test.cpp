/*
 * Checks how pairs from a metadata iterator become the texts of an ImgMetadata list, and how
 * further keys are derived from camera texts such as "T1.5". Small builders make the variants and
 * arrays, a fake iterator feeds them to the conversion, and the tests read the list it fills.
 * Deriving keys is a separate step on a filled list, so its tests set the pairs directly and need
 * no iterator.
 */
#include "rawhost/braw/bmdmeta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/imgmeta.h"
#include "rawhost/braw/tests/fakemeta.h"

namespace {

using fakebraw::Entry;
using fakebraw::MetadataIterator;

BmdVariant Var(BmdVariantType t) {
  BmdVariant v;
  fakebraw::VariantInit(&v);
  v.vt = t;
  return v;
}
BmdVariant U8(uint8_t x) { auto v = Var(kBmdVariantU8); v.uint8Value = x; return v; }
BmdVariant S16(int16_t x) { auto v = Var(kBmdVariantS16); v.int16Value = x; return v; }
BmdVariant U16(uint16_t x) { auto v = Var(kBmdVariantU16); v.uint16Value = x; return v; }
BmdVariant S32(int32_t x) { auto v = Var(kBmdVariantS32); v.int32Value = x; return v; }
BmdVariant U32(uint32_t x) { auto v = Var(kBmdVariantU32); v.uint32Value = x; return v; }
BmdVariant F32(float x) { auto v = Var(kBmdVariantFloat32); v.float32Value = x; return v; }
BmdVariant Text(const char* s) { auto v = Var(kBmdVariantString); v.stringValue = s; return v; }
// Holds the array by pointer: the array must outlive the conversion, and a test can alter it and
// convert it again.
BmdVariant Array(BmdSafeArray* a) { auto v = Var(kBmdVariantSafeArray); v.arrayValue = a; return v; }

template <typename T>
BmdSafeArray MakeArray(BmdVariantType type, std::initializer_list<T> values, long lower = 0) {
  // The upper bound is inclusive: two values from lower bound 5 span 5 to 6, and no values put the
  // upper bound one below the lower.
  BmdSafeArray a{type, lower, lower + static_cast<long>(values.size()) - 1, {}};
  a.bytes.resize(values.size() * sizeof(T));
  std::memcpy(a.bytes.data(), std::data(values), a.bytes.size());
  return a;
}

std::string Convert(std::vector<Entry> entries, ImgMetadata* list) {
  MetadataIterator it(std::move(entries));
  AdvBmdMetadataToList(&it, fakebraw::VariantFns(), list);
  // Gives the first value only, which suits One(); tests with several entries look in the list
  // itself.
  return list->Count() ? list->Value(0) : "";
}

std::string One(BmdVariant v) {
  ImgMetadata list;
  return Convert({{"k", v}}, &list);
}

TEST(BmdMetadata, ScalarsAsTheirTexts) {
  // A type the conversion cannot show still yields a pair, with a fixed text as its value. One
  // character without a Roman form replaces the whole text by "non-roman". The lowest S32 is
  // written as a subtraction because 2147483648 does not fit an int before the minus applies.
  struct Case {
    BmdVariant value;
    const char* text;
  } cases[] = {
      {S16(-300), "-300"},
      {U16(65535), "65535"},
      {S32(70000), "70000"},
      {S32(-2147483647 - 1), "-2147483648"},
      {U32(4294967295u), "4294967295"},
      {F32(2.5f), "2.5"},
      {F32(0.1f), "0.1"},
      {Text("Angle"), "Angle"},
      {Text("caf\xc3\xa9"), "caf\x8e"},        // Mac OS Roman é
      {Text("\xe2\x9c\x93"), "non-roman"},     // a check mark has no Roman form
      {U8(7), "Unknown metadata type"},
      {Var(kBmdVariantEmpty), "Unknown metadata type"},
      {Var(static_cast<BmdVariantType>(99)), "Unknown metadata type"},
  };
  for (const Case& c : cases) EXPECT_EQ(One(c.value), c.text) << c.text;
}

TEST(BmdMetadata, ArraysShowAtMost32Elements) {
  BmdSafeArray floats = MakeArray<float>(kBmdVariantFloat32, {1, 2.5f, 3});
  EXPECT_EQ(One(Array(&floats)), "(1,2.5,3)");
  BmdSafeArray bytes = MakeArray<uint8_t>(kBmdVariantU8, {0, 255}, 5);
  // Bytes do show as numbers inside an array, unlike the lone U8 above, and the lower bound of 5
  // leaves no trace in the text.
  EXPECT_EQ(One(Array(&bytes)), "(0,255)");

  BmdSafeArray forty{kBmdVariantU16, 0, 39, std::vector<unsigned char>(80)};
  for (int i = 0; i < 40; ++i) reinterpret_cast<uint16_t*>(forty.bytes.data())[i] = uint16_t(i);
  std::string expected = "(";
  for (int i = 0; i < 32; ++i) expected += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ(One(Array(&forty)), expected + "...)");
  // 32 elements are all shown; 33 are cut.
  forty.upper = 31;
  EXPECT_EQ(One(Array(&forty)), expected + ")");
  forty.upper = 32;
  EXPECT_EQ(One(Array(&forty)), expected + "...)");

  // Bounds 3 to 2 hold 2 - 3 + 1 = 0 elements, which is a valid empty array and not a failure.
  BmdSafeArray empty{kBmdVariantS32, 3, 2, {}};
  EXPECT_EQ(One(Array(&empty)), "()");
  // Bounds far apart, or upside down, read no more than 32 elements.
  BmdSafeArray wide{kBmdVariantS32, -2147483647L - 1, 2147483647L, std::vector<unsigned char>(128)};
  // These bounds span 2^32 elements, a count that would wrap to 0 in 32 bits. The 128 bytes hold
  // exactly the 32 elements of 4 bytes that may be read.
  EXPECT_EQ(One(Array(&wide)).substr(0, 4), "(0,0");
  BmdSafeArray reversed{kBmdVariantS32, 2147483647L, -2147483647L - 1, {}};
  // The count here is -4294967294, which cut to 32 bits would be 2 and lead to reads from an array
  // without bytes.
  EXPECT_EQ(One(Array(&reversed)), "()");

  BmdSafeArray odd = MakeArray<uint8_t>(kBmdVariantString, {1, 2});
  // An unknown element type is reported once per element, so two elements repeat the text.
  EXPECT_EQ(One(Array(&odd)), "(Unknown element type,Unknown element type)");
}

TEST(BmdMetadata, ArrayFailuresNameTheirStep) {
  BmdSafeArray a = MakeArray<int32_t>(kBmdVariantS32, {1});
  a.accessResult = kBmdFail;
  EXPECT_EQ(One(Array(&a)), "Failed to access safeArray data!");
  // Each step is put right before the next is broken, so every message belongs to a single
  // failure.
  a.accessResult = kBmdOk;
  a.typeResult = kBmdFail;
  EXPECT_EQ(One(Array(&a)), "Failed to get BlackmagicRawVariantType from safeArray!");
  a.typeResult = kBmdOk;
  a.boundResult = kBmdFail;
  EXPECT_EQ(One(Array(&a)), "Failed to get bound from safeArray!");
}

TEST(BmdMetadata, KeysOutsideRomanCollapseIntoOnePair) {
  ImgMetadata list;
  Convert({{"\xe4\xb8\xad", S32(1)}, {"b", S32(2)}, {"\xe2\x9c\x93", S32(3)}, {"b", S32(4)}},
          &list);
  // Both keys without a Roman form take the name "non-roman", so the third entry overwrites the
  // first and four entries leave two pairs.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.Find("non-roman"), "3");
  EXPECT_STREQ(list.Find("b"), "4");  // a later value replaces the earlier one
}

TEST(BmdMetadata, StopsAtTheFirstFailedQuery) {
  ImgMetadata list;
  std::vector<Entry> entries = {{"a", S32(1)}, {"b", S32(2)}, {"c", S32(3)}};
  // The failure sits in the middle: "a" is already stored and stays, while "c" is lost although
  // its own data is good.
  entries[1].dataResult = kBmdFail;
  Convert(entries, &list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_STREQ(list.Find("a"), "1");

  // An iterator that cannot advance ends the conversion rather than repeat.
  ImgMetadata stuckList;
  MetadataIterator stuck({{"a", S32(1)}, {"b", S32(2)}});
  stuck.stuck = true;
  AdvBmdMetadataToList(&stuck, fakebraw::VariantFns(), &stuckList);
  EXPECT_EQ(stuckList.Count(), 1);
}

TEST(BmdRoman, RefusesTextsThatDoNotFit) {
  char out[kBmdRomanBytes];
  // 1023 characters are the longest text taken, as the closing NUL needs room too.
  EXPECT_TRUE(BmdToRoman(std::string(1023, 'a').c_str(), out));
  EXPECT_EQ(std::strlen(out), 1023u);
  EXPECT_FALSE(BmdToRoman(std::string(1024, 'a').c_str(), out));
  EXPECT_FALSE(BmdToRoman("\xff\xfe", out));  // not UTF-8
  EXPECT_FALSE(BmdToRoman(nullptr, out));
  EXPECT_TRUE(BmdToRoman("\xe2\x82\xac", out));  // the euro sign has a Roman form
  // The three UTF-8 bytes become one Roman byte, so the limit applies to the converted text's
  // length, not to its UTF-8 form alone.
  EXPECT_STREQ(out, "\xdb");
}

struct Derived {
  // Needs at least one pair, since the failure messages read given.back().
  std::vector<std::pair<const char*, const char*>> given;
  const char* key;
  const char* value;  // null: no pair
};

TEST(BmdDerivedKeys, FromTheCamerasTexts) {
  // shutter_type decides which key appears, and its case counts: "Angle" gives shutter, "Speed"
  // gives exposure, "angle" gives no shutter. Exposure has three decimals, so 1/48 = 0.0208 shows
  // as 0.021 and 0.5 as 0.500. A speed of "50", with neither slash nor point, gives no pair, nor
  // does a zero or a numerator of 99999999999999999999, which is too large for 64 bits.
  const Derived cases[] = {
      {{{"aperture", "T1.5"}}, "fnumber", "1.5"},
      {{{"aperture", "f4"}}, "fnumber", "4"},
      {{{"aperture", "T"}}, "fnumber", nullptr},
      {{{"focal_length", "25mm"}}, "focal", "25"},
      {{{"focal_length", "mm"}}, "focal", nullptr},
      {{{"distance", "1200mm"}}, "focus", "1200"},
      {{{"anamorphic", "2x"}}, "anamorphicSqueeze", "2"},
      {{{"anamorphic", "1.33x"}}, "anamorphicSqueeze", "1.33"},
      {{{"shutter_type", "Angle"}, {"shutter_value", "172.8\xa1"}}, "shutter", "172.8"},
      {{{"shutter_type", "Angle"}}, "shutter", nullptr},
      {{{"shutter_value", "172.8"}}, "shutter", nullptr},
      {{{"shutter_type", "angle"}, {"shutter_value", "172.8"}}, "shutter", nullptr},
      {{{"shutter_type", "Speed"}, {"shutter_value", "1/48"}}, "exposure", "0.021"},
      {{{"shutter_type", "Speed"}, {"shutter_value", "1/50"}}, "exposure", "0.020"},
      {{{"shutter_type", "Speed"}, {"shutter_value", "0.5"}}, "exposure", "0.500"},
      {{{"shutter_type", "Speed"}, {"shutter_value", "50"}}, "exposure", nullptr},
      {{{"shutter_type", "Speed"}, {"shutter_value", "1/0"}}, "exposure", nullptr},
      {{{"shutter_type", "Speed"}, {"shutter_value", "0.0"}}, "exposure", nullptr},
      {{{"shutter_type", "Speed"}, {"shutter_value", "99999999999999999999/2"}}, "exposure",
       nullptr},
      {{{"shutter_type", "Angle"}, {"shutter_value", "1/48"}}, "exposure", nullptr},
  };
  for (const Derived& c : cases) {
    ImgMetadata list;
    for (auto [k, v] : c.given) list.Set(k, v);
    AdvBmdDeriveKeys(&list);
    const char* got = list.Find(c.key);
    // A null value asks for the key to be absent altogether, which an empty text would not
    // satisfy.
    if (c.value)
      EXPECT_STREQ(got, c.value) << c.key << " from " << c.given.back().second;
    else
      EXPECT_EQ(got, nullptr) << c.key << " from " << c.given.back().second << ": " << got;
  }
}

TEST(BmdDerivedKeys, ReplaceAPairOfTheSameName) {
  ImgMetadata list;
  // Set beforehand to show that a given fnumber loses to the one read from aperture: 9 turns into
  // 2.8.
  list.Set("fnumber", "9");
  list.Set("aperture", "T2.8");
  AdvBmdDeriveKeys(&list);
  EXPECT_STREQ(list.Find("fnumber"), "2.8");
}

}  // namespace
