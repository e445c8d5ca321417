/*
 * Turns ARRI's binary metadata into text pairs by reading fields at fixed byte offsets. One
 * routine covers the header of a still; the others cover an MXF frame's dynamic record, its
 * timecode and the clip's shooting date. They share small readers for unaligned fields and a
 * printf-like helper that stores each pair. Nothing here checks the length of a buffer, so callers
 * must pass blocks of at least the sizes given in the header file.
 */
#include "rawhost/arri/arrimeta.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/imgmeta.h"

namespace arri {

namespace {

// √2 to the power (v / 1000 − 1): the f-number of a linear iris value.
constexpr double kHalfLn2 = 0.34657359027997264;
// Labels are made for up to some 30 million years; the parts stay integers.
constexpr double kLongestTimecodeSeconds = 1e15;

// Copying avoids an unaligned access, as the offset may fall anywhere; the bytes are taken in the
// host's own order.
uint32_t U32(const uint8_t* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
int32_t I32(const uint8_t* p, size_t at) { return static_cast<int32_t>(U32(p, at)); }
uint16_t U16(const uint8_t* p, size_t at) {
  uint16_t v;
  std::memcpy(&v, p + at, 2);
  return v;
}
float F32(const uint8_t* p, size_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// A value longer than 255 characters is cut, as vsnprintf keeps within the buffer and always ends
// the text.
void Put(ImgMetadata* pairs, const char* key, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  pairs->Set(key, text);
}

// A text field: up to its first NUL, or all its characters.
void PutText(ImgMetadata* pairs, const char* key, const uint8_t* header, size_t at, size_t width) {
  const char* p = reinterpret_cast<const char*>(header + at);
  pairs->Set(key, std::string(p, strnlen(p, width)).c_str());
}

// The comparison includes the closing NUL, so "n.a." matches only when the field holds exactly
// that text and not a longer one starting with it.
bool FieldIs(const uint8_t* header, size_t at, const char* text) {
  return std::memcmp(header + at, text, std::strlen(text) + 1) == 0;
}

// Each step of 1000 multiplies the f-number by √2: 1000 gives 1, 2000 about 1.414 and 3000 gives
// 2.
double FNumber(double iris) { return std::exp((iris / 1000 - 1) * kHalfLn2); }

}  // namespace

void AddHeaderPairs(const uint8_t* h, ImgMetadata* pairs) {
  Put(pairs, "DataSpace", "%u", U32(h, 32));
  Put(pairs, "ActiveImage", "%u,%u,%u,%u", U32(h, 36), U32(h, 40), U32(h, 44), U32(h, 48));
  Put(pairs, "FullImage", "%u,%u,%u,%u", U32(h, 52), U32(h, 56), U32(h, 60), U32(h, 64));
  Put(pairs, "ExposureIndex", "%u", U32(h, 116));
  Put(pairs, "Flip", "%u", U32(h, 200));
  Put(pairs, "CameraTypeID", "%u", U32(h, 356));
  Put(pairs, "CameraSerialNumber", "%u", U32(h, 368));
  Put(pairs, "CameraID", "%u", U32(h, 372));
  Put(pairs, "CameraIndex", "%u", U32(h, 376));
  const uint32_t date = U32(h, 380), time = U32(h, 384), zone = U32(h, 388), dst = U32(h, 392);
  // Date and time are packed as decimal digits in hex nibbles, so printing in hex yields the
  // decimal text: 0x20240315 becomes 2024-03-15.
  Put(pairs, "shootDate", "%04x-%02x-%02x", date >> 16, (date >> 8) & 0xFF, date & 0xFF);
  Put(pairs, "shootTime", "%02x:%02x:%02x:%02x", time >> 24, (time >> 16) & 0xFF,
      (time >> 8) & 0xFF, time & 0xFF);
  // A value from 0x01000000 up marks a zone behind GMT: 0x01000530 gives GMT-05:30, and 0x00000100
  // gives GMT+01:00.
  Put(pairs, "timezone", "GMT%s%02x:%02x", zone < 0x01000000 ? "+" : "-", (zone >> 8) & 0xFF,
      zone & 0xFF);
  if (dst) Put(pairs, "DST", "%02x:%02x", (dst >> 8) & 0xFF, dst & 0xFF);
  Put(pairs, "exposure", "%g", U32(h, 396) * 0.000001);
  Put(pairs, "shutter", "%g", U32(h, 400) * 0.001);
  Put(pairs, "SensorFps", "%g", U32(h, 416) * 0.001);
  Put(pairs, "ProjectFps", "%g", U32(h, 420) * 0.001);
  Put(pairs, "framesPerSecond", "%g", U32(h, 420) * 0.001);
  // The drop-frame flag is the top bit of its word; it also selects the separator before the
  // frames.
  const uint32_t tc = U32(h, 424), drop = U32(h, 432) >> 31;
  Put(pairs, "timecode", "%02x:%02x:%02x%s%02x", tc >> 24, (tc >> 16) & 0xFF, (tc >> 8) & 0xFF,
      drop ? ";" : ":", tc & 0xFF);
  Put(pairs, "dropframe", "%u", drop);
  PutText(pairs, "CameraType", h, 668, 8);
  PutText(pairs, "RecorderType", h, 676, 32);
  // All bits set means no value. The test is made on the raw bits because as a float that pattern
  // is a NaN, which equals nothing.
  if (U32(h, 712) != 0xFFFFFFFF) Put(pairs, "ExposurePhase", "%g", F32(h, 712));
  char uuid[33];
  // Each call writes two digits and a NUL, which the next call overwrites; the last NUL lands in
  // uuid[32].
  for (int i = 0; i < 16; ++i) std::snprintf(uuid + 2 * i, 3, "%02X", h[720 + i]);
  pairs->Set("UUID", uuid);
  PutText(pairs, "CameraModel", h, 760, 20);
  const uint32_t unit = U32(h, 884), focus = U32(h, 888);
  Put(pairs, "FocusUnit", "%u", unit);
  Put(pairs, "FocusDistance", "%u", focus);
  // All bits set gives the fixed distance 100000, and zero gives no `focus` pair at all. Otherwise
  // unit 0 is scaled by 0.0254, so 100 becomes 2.54, while any other unit passes the number
  // through.
  if (focus == 0xFFFFFFFF)
    Put(pairs, "focus", "%g", 100000.0);
  else if (focus)
    Put(pairs, "focus", "%g", focus * (unit == 0 ? 0.0254 : 1.0));
  Put(pairs, "FocalLength", "%u", U32(h, 892));
  Put(pairs, "focal", "%g", U32(h, 892) * 0.001);
  Put(pairs, "LensSerialNumber", "%u", U32(h, 896));
  Put(pairs, "fnumber", "%g", FNumber(U32(h, 900)));
  if (U16(h, 904)) {
    Put(pairs, "NdFilterType", "%u", U16(h, 904));
    Put(pairs, "NdFilterDensity", "%g", U16(h, 906) * 0.001);
  }
  PutText(pairs, "LensModel", h, 920, 32);
  if (U32(h, 1128)) Put(pairs, "Channel", "%u", U32(h, 1128));
  if (U32(h, 1132) != 0xFFFFFFFF) Put(pairs, "PartnerId", "%u", U32(h, 1132));
  if (U32(h, 1268) != 0xFFFFFFFF) Put(pairs, "CircleTake", "%u", U32(h, 1268));
  PutText(pairs, "ReelName", h, 1712, 11);
  // The camera's placeholder texts are left out, so that they don't pass for real scene and take
  // names.
  if (!FieldIs(h, 1280, "no scene name")) PutText(pairs, "SceneName", h, 1280, 16);
  if (!FieldIs(h, 1296, "n.a.")) PutText(pairs, "TakeName", h, 1296, 8);
  PutText(pairs, "ClipName", h, 1723, 34);
}

void AddFrameMetadataPairs(const uint8_t* r, ImgMetadata* pairs) {
  // Several fields of the record have a flag byte in front of them; the value is used only when
  // the flag is 1.
  if (r[312] == 1) {
    Put(pairs, "FocusDistance", "%d", I32(r, 316));
    Put(pairs, "focus", "%d", I32(r, 316));
  }
  // The effective focal length wins over the nominal one, which steps in when the former is absent
  // or below 1. With an effective 0 and a nominal 50000, `focal` becomes 50; with neither positive
  // it is not set.
  int32_t focal = -1;
  if (r[352] == 1) {
    focal = I32(r, 356);
    Put(pairs, "AxialEffectiveFocalLength", "%d", focal);
  }
  if (r[344] == 1) {
    Put(pairs, "AxialNominalFocalLength", "%d", I32(r, 348));
    if (focal < 1) focal = I32(r, 348);
  }
  if (focal > 0) Put(pairs, "focal", "%g", focal * 0.001);
  if (r[328] == 1) {
    Put(pairs, "LinearIris", "%d", I32(r, 332));
    Put(pairs, "fnumber", "%g", FNumber(U32(r, 332)));
  }
  // Exposure and frame rate are stored as fractions. 1/48 second at 24/1 frames gives a shutter of
  // 1/48 * 24 * 360 = 180 degrees.
  const double exposure = static_cast<double>(U32(r, 412)) / static_cast<double>(U32(r, 416));
  const double fps = static_cast<double>(U32(r, 436)) / static_cast<double>(U32(r, 440));
  Put(pairs, "exposure", "%g", exposure);
  Put(pairs, "framesPerSecond", "%g", fps);
  Put(pairs, "shutter", "%g", exposure * fps * 360);
  Put(pairs, "AveragedFrames", "%u", U32(r, 420));
  Put(pairs, "NdFilterIndex", "%d", static_cast<int>(U16(r, 428)));
  if (r[444] & 1) Put(pairs, "NdFilterDensity", "%g", F32(r, 448));
  Put(pairs, "ColorTemperature", "%d", static_cast<int>(U16(r, 430)));
  Put(pairs, "Tint", "%g", F32(r, 432));
  Put(pairs, "ExposureIndex", "%u", U32(r, 424));
}

// Converts the frame index to a label count, adding the labels that drop-frame mode skips, then
// adds the start count and splits the sum into hours, minutes, seconds and frames.
std::string TimecodeLabel(uint64_t start, const arrimxf_timecode_descriptor& tc,
                          uint32_t frameIndex) {
  double rate = tc.roundedBase;
  if (rate <= 0 && tc.sampleRate.denominator)
    rate = static_cast<double>(tc.sampleRate.numerator) / tc.sampleRate.denominator;
  // Written as a negation so that a NaN rate is turned away too.
  if (!(rate > 0) || !std::isfinite(rate)) return "";
  uint64_t frame = frameIndex;
  // The drop-frame step's integers hold rates up to the largest base.
  const bool drop = tc.dropFrame == 1 && rate >= 0.05 && rate <= 65535;
  // The lower bound of 0.05 keeps both divisors below above zero: 600 * 0.05 - 18 is 12, and 60 *
  // 0.05 - 2 is 1.
  if (drop) {
    // Two labels dropped at each minute that is not a multiple of ten.
    const uint32_t tenMinutes = static_cast<uint32_t>(10 * rate * 60 - 18);
    // At base 30 ten minutes hold 18000 - 18 = 17982 real frames. Index 17982 gives q = 1 and r =
    // 0, so 18 labels are added and the label reads 00:10:00;00.
    const uint32_t q = frameIndex / tenMinutes, r = frameIndex % tenMinutes;
    uint64_t add = uint64_t{18} * q;
    // The first minute of each ten drops nothing, and each later one skips two labels. At base 30,
    // index 1800 gives a = 0 and adds 2, so the count is 1802 and the label 00:01:00;02.
    if (r >= 60 * rate) {
      const int64_t a = static_cast<int64_t>(r - 60 * rate), b = static_cast<int64_t>(60 * rate - 2);
      add += 2 * (a / b) + 2;
    }
    frame += add;
  }
  const double x = static_cast<double>(frame + start);
  const double seconds = x / rate;
  // Checked before the casts, since converting a double beyond the integer's range is undefined.
  if (!(seconds < kLongestTimecodeSeconds)) return "";  // beyond any recording
  const int64_t h = static_cast<int64_t>(seconds / 3600);
  const int64_t m = static_cast<int64_t>(seconds / 60) - h * 60;
  const int64_t s = static_cast<int64_t>(seconds) - h * 3600 - m * 60;
  // What remains after the whole seconds is the frame number: for a count of 1802 at base 30, 1802
  // - 60 * 30 = 2.
  const int64_t f = static_cast<int64_t>(x - static_cast<double>(h * 3600 + m * 60 + s) * rate);
  char text[96];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%s%02lld", static_cast<long long>(h),
                static_cast<long long>(m), static_cast<long long>(s), drop ? ";" : ":",
                static_cast<long long>(f));
  return text;
}

void AddTimecodePairs(uint64_t start, const arrimxf_timecode_descriptor* tc, uint32_t frameIndex,
                      ImgMetadata* pairs) {
  if (!tc) return;
  std::string label = TimecodeLabel(start, *tc, frameIndex);
  // An empty label means no usable rate, and then `dropframe` is left out as well.
  if (label.empty()) return;
  pairs->Set("timeCode", label.c_str());
  Put(pairs, "dropframe", "%u", static_cast<unsigned>(tc->dropFrame));
}

void AddShootDatePairs(const arrimxf_identification* first, ImgMetadata* pairs) {
  if (!first) return;
  const uint8_t* t = first->bytes + 824;
  // The year is two bytes, high byte first: 0x07 and 0xE8 give 2024. These bytes are plain binary
  // numbers, hence %d where the still header's digits need %x.
  Put(pairs, "shootDate", "%04d-%02d-%02d", (t[0] << 8) | t[1], t[2], t[3]);
  Put(pairs, "shootTime", "%02d:%02d:%02d:%02d", t[4], t[5], t[6], t[7]);
}

}  // namespace arri
