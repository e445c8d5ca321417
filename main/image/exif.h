// The EXIF segment parser: reads one APP1 payload ("Exif", two zero bytes,
// a TIFF header, IFD0 with its EXIF and GPS directories) into an
// ExifRecord. A plain function over bytes: every bound is checked against
// the segment length before it is read, in 64-bit arithmetic.
#pragma once

#include <cstdint>
#include <string>

class ImgBuffer;

struct ExifRecord {
  uint8_t byteOrder = 0;  // 0 big-endian ("MM"), 1 little-endian ("II")
  std::string ImageDescription, Make, Model, BodySerialNumber, CameraOwnerName, UserComment, Artist;
  uint16_t Orientation = 0, BitsPerSample = 0;
  std::string Software, DateTime, DateTimeOriginal, DateTimeDigitized, SubSecTimeOriginal, Copyright;
  double ExposureTime = 0, FNumber = 0;
  uint16_t ISOSpeedRatings = 0;
  double ShutterSpeedValue = 0, ExposureBiasValue = 0, SubjectDistance = 0, FocalLength = 0;
  uint16_t FocalLengthIn35mm = 0;
  uint8_t Flash = 0;
  uint16_t MeteringMode = 0;
  uint32_t ImageWidth = 0, ImageHeight = 0;
  double Latitude = 0, Longitude = 0, Altitude = 0;
  uint8_t AltitudeRef = 0;
  double DOP = 0;
  double LatComponents[3] = {0, 0, 0};
  char LatRef = '?';
  double LonComponents[3] = {0, 0, 0};
  char LonRef = '?';
  double FStopMin = 0, FStopMax = 0;  // at the shortest and the longest focal length
  double FocalLengthMin = 0, FocalLengthMax = 0;
  double FocalPlaneXResolution = 0, FocalPlaneYResolution = 0;
  uint32_t FocalPlaneResolutionUnit = 2;
  std::string LensMake, LensModel, LensSerialNumber;

  // Texts empty, numbers 0, GPS references '?', resolution unit 2.
  void Clear() { *this = ExifRecord(); }
};

// One 12-byte directory entry, read in the segment's byte order. An entry
// whose data would not end inside the segment reads as empty (tag 0,
// format 0, count 0).
struct ExifEntry {
  uint16_t tag = 0, format = 0;
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  bool little = false;

  // `entry` points at the 12 bytes; `tiff` is the TIFF header's start and
  // `length` the bytes from there to the end of the segment.
  void Read(const uint8_t* entry, bool littleEndian, const uint8_t* tiff, uint64_t length);
  uint32_t AsUInt() const;
  std::string AsString() const;
  double AsDouble(uint32_t index) const;
};

constexpr int kExifOk = 0, kExifNoHeader = 1983, kExifByteOrder = 1984, kExifCorrupt = 1985;

// Fills the record's fields as their tags are met (the caller clears it
// first); a bad header or directory returns its code and leaves what was
// filled so far.
int ParseExifSegment(ExifRecord* record, const uint8_t* data, uint64_t length);

// The metadata keys of the camera fields that readers attach, each only
// when its field is non-zero or non-empty. "plateWidth" and "plateHeight"
// are the sensor size in millimetres from the buffer's size and the focal
// plane resolution in the unit (3 centimetres, else inches) the file gives.
void AttachExifMetadata(ImgBuffer* buffer, const ExifRecord& record);
