/*
 * Turns metadata values into text and works out further keys from the camera's wording.
 * AdvBmdMetadataToList walks an iterator and stores values through ValueText, which sends arrays
 * to ArrayText and strings to BmdToRoman; a value that cannot be shown becomes a message in its
 * place. AdvBmdDeriveKeys works on a list already filled that way and sets a key only where some
 * text is left for it.
 */
#include "rawhost/braw/bmdmeta.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/imgmeta.h"

namespace {

constexpr long kShownElements = 32;

std::string Format(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}
// The integer types passed here all fit long long, so the largest uint32_t prints as 4294967295,
// not as a negative.
std::string FormatInt(const char* format, long long v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string ElementText(BmdVariantType type, const void* data, long i) {
  switch (type) {
    case kBmdVariantU8: return FormatInt("%lld", static_cast<const uint8_t*>(data)[i]);
    case kBmdVariantS16: return FormatInt("%lld", static_cast<const int16_t*>(data)[i]);
    case kBmdVariantU16: return FormatInt("%lld", static_cast<const uint16_t*>(data)[i]);
    case kBmdVariantS32: return FormatInt("%lld", static_cast<const int32_t*>(data)[i]);
    case kBmdVariantU32: return FormatInt("%lld", static_cast<const uint32_t*>(data)[i]);
    case kBmdVariantFloat32: return Format("%g", static_cast<const float*>(data)[i]);
    default: return "Unknown element type";
  }
}

std::string ArrayText(BmdSafeArray* array, const BmdVariantFns& fns) {
  void* data = nullptr;
  if (fns.arrayAccessData(array, &data) != kBmdOk) return "Failed to access safeArray data!";
  BmdVariantType type = kBmdVariantEmpty;
  if (fns.arrayGetVartype(array, &type) != kBmdOk)
    return "Failed to get BlackmagicRawVariantType from safeArray!";
  long lower = 0, upper = 0;
  if (fns.arrayGetLBound(array, 1, &lower) != kBmdOk ||
      fns.arrayGetUBound(array, 1, &upper) != kBmdOk)
    return "Failed to get bound from safeArray!";
  // Counted in wide arithmetic: bounds far apart neither wrap nor read more
  // than the shown elements.
  const long long n = static_cast<long long>(upper) - lower;
  // n is one less than the number of elements. Bounds 0 and 3 show four; 32 elements end in ")",
  // 33 show the first 32 and end in "...)"; an upper bound below the lower gives "()".
  const long shown = n < 0 ? 0 : n < kShownElements ? static_cast<long>(n + 1) : kShownElements;
  std::string text = "(";
  for (long i = 0; i < shown; ++i) {
    if (i) text += ',';
    // Counted from the start of the data, whatever the lower bound is.
    text += ElementText(type, data, i);
  }
  text += n < kShownElements ? ")" : "...)";
  return text;
}

std::string RomanOr(BmdString text) {
  char roman[kBmdRomanBytes];
  return BmdToRoman(text, roman) ? roman : "non-roman";
}

std::string ValueText(const BmdVariant& v, const BmdVariantFns& fns) {
  switch (v.vt) {
    case kBmdVariantS16: return FormatInt("%lld", v.int16Value);
    case kBmdVariantU16: return FormatInt("%lld", v.uint16Value);
    case kBmdVariantS32: return FormatInt("%lld", v.int32Value);
    case kBmdVariantU32: return FormatInt("%lld", v.uint32Value);
    case kBmdVariantFloat32: return Format("%g", v.float32Value);
    case kBmdVariantString: return RomanOr(v.stringValue);
    case kBmdVariantSafeArray: return ArrayText(v.arrayValue, fns);
    default: return "Unknown metadata type";
  }
}

// The text up to the first character `stop` accepts.
template <typename Stop>
std::string CutAt(const char* text, Stop stop) {
  const char* p = text;
  while (*p && !stop(*p)) ++p;
  return std::string(text, p);
}

std::string Without(const char* text, const char* removed) {
  std::string out;
  for (const char* p = text; *p; ++p)
    if (!std::strchr(removed, *p)) out += *p;
  return out;
}

void SetIfAny(ImgMetadata* list, const char* key, const std::string& value) {
  // An empty value leaves the key as it was.
  if (!value.empty()) list->Set(key, value.c_str());
}

// "n/d" with both non-zero, else a decimal with a point, in seconds; empty
// when the text is neither.
std::string ExposureSeconds(const char* text) {
  char* end = nullptr;
  // strtol tells an overflow apart only through errno, so it is cleared first.
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end != text && *end == '/' && errno == 0) {
    const char* d0 = end + 1;
    const long d = std::strtol(d0, &end, 10);
    // "1/50" gives "0.020". A zero on either side fails here, and the point test below then
    // refuses "1/0".
    if (end != d0 && errno == 0 && n != 0 && d != 0)
      return Format("%.3lf", static_cast<double>(n) / static_cast<double>(d));
  }
  // A whole number such as "50" is refused, while "0.5" gives "0.500".
  if (!std::strchr(text, '.')) return "";
  const double v = std::strtod(text, nullptr);
  return v != 0 ? Format("%.3lf", v) : "";
}

}  // namespace

bool BmdToRoman(BmdString text, char (&out)[kBmdRomanBytes]) {
  if (!text) return false;
  // A descriptor carries conversion state, so each call opens its own and shares none between
  // threads.
  iconv_t cd = iconv_open("MACINTOSH", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(text);
  size_t inLeft = std::strlen(text);
  char* o = out;
  size_t outLeft = kBmdRomanBytes - 1;  // room for the NUL
  // A text over 1023 bytes in Mac OS Roman runs out of room and fails. The output is terminated
  // even then, but holds only the part converted.
  const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  *o = '\0';
  return ok;
}

void AdvBmdMetadataToList(IBlackmagicRawMetadataIterator* it, const BmdVariantFns& fns,
                          ImgMetadata* list) {
  for (;;) {
    BmdString key = nullptr;
    if (it->GetKey(&key) != kBmdOk) return;
    BmdVariant value;
    fns.variantInit(&value);
    if (it->GetData(&value) != kBmdOk) return;
    // Both texts become strings of our own before Next moves the iterator.
    list->Set(RomanOr(key).c_str(), ValueText(value, fns).c_str());
    // An iterator that cannot advance would otherwise repeat its entry.
    if (it->Next() != kBmdOk) return;
  }
}

void AdvBmdDeriveKeys(ImgMetadata* list) {
  // "35mm" gives "35". The cut text is a new string, made before Set can move the one v points to.
  if (const char* v = list->Find("focal_length"))
    SetIfAny(list, "focal", CutAt(v, [](char c) { return c == 'm'; }));
  if (const char* v = list->Find("distance"))
    SetIfAny(list, "focus", CutAt(v, [](char c) { return c == 'm'; }));
  // "T2.8" and "f2.8" both give "2.8".
  if (const char* v = list->Find("aperture")) SetIfAny(list, "fnumber", Without(v, "Tf"));
  if (const char* v = list->Find("anamorphic")) SetIfAny(list, "anamorphicSqueeze", Without(v, "x"));
  const char* value = list->Find("shutter_value");
  const char* type = list->Find("shutter_type");
  if (!value || !type) return;
  // Copied: setting a key may move the list's texts.
  const std::string shutter = value;
  // The type decides how the value is read: "Angle" cuts "172.8 deg" to "172.8", "Speed" turns
  // "1/50" into "0.020", and another type sets neither key.
  if (std::strcmp(type, "Angle") == 0)
    SetIfAny(list, "shutter",
             CutAt(shutter.c_str(), [](char c) { return !(c == '.' || (c >= '0' && c <= '9')); }));
  else if (std::strcmp(type, "Speed") == 0)
    SetIfAny(list, "exposure", ExposureSeconds(shutter.c_str()));
}
