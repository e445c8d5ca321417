/*
 * Turns the bytes of an EXIF segment into an ExifRecord, and a filled record into metadata keys on
 * an image buffer. ParseExifSegment checks the TIFF header and walks IFD0 first, noting where the
 * EXIF and GPS directories start, then walks those two with tag switches of their own. An entry is
 * resolved to a pointer into the segment and converted only when a tag asks for its value, so the
 * segment must stay alive during the parse; the record holds copies. AttachExifMetadata works from
 * the record alone and takes 0 or empty to mean that the file gave no value.
 */
#include "image/exif.h"

#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "image/imgbuffer.h"

namespace {

uint16_t U16(const uint8_t* p, bool little) {
  return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}
// The bytes are widened to 32 unsigned bits before the shift, since a byte of 128 or more shifted
// by 24 would not fit a signed int.
uint32_t U32(const uint8_t* p, bool little) {
  return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24
                : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Bytes per value of a TIFF format code: three rationals (format 5) take 3 × 8 = 24 bytes. An
// unknown code gives 0, so Read takes such an entry as held inline.
int FormatSize(int format) {
  static const int kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return format >= 0 && format <= 12 ? kSizes[format] : 0;
}

// Both fields are tested because tag 0 is a real tag in the GPS directory, where it comes with a
// non-zero format.
bool Empty(const ExifEntry& e) { return e.tag == 0 && e.format == 0; }

void Ifd0Tag(ExifRecord* r, const ExifEntry& e) {
  switch (e.tag) {
    case 258: r->BitsPerSample = static_cast<uint16_t>(e.AsUInt()); break;
    case 274: r->Orientation = static_cast<uint16_t>(e.AsUInt()); break;
    case 270: r->ImageDescription = e.AsString(); break;
    case 271: r->Make = e.AsString(); break;
    case 272: r->Model = e.AsString(); break;
    case 305: r->Software = e.AsString(); break;
    case 306: r->DateTime = e.AsString(); break;
    case 315: r->Artist = e.AsString(); break;
    case 33432: r->Copyright = e.AsString(); break;
  }
}

// A tag stored in a format its accessor does not take sets the field to 0 or an empty text. A
// repeated tag overwrites the earlier value.
void ExifTag(ExifRecord* r, const ExifEntry& e) {
  switch (e.tag) {
    case 42033: r->BodySerialNumber = e.AsString(); break;
    case 42032: r->CameraOwnerName = e.AsString(); break;
    case 37510: r->UserComment = e.AsString(); break;
    case 36867: r->DateTimeOriginal = e.AsString(); break;
    case 36868: r->DateTimeDigitized = e.AsString(); break;
    case 37521: r->SubSecTimeOriginal = e.AsString(); break;
    case 33434: r->ExposureTime = e.AsDouble(0); break;
    case 33437: r->FNumber = e.AsDouble(0); break;
    case 34855: r->ISOSpeedRatings = static_cast<uint16_t>(e.AsUInt()); break;
    case 37377: r->ShutterSpeedValue = e.AsDouble(0); break;
    case 37380: r->ExposureBiasValue = e.AsDouble(0); break;
    case 37382: r->SubjectDistance = e.AsDouble(0); break;
    case 37386: r->FocalLength = e.AsDouble(0); break;
    case 41989: r->FocalLengthIn35mm = static_cast<uint16_t>(e.AsUInt()); break;
    case 37385: r->Flash = static_cast<uint8_t>(e.AsUInt()); break;
    case 37383: r->MeteringMode = static_cast<uint16_t>(e.AsUInt()); break;
    case 40962: r->ImageWidth = e.AsUInt(); break;
    case 40963: r->ImageHeight = e.AsUInt(); break;
    case 41486: r->FocalPlaneXResolution = e.AsDouble(0); break;
    case 41487: r->FocalPlaneYResolution = e.AsDouble(0); break;
    case 41488: r->FocalPlaneResolutionUnit = e.AsUInt(); break;
    case 42035: r->LensMake = e.AsString(); break;
    case 42036: r->LensModel = e.AsString(); break;
    case 42037: r->LensSerialNumber = e.AsString(); break;
    case 42034:
      // Four rationals in order: shortest and longest focal length, then the f-number at each. An
      // index past the entry's count reads as 0.
      if (e.format == 5) {
        r->FocalLengthMin = e.AsDouble(0);
        r->FocalLengthMax = e.AsDouble(1);
        r->FStopMin = e.AsDouble(2);
        r->FStopMax = e.AsDouble(3);
      }
      break;
  }
}

// Keeps the three parts as read and returns their sum in degrees: 40, 26, 46 gives 40 + 0.43333 +
// 0.01278 = 40.44611.
double Degrees(const ExifEntry& e, double parts[3]) {
  for (int i = 0; i < 3; ++i) parts[i] = e.AsDouble(i);
  return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

// A hemisphere letter and its angle may come in either order, so whichever is met second applies
// the sign. With 'S' first, the later 40.4 is negated as it is stored; with 40.4 first, the later
// 'S' negates it. Altitude and its reference work the same way.
void GpsTag(ExifRecord* r, const ExifEntry& e) {
  switch (e.tag) {
    case 1:
    case 3: {
      // For a text entry AsUInt gives the first character; an entry without data gives 0, which
      // becomes the unknown mark '?'.
      char ref = static_cast<char>(e.AsUInt() & 0xFF);
      if (!ref) ref = '?';
      if (e.tag == 1) {
        r->LatRef = ref;
        if (ref == 'S') r->Latitude = -r->Latitude;
      } else {
        r->LonRef = ref;
        if (ref == 'W') r->Longitude = -r->Longitude;
      }
      break;
    }
    case 2:
    case 4:
      if (e.format == 5 && e.count == 3) {
        if (e.tag == 2) {
          r->Latitude = Degrees(e, r->LatComponents);
          if (r->LatRef == 'S') r->Latitude = -r->Latitude;
        } else {
          r->Longitude = Degrees(e, r->LonComponents);
          if (r->LonRef == 'W') r->Longitude = -r->Longitude;
        }
      }
      break;
    case 5:
      r->AltitudeRef = static_cast<uint8_t>(e.AsUInt());
      if (r->AltitudeRef == 1) r->Altitude = -r->Altitude;
      break;
    case 6:
      r->Altitude = e.AsDouble(0);
      if (r->AltitudeRef == 1) r->Altitude = -r->Altitude;
      break;
    case 11: r->DOP = e.AsDouble(0); break;
  }
}

// Reads the directory of `count` entries at `at` (offsets from the segment
// start) with `apply`; false at an empty entry.
template <typename Apply>
bool Directory(const uint8_t* data, uint64_t at, uint64_t count, bool little, uint64_t length, Apply apply) {
  for (uint64_t k = 0; k < count; ++k) {
    ExifEntry e;
    // The entries follow a two-byte count, 12 bytes apart. Value offsets in the file count from
    // the TIFF header, six bytes into the segment, so the base and the length passed on both shift
    // by 6.
    e.Read(data + at + 2 + 12 * k, little, data + 6, length - 6);
    // Entries before this one have already been applied and stay in the record.
    if (Empty(e)) return false;
    apply(e);
  }
  return true;
}

}  // namespace

void ExifEntry::Read(const uint8_t* entry, bool littleEndian, const uint8_t* tiff, uint64_t length) {
  *this = ExifEntry();
  little = littleEndian;
  uint16_t t = U16(entry, little), f = U16(entry + 2, little);
  uint32_t n = U32(entry + 4, little);
  // The product needs 64 bits: 536870912 rationals take 4294967296 bytes, which would wrap to 0 in
  // 32 bits and pass for an inline value.
  uint64_t bytes = uint64_t{n} * FormatSize(f);
  const uint8_t* where = entry + 8;
  // Up to four bytes of data sit in the entry itself; anything longer is replaced there by an
  // offset.
  if (bytes > 4) {
    uint64_t offset = U32(entry + 8, little);
    if (offset + bytes > length) return;  // past the segment: empty
    where = tiff + offset;
  }
  // Set only after the bounds test, so a refused entry keeps its zero tag and format, which Empty
  // looks for.
  tag = t;
  format = f;
  count = n;
  data = where;
}

// Only the first value is read. Signed, rational and floating formats give 0.
uint32_t ExifEntry::AsUInt() const {
  if (count == 0 || !data) return 0;
  switch (format) {
    case 1:
    case 2: return data[0];
    case 3: return U16(data, little);
    case 4: return U32(data, little);
  }
  return 0;
}

// Takes ASCII (2) and undefined (7) data over its full count and drops a single closing zero byte;
// zero bytes further in stay.
std::string ExifEntry::AsString() const {
  if ((format != 2 && format != 7) || !data) return {};
  std::string s(reinterpret_cast<const char*>(data), count);
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// Handles rationals and floating values only; integer formats give 0, as does an index past the
// count.
double ExifEntry::AsDouble(uint32_t index) const {
  if (index >= count || !data) return 0;
  switch (format) {
    case 5:
    case 10: {
      uint32_t num = U32(data + 8 * index, little), den = U32(data + 8 * index + 4, little);
      // A zero denominator gives 0, which AttachExifMetadata then treats as no value.
      if (den == 0) return 0;
      // The numerator becomes a double first, so 1/3 gives 0.3333 and not the integer quotient 0.
      // Format 10 reinterprets both words as signed.
      return format == 5 ? static_cast<double>(num) / den
                         : static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
    }
    case 11: {
      uint32_t bits = U32(data + 4 * index, little);
      float v;
      std::memcpy(&v, &bits, 4);
      return v;
    }
    case 12: {
      // The first word in the file is the low half in little-endian data and the high half in
      // big-endian data, so the join below depends on the order.
      uint64_t hi = U32(data + 8 * index, little), lo = U32(data + 8 * index + 4, little);
      uint64_t bits = little ? (lo << 32 | hi) : (hi << 32 | lo);
      double v;
      std::memcpy(&v, &bits, 8);
      return v;
    }
  }
  return 0;
}

int ParseExifSegment(ExifRecord* r, const uint8_t* data, uint64_t L) {
  if (!data || L < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) return kExifNoHeader;
  // The six-byte marker and the eight-byte TIFF header need 14 bytes, which lets the fixed reads
  // up to data + 13 go ahead.
  if (L <= 13) return kExifCorrupt;
  bool little;
  if (data[6] == 'I' && data[7] == 'I')
    little = true;
  else if (data[6] == 'M' && data[7] == 'M')
    little = false;
  else
    return kExifByteOrder;
  r->byteOrder = little ? 1 : 0;
  if (U16(data + 8, little) != 42) return kExifCorrupt;
  const uint64_t a = U32(data + 10, little);
  // Both bytes of the entry count, at a + 6 and a + 7, must lie inside the segment before they are
  // read.
  if (a + 6 >= L || L < a + 8) return kExifCorrupt;
  const uint64_t n = U16(data + 6 + a, little);
  // The count, the entries and the four-byte link to the next directory must fit. With a = 8 and n
  // = 2 the entries end at byte 40 and the link at 44.
  if (L < a + 12 * n + 12) return kExifCorrupt;
  // Held as offsets from the segment start, hence the 6 added below; 0 means the pointer tag was
  // not met. The directories are read only after IFD0 is finished.
  uint64_t exifAt = 0, gpsAt = 0;
  bool ok = Directory(data, 6 + a, n, little, L, [&](const ExifEntry& e) {
    if (e.tag == 34665) exifAt = uint64_t{e.AsUInt()} + 6;
    else if (e.tag == 34853) gpsAt = uint64_t{e.AsUInt()} + 6;
    else Ifd0Tag(r, e);
  });
  if (!ok) return kExifCorrupt;
  // An EXIF directory that starts too near the end is skipped without an error, whereas one whose
  // entries run past it is corrupt.
  if (exifAt && L >= exifAt + 4) {
    const uint64_t m = U16(data + exifAt, little);
    if (L < exifAt + 12 * m + 6) return kExifCorrupt;
    if (!Directory(data, exifAt, m, little, L, [&](const ExifEntry& e) { ExifTag(r, e); })) return kExifCorrupt;
  }
  if (gpsAt) {
    if (L < gpsAt + 4) return kExifOk;
    const uint64_t m = U16(data + gpsAt, little);
    if (L < gpsAt + 12 * m + 6) return kExifCorrupt;
    if (!Directory(data, gpsAt, m, little, L, [&](const ExifEntry& e) { GpsTag(r, e); })) return kExifCorrupt;
  }
  return kExifOk;
}

namespace {

// Zero stands for a missing field, so no key is set for it.
void SetNumber(ImgBuffer* b, const char* key, double v) {
  if (v == 0) return;
  Str t;
  t.Printf("%lg", v);
  b->MetaSet(key, t);
}
void SetInt(ImgBuffer* b, const char* key, long v) {
  if (v == 0) return;
  Str t;
  t.Printf("%ld", v);
  b->MetaSet(key, t);
}
// A text beginning with a zero byte, such as a field padded with zeros, counts as empty.
void SetText(ImgBuffer* b, const char* key, const std::string& v) {
  if (!v.empty() && v[0]) b->MetaSet(key, v.c_str());
}

// The user comment's text after its 8-byte character-code field, when it
// has one; a comment without the field is taken whole.
std::string CommentText(const std::string& c) {
  // The codes contain zero bytes, so they are compared as eight raw bytes and not as C strings.
  static const char* const kCodes[] = {"ASCII\0\0\0", "UNICODE\0", "JIS\0\0\0\0\0", "\0\0\0\0\0\0\0\0"};
  if (c.size() >= 8)
    for (const char* code : kCodes)
      if (std::memcmp(c.data(), code, 8) == 0) return c.substr(8);
  return c;
}

}  // namespace

void AttachExifMetadata(ImgBuffer* b, const ExifRecord& r) {
  SetNumber(b, "exposure", r.ExposureTime);
  SetNumber(b, "fnumber", r.FNumber);
  SetNumber(b, "focal", r.FocalLength);
  SetInt(b, "exif_focal_length_in_35mm", r.FocalLengthIn35mm);
  // EXIF gives the distance in metres and the key takes millimetres: 2.5 becomes 2500.
  SetNumber(b, "focus", r.SubjectDistance * 1000);
  SetInt(b, "iso", r.ISOSpeedRatings);
  // Millimetres in one resolution unit. At 4233.33 pixels an inch, a buffer 6000 pixels wide gives
  // 6000 × 25.4 ÷ 4233.33 = 36 mm.
  const double unit = r.FocalPlaneResolutionUnit == 3 ? 10.0 : 25.4;
  if (r.FocalPlaneXResolution != 0) {
    SetNumber(b, "exif_focal_plane_x_resolution", r.FocalPlaneXResolution);
    SetNumber(b, "plateWidth", b->Wid() * unit / r.FocalPlaneXResolution);
  }
  if (r.FocalPlaneYResolution != 0) {
    SetNumber(b, "exif_focal_plane_y_resolution", r.FocalPlaneYResolution);
    SetNumber(b, "plateHeight", b->Hei() * unit / r.FocalPlaneYResolution);
  }
  // A cleared record starts with unit 2, so this key is set even when the file names no unit.
  SetInt(b, "exif_focal_plane_resolution_unit", r.FocalPlaneResolutionUnit);
  if (!r.DateTimeOriginal.empty() && r.DateTimeOriginal[0]) {
    b->MetaSet("exif_date_time_original", r.DateTimeOriginal.c_str());
    // Parts the text lacks stay 0. The format skips one character of any kind between numbers, so
    // "2021:03:04 05:06:07" gives 2021-03-04 and 05:06:07.
    int v[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(r.DateTimeOriginal.c_str(), "%d%*c%d%*c%d%*c%d%*c%d%*c%d", &v[0], &v[1], &v[2], &v[3], &v[4],
                &v[5]);
    Str t;
    t.Printf("%d-%02d-%02d", v[0], v[1], v[2]);
    b->MetaSet("shootDate", t);
    t.Printf("%02d:%02d:%02d", v[3], v[4], v[5]);
    b->MetaSet("shootTime", t);
  }
  SetText(b, "exif_make", r.Make);
  SetText(b, "exif_model", r.Model);
  SetText(b, "exif_camera_serial_number", r.BodySerialNumber);
  SetText(b, "exif_software", r.Software);
  SetText(b, "exif_lens_make", r.LensMake);
  SetText(b, "exif_lens_model", r.LensModel);
  SetText(b, "exif_lens_serial_number", r.LensSerialNumber);
  SetText(b, "exif_artist", r.Artist);
  SetText(b, "exif_copyright", r.Copyright);
  SetText(b, "exif_owner_name", r.CameraOwnerName);
  SetText(b, "exif_user_comment", CommentText(r.UserComment));
}
