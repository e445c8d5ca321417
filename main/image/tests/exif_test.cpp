// The EXIF segment parser over built segments in both byte orders, and the
// metadata keys made from a record.
#include "image/exif.h"

#include <gtest/gtest.h>

#include <memory>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/exifbuilder.h"

namespace {

using exifbuilder::Segment;

// Every tag's value is encoded at once in the byte order of s, so both orders come from the same
// list of tags. All three directories are filled, which makes Bytes() write both pointer entries
// into IFD0.
Segment Camera(bool little) {
  Segment s(little);
  s.ifd0 = {s.Text(271, "Kestrel"), s.Text(272, "K1"), s.Short(274, 6), s.Text(305, "Fixture 1.0")};
  // The fractions are unreduced on purpose of the checks below: 28/10 has to come out as 2.8 and
  // 5/2 as 2.5, so a parser that took only the numerator would fail.
  s.exif = {s.Rational(33434, 1, 50),
            s.Rational(33437, 28, 10),
            s.Short(34855, 800),
            s.Text(36867, "2024:03:05 07:08:09"),
            s.Rational(37382, 5, 2),
            s.Rational(37386, 35, 1),
            s.Rational(41486, 4000, 1),
            s.Short(41488, 2),
            s.Short(41989, 50),
            s.Text(42033, "SN-1"),
            s.Text(42036, "L35"),
            s.Rationals(42034, {{24, 1}, {70, 1}, {28, 10}, {4, 1}})};
  // The latitude's reference after its value, the longitude's before.
  s.gps = {s.Rationals(2, {{48, 1}, {30, 1}, {36, 1}}), s.Text(1, "S"), s.Text(3, "W"),
           s.Rationals(4, {{2, 1}, {15, 1}, {0, 1}}), s.Rational(6, 350, 10)};
  return s;
}

// The values are the same in both runs; only the stored byte order differs, so a field read
// without swapping fails in one of them.
TEST(Exif, ParsesEveryDirectoryInBothByteOrders) {
  for (bool little : {true, false}) {
    std::vector<uint8_t> bytes = Camera(little).Bytes();
    ExifRecord r;
    ASSERT_EQ(ParseExifSegment(&r, bytes.data(), bytes.size()), kExifOk) << little;
    EXPECT_EQ(r.byteOrder, little ? 1 : 0);
    EXPECT_EQ(r.Make, "Kestrel");
    EXPECT_EQ(r.Model, "K1");
    EXPECT_EQ(r.Orientation, 6);
    EXPECT_DOUBLE_EQ(r.ExposureTime, 0.02);
    EXPECT_DOUBLE_EQ(r.FNumber, 2.8);
    EXPECT_EQ(r.ISOSpeedRatings, 800);
    EXPECT_EQ(r.DateTimeOriginal, "2024:03:05 07:08:09");
    EXPECT_DOUBLE_EQ(r.SubjectDistance, 2.5);
    EXPECT_EQ(r.FocalLengthIn35mm, 50);
    EXPECT_EQ(r.BodySerialNumber, "SN-1");
    // One tag with four rationals fills four fields in order: 24/1 and 70/1 are the focal lengths,
    // 28/10 and 4/1 the f-stops.
    EXPECT_DOUBLE_EQ(r.FocalLengthMin, 24);
    EXPECT_DOUBLE_EQ(r.FocalLengthMax, 70);
    EXPECT_DOUBLE_EQ(r.FStopMin, 2.8);
    EXPECT_DOUBLE_EQ(r.FStopMax, 4);
    // The reference after the value still turns the sign.
    EXPECT_DOUBLE_EQ(r.Latitude, -(48 + 30 / 60.0 + 36 / 3600.0));
    // 2 degrees + 15/60 + 0/3600 is 2.25, negative because the reference is "W".
    EXPECT_DOUBLE_EQ(r.Longitude, -2.25);
    EXPECT_EQ(r.LatRef, 'S');
    EXPECT_DOUBLE_EQ(r.Altitude, 35);
  }
}

TEST(Exif, ResultCodesOfBadSegments) {
  std::vector<uint8_t> good = Camera(true).Bytes();
  // Overwrites bytes of a copy and never lengthens it, so at + bytes.size() must stay within the
  // good segment.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> v = good;
    std::copy(bytes.begin(), bytes.end(), v.begin() + at);
    return v;
  };
  // Offsets count from the start of the segment: 6 is the byte order, 8 the number 42, 10 the
  // offset of IFD0, 14 its entry count and 16 its first entry. The good segment is little-endian,
  // so {0xFF, 0x7F} claims 32767 entries, and the offset 0xFFFFFFF0 would wrap if a size were
  // added to it in 32 bits.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"five bytes", {'E', 'x', 'i', 'f', 0}, kExifNoHeader},
      {"six bytes", {'E', 'x', 'i', 'f', 0, 0}, kExifCorrupt},
      {"XMP", with(0, {'h', 't', 't', 'p', ':', '/'}), kExifNoHeader},
      {"byte order", with(6, {'I', 'M'}), kExifByteOrder},
      {"not 42", with(8, {43, 0}), kExifCorrupt},
      {"IFD0 past the end", with(10, {0xF0, 0xFF, 0xFF, 0xFF}), kExifCorrupt},
      {"IFD0 count past the end", with(14, {0xFF, 0x7F}), kExifCorrupt},
      {"empty entry", with(16, {0, 0, 0, 0}), kExifCorrupt},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40), kExifCorrupt},
  };
  // A new record for each case keeps one result from leaking into the next.
  for (const auto& c : cases) {
    ExifRecord r;
    EXPECT_EQ(ParseExifSegment(&r, c.bytes.data(), c.bytes.size()), c.code) << c.what;
  }
  // A null pointer has to be caught even when the stated length is not zero.
  ExifRecord r;
  EXPECT_EQ(ParseExifSegment(&r, nullptr, 100), kExifNoHeader);
}

// A bad value costs only its own field. The entries around it must still be read, whatever code
// the call returns.
TEST(Exif, EntriesAndValues) {
  Segment s(false);
  s.ifd0 = {s.Text(271, "Kestrel"), s.Short(272, 7)};  // a short under a text tag
  s.exif = {s.Rational(33434, 1, 0),                         // denominator 0
            {37386, 5, 1000000000, s.U32(8)},                // data far past the end
            s.Rationals(37380, {{uint32_t(-3), 2}}, 10)};    // signed
  std::vector<uint8_t> bytes = s.Bytes();
  ExifRecord r;
  EXPECT_EQ(ParseExifSegment(&r, bytes.data(), bytes.size()), kExifCorrupt);  // the emptied entry
  // The corrupt code does not mean an empty record: the good text entry is kept, the mistyped one
  // leaves its field empty, and the zero denominator gives 0 instead of a division.
  EXPECT_EQ(r.Make, "Kestrel");
  EXPECT_EQ(r.Model, "");
  EXPECT_EQ(r.ExposureTime, 0);
  // Taking out the entry with the far offset turns the result to kExifOk, which shows that this
  // entry alone caused the corrupt code.
  s.exif.erase(s.exif.begin() + 1);
  bytes = s.Bytes();
  r.Clear();
  EXPECT_EQ(ParseExifSegment(&r, bytes.data(), bytes.size()), kExifOk);
  // The numerator was stored as uint32_t(-3); read as signed under format 10 it gives -3/2.
  EXPECT_DOUBLE_EQ(r.ExposureBiasValue, -1.5);
  // No EXIF and no GPS directory: only IFD0.
  Segment plain(true);
  plain.ifd0 = {plain.Text(315, "A. Artist")};
  bytes = plain.Bytes();
  r.Clear();
  EXPECT_EQ(ParseExifSegment(&r, bytes.data(), bytes.size()), kExifOk);
  EXPECT_EQ(r.Artist, "A. Artist");
  // Nothing in this segment sets these two, so they are the values a reader of the record sees
  // when the tags are absent.
  EXPECT_EQ(r.FocalPlaneResolutionUnit, 2u);
  EXPECT_EQ(r.LatRef, '?');
}

TEST(Exif, MetadataKeys) {
  // The width of 6000 pixels enters the expected plate width: 6000 / 4000 per inch is 1.5 inches,
  // or 38.1 mm.
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(6000, 1, kDepth8, kDepth8));
  ExifRecord r;
  r.FocalPlaneXResolution = 4000;
  r.SubjectDistance = 2.5;
  r.DateTimeOriginal = "2024:03:05 07:08:09";
  // The explicit length keeps the three zero bytes: 8 bytes of character code and 5 of text. Only
  // the text may reach the key.
  r.UserComment = std::string("ASCII\0\0\0hello", 13);
  r.Make = "Kestrel";
  AttachExifMetadata(b.get(), r);
  const struct {
    const char *key, *value;
  } want[] = {{"plateWidth", "38.1"},       {"focus", "2500"},         {"shootDate", "2024-03-05"},
              {"shootTime", "07:08:09"},    {"exif_make", "Kestrel"}, {"exif_user_comment", "hello"},
              {"exif_focal_plane_resolution_unit", "2"}};
  for (const auto& w : want) EXPECT_STREQ(b->MetaFind(w.key), w.value) << w.key;
  // Fields left at their defaults must give no key at all, so a missing value is not mistaken for
  // a zero.
  EXPECT_FALSE(b->MetaHas("plateHeight"));
  EXPECT_FALSE(b->MetaHas("iso"));
  // Centimetres: 1574.8 per centimetre over 6000 pixels is 38.1 mm too.
  std::unique_ptr<ImgBuffer> c(NewImgBuffer(6000, 1, kDepth8, kDepth8));
  r.FocalPlaneXResolution = 1574.8;
  r.FocalPlaneResolutionUnit = 3;
  AttachExifMetadata(c.get(), r);
  // 1574.8 is a rounded 4000 / 2.54, so the result is compared within a tolerance and not as text.
  EXPECT_NEAR(std::atof(c->MetaFind("plateWidth")), 38.1, 1e-3);
}

}  // namespace
