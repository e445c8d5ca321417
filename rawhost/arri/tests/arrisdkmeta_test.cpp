// The Image SDK's metadata made from MXF descriptors and records, and the
// pairs of descriptive JSON documents.
#include "rawhost/arri/arrisdkmeta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/imgmeta.h"
#include "rawhost/arri/arridescriptive.h"
#include "rawhost/arri/arrilabels.h"
#include "rawhost/arri/tests/fakemxf.h"

namespace {

using fakesdk::Element;

// A descriptor as the test library describes its container's.
struct Descriptor {
  // Describe fills the records that the picture descriptor refers to. Make passes on `picture`
  // alone, yet sees what a test changes in `raw`, `color` or `texture` afterwards.
  Descriptor() {
    file.h = fakemxf::Header();
    fakemxf::Describe(&file);
  }
  fakemxf::File file{};
  // Returns null when the conversion fails. The pointer is borrowed from `element`, so the next
  // Make or the end of the Descriptor ends its life. The cast holds because the bound library is
  // the fake, which makes all its elements as Element.
  Element* Make() {
    element = arri::MakePictureTrackDescriptor(file.picture, fakemxf::Utf16ToText);
    return static_cast<Element*>(element.get());
  }
  arri::ArriElement element;
};

class ArriSdkMeta : public ::testing::Test {
 protected:
  // The conversions get their elements from the bound library, so it has to be bound before a test
  // calls Make.
  void SetUp() override { ArriImageSdk::Bind(&fakesdk::TheLibrary()); }
};

TEST_F(ArriSdkMeta, PictureTrackCarriesTheDescriptorsValues) {
  Descriptor d;
  d.file.picture.displayXOffset = 4;
  // The value counts only with its `present` flag. `flop` gets no flag here, and below it must not
  // be set at all.
  d.file.raw.flipPresent = 1;
  d.file.raw.flip = 3;
  Element* e = d.Make();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->isValid());
  EXPECT_EQ(e->Get<uint32_t>("storedWidth"), 64u);
  EXPECT_EQ(e->Get<uint32_t>("displayXOffset"), 4u);
  EXPECT_EQ(e->Get<uint8_t>("flip"), 3);
  EXPECT_EQ(e->Get<std::string>("pictureEssenceCoding"), "arriraw_uncompressed_12bit");
  EXPECT_EQ(e->Get<std::string>("colorimetricDataSet"), "a4_rev_a");
  EXPECT_EQ(e->Get<std::string>("colorFilterArrayLayout"), "grbg");
  // This is the version that comes out when the record gives none of its own;
  // TbccAndVersionWhenGiven sets versionPresent and gets "3.1.4".
  EXPECT_EQ(e->Get<std::string>("minimumRequiredImageProcessingVersion"), "2.10.0");
  ASSERT_TRUE(e->Sub("colorSpace"));
  EXPECT_EQ(e->Sub("colorSpace")->Get<std::string>("colorPrimaries"), "awg4");
  EXPECT_EQ(e->Sub("colorSpace")->Get<std::string>("transferCurve"), "logc4");
  // Without flop or calibration neither is set.
  ArriImageSdk::Metadata::PropertyValue v;
  // getProperty is asked directly because Get returns a default for a missing property, which
  // would look like a stored 0.
  EXPECT_FALSE(e->getProperty("flop", &v));
  EXPECT_FALSE(e->getProperty("unitCalibrationData", &v));
  EXPECT_FALSE(e->getProperty("tbccForwardDataSets", &v));
}

TEST_F(ArriSdkMeta, TheProcessingModelChoosesTheTexture) {
  // The three labels differ in one byte, the third from the end: 3 fills textureGen2, while 2 and
  // 1 fill textureGen1.
  struct Case {
    const char* model;
    const char* filled;
    const char* empty;
  } cases[] = {
      {"060e2b340401010d0e17010201030000", "textureGen2", "textureGen1"},
      {"060e2b340401010d0e17010201020000", "textureGen1", "textureGen2"},
      {"060e2b340401010d0e17010201010000", "textureGen1", "textureGen2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Descriptor d;
    fakemxf::Label(d.file.raw.imageProcessingModel, c.model);
    // Noise reduction values and texture data are both supplied in every case, so an element left
    // empty is the model's choice and not a lack of input.
    d.file.texture.noiseReductionOn = 1;
    d.file.texture.noiseStrengthPresent = 1;
    d.file.texture.noiseStrength = 0.5f;
    // The record keeps just a pointer to this array, so it has to live until Make has copied the
    // bytes into a blob.
    const uint8_t texture[3] = {1, 2, 3};
    d.file.texture.texture = texture;
    d.file.texture.textureSize = 3;
    Element* e = d.Make();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Sub(c.filled));
    // Sub does not create anything, unlike subElement. Null therefore means that the conversion
    // never asked for this element.
    EXPECT_FALSE(e->Sub(c.empty));
    if (std::string(c.filled) == "textureGen1") {
      EXPECT_EQ(e->Sub(c.filled)->Get<std::string>("noiseReductionMode"), "anr1");
      EXPECT_EQ(e->Sub(c.filled)->Get<float>("noiseReductionStrength"), 0.5f);
    } else {
      EXPECT_EQ(e->Sub(c.filled)->Get<ArriImageSdk::Types::Blob>("textureData").size(), 3u);
    }
  }
}

TEST_F(ArriSdkMeta, LabelsGiveTheSdksNames) {
  // A name depends on the table as well as on the label: the same 16 bytes give "p3" among the
  // primaries and "d65" among the white points. Two labels may also share a name, as the two for
  // "bt1886" do.
  struct Case {
    arri::ArriLabelTable table;
    const char* label;
    const char* name;
  } cases[] = {
      {arri::ArriLabelTable::ColorPrimaries, "060e2b340401010d0401010103060000", "p3"},
      {arri::ArriLabelTable::WhitePoint, "060e2b340401010d0401010103060000", "d65"},
      {arri::ArriLabelTable::WhitePoint, "060e2b340401010d0401010103090000", "d60"},
      {arri::ArriLabelTable::WhitePoint, "060e2b340401010d04010101030a0000", "dci"},
      {arri::ArriLabelTable::TransferCurve, "060e2b34040101010401010101020000", "bt1886"},
      {arri::ArriLabelTable::TransferCurve, "060e2b340401010e0401010101090000", "bt1886"},
      {arri::ArriLabelTable::ColorimetricDataSet, "060e2b340401010d0e170102020a0000",
       "a4_rev_a_fsnd_etbcc"},
      {arri::ArriLabelTable::PictureEssenceCoding, "060e2b340401010d0401020102010103",
       "arriraw_uncompressed_13bit"},
      {arri::ArriLabelTable::ColorFilterArrayLayout, "060e2b340401010d0e17010101050000", "none"},
      // A label of another table is in none of this one's rows.
      {arri::ArriLabelTable::TransferCurve, "060e2b340401010d0401010103060000", nullptr},
  };
  for (const Case& c : cases) {
    uint8_t label[16];
    fakemxf::Label(label, c.label);
    const char* got = arri::ArriLabelName(c.table, label);
    // EXPECT_STREQ takes null on both sides, which the last row needs: a label that is not in the
    // table gives null and not an empty text.
    EXPECT_STREQ(got, c.name) << c.label;
  }
}

TEST_F(ArriSdkMeta, ConversionsFailWithoutAnElement) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as none of the lambdas captures anything.
    void (*spoil)(fakemxf::File&);
  } cases[] = {
      {"unknown primaries", [](fakemxf::File& f) { f.color.colorPrimaries[15] = 0x77; }},
      {"unknown coding", [](fakemxf::File& f) { f.picture.pictureEssenceCoding[0] = 0; }},
      {"no colour sub-descriptor", [](fakemxf::File& f) { f.picture.color = nullptr; }},
      {"more TBCC sets than the record holds",
       [](fakemxf::File& f) { f.color.tbccSetCount = kArriMxfTbccSets + 1; }},
      {"a filter map beyond the record",
       [](fakemxf::File& f) {
         // One set is needed here, because the map is left alone when there are no data sets and
         // its length would then not be refused.
         f.color.tbccSetCount = 1;
         f.color.tbccMapBytes = kArriMxfTbccMapBytes + 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Descriptor d;
    // Runs after Describe has filled the records and before Make reads them; a new Descriptor per
    // case keeps the faults apart.
    c.spoil(d.file);
    EXPECT_FALSE(d.Make());
  }
}

TEST_F(ArriSdkMeta, TbccAndVersionWhenGiven) {
  Descriptor d;
  // The sets below point to these arrays, which must outlive Make; their first numbers, 2 and 1,
  // are the array lengths.
  const uint8_t a[2] = {5, 6}, b[1] = {7};
  d.file.color.tbccSetCount = 2;
  d.file.color.tbccSets[0] = {2, 0, a};
  d.file.color.tbccSets[1] = {1, 0, b};
  d.file.color.tbccMapBytes = 3;
  // The map is stored as bytes and comes out as 16-bit numbers: 3 entries, of which the untouched
  // ones are 0.
  d.file.color.tbccMap[2] = 200;
  d.file.raw.versionPresent = 1;
  const char16_t version[] = u"3.1.4";
  // `sizeof version` includes the terminating NUL of the UTF-16 text.
  std::memcpy(d.file.raw.version, version, sizeof version);
  Element* e = d.Make();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Get<ArriImageSdk::Types::UInt16Array>("tbccForwardFilterMap"),
            (ArriImageSdk::Types::UInt16Array{0, 0, 200}));
  auto sets = e->Get<ArriImageSdk::Types::BlobArray>("tbccForwardDataSets");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0], (ArriImageSdk::Types::Blob{5, 6}));
  EXPECT_EQ(e->Get<std::string>("minimumRequiredImageProcessingVersion"), "3.1.4");
  // No data sets: neither property, whatever the map's count says.
  d.file.color.tbccSetCount = 0;
  // The pointer has to be taken anew, because this Make replaces the element that the old `e`
  // pointed to.
  e = d.Make();
  ArriImageSdk::Metadata::PropertyValue v;
  EXPECT_FALSE(e->getProperty("tbccForwardFilterMap", &v));
}

TEST_F(ArriSdkMeta, FrameCaptureSetAndDuration) {
  arrimxf_dynamic_metadata r{};
  const std::vector<uint8_t> bytes = fakemxf::Record({24000, 1001});
  // Copies as many bytes as the structure holds, so the fake's record has to be at least that
  // long.
  std::memcpy(r.bytes, bytes.data(), sizeof r.bytes);
  ArriImageSdk::Types::Rational duration;
  arri::ArriElement e = arri::MakeFrameCaptureSet(r, &duration);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->isValid());
  // The duration is the inverse of the rate: 24000/1001 frames a second make a frame of 1001/24000
  // seconds.
  EXPECT_EQ(duration.numerator, 1001);
  EXPECT_EQ(duration.denominator, 24000);
  EXPECT_EQ(static_cast<Element*>(e.get())->Get<uint32_t>("colorTemperature"), 5600u);
  EXPECT_EQ(static_cast<Element*>(e.get())->Get<uint32_t>("exposureIndex"), 800u);
}

// Joins the pairs as "key=value;" in the order in which they were added, so the expected texts
// also fix the order. Exceptions from parsing pass through to the test.
std::string Pairs(const std::string& json) {
  ImgMetadata m;
  arri::AddDescriptivePairs(json.data(), json.size(), &m);
  std::string out;
  for (int i = 0; i < m.Count(); ++i) out += std::string(m.Key(i)) + "=" + m.Value(i) + ";";
  return out;
}

TEST(ArriDescriptive, ItemsBecomePairs) {
  // A squeeze factor with numerator and denominator becomes anamorphicSqueeze with six decimals
  // and replaces a value already there, so 3/2 overwrites "x". An empty string, -1 and 4294967.5
  // give no pair. A nested object is written as JSON text, and items of a top-level array are
  // keyed 0, 1 and so on.
  struct Case {
    const char* json;
    const char* pairs;
  } cases[] = {
      {R"({"lensSqueezeFactor":{"numerator":2,"denominator":1}})", "anamorphicSqueeze=2.000000;"},
      {R"({"lensSqueezeFactor":{"numerator":2,"denominator":0}})", "anamorphicSqueeze=inf;"},
      {R"({"lensSqueezeFactor":"2"})", "lensSqueezeFactor=2;"},
      {R"({"anamorphicSqueeze":"x","lensSqueezeFactor":{"numerator":3,"denominator":2}})",
       "anamorphicSqueeze=1.500000;"},
      {R"({"converterA":-1,"converterB":4294967.5,"converterC":1.3})", "converterC=1.3;"},
      {R"({"name":"","none":null,"obj":{"b":[1,2]},"t":"Zeiß"})",
       "none=null;obj={\"b\":[1,2]};t=Zeiß;"},
      {R"(["a",3])", "0=a;1=3;"},
      {"null", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Pairs(c.json), c.pairs) << c.json;
}

TEST(ArriDescriptive, BadDocumentsThrowTheLibrarysText) {
  EXPECT_THROW(Pairs("{\"a\":1,}"), std::exception);
  EXPECT_THROW(Pairs("{\"a\":1} // no comments"), std::exception);
  // Small on disk, too deep to write out: refused, not a crash.
  const int deep = 200000;
  EXPECT_THROW(Pairs("{\"a\":" + std::string(deep, '[') + std::string(deep, ']') + "}"),
               std::runtime_error);
  // 200 levels are still accepted: "a=" is 2 characters, the brackets 400 and the closing ";" 1,
  // which makes 403.
  EXPECT_EQ(Pairs("{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}").size(), 403u);
  try {
    Pairs(R"({"lensSqueezeFactor":{"numerator":"2","denominator":1}})");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // Looks for a part of the message, as the JSON library puts its own prefix before it.
    EXPECT_NE(std::string(e.what()).find("type must be number, but is string"), std::string::npos)
        << e.what();
  }
}

}  // namespace
