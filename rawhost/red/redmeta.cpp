/*
 * Builds the pairs sent along with a frame. AdvRedAddFrameMetadata puts in the clip's pairs, then
 * the frame's own, then the timecode, and derives the program's keys last because those are read
 * from the "red_" pairs already in the list. When a limit is passed it returns a reason at once
 * and leaves the list partly filled.
 */
#include "rawhost/red/redmeta.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/imgmeta.h"
#include "rawhost/red/redclip.h"
#include "rawhost/red/redimp.h"

namespace {

// Six significant digits hide the rounding of the scale factors: 28 * 0.1 prints as 2.8.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%lg", v);
  return text;
}

// The characters of `source` at the '#' places of `pattern`, the text
// ending where the source does.
std::string Spread(const char* source, const char* pattern) {
  // With "##:##:##", "134501" gives "13:45:01" and "1345" gives "13:45:", since a separator is
  // written before the next place finds the source used up. Characters beyond the pattern are
  // dropped.
  std::string out;
  size_t at = 0;
  const size_t n = std::strlen(source);
  for (const char* p = pattern; *p; ++p) {
    if (*p != '#') {
      out += *p;
    } else if (at < n) {
      out += source[at++];
    } else {
      break;
    }
  }
  return out;
}

// Copies: setting a key may free the text a pointer of the list names.
bool Get(const ImgMetadata& list, const char* key, std::string* value) {
  const char* v = list.Find(key);
  if (!v) return false;
  *value = v;
  return true;
}

// Text that does not start with a number gives 0, so such an aperture is stored as "0".
double ToNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string Text(const char* t) { return t ? t : ""; }

}  // namespace

void AdvRedSetTimecode(ImgMetadata* list, int32_t select, const char* defaultTc,
                       const char* absoluteTc, const char* edgeTc) {
  const std::string texts[3] = {Text(defaultTc), Text(absoluteTc), Text(edgeTc)};
  // A select outside 0 to 2 must not index the array; it goes on to the loop, as an empty choice
  // does.
  if (select >= 0 && select < 3 && !texts[select].empty()) {
    list->Set("timecode", texts[select].c_str());
    return;
  }
  for (const std::string& t : texts)
    if (!t.empty()) {
      list->Set("timecode", t.c_str());
      return;
    }
}

void AdvRedDeriveKeys(ImgMetadata* list) {
  std::string v, rate;
  if (Get(*list, "red_lens_aperture", &v)) list->Set("fnumber", Number(ToNumber(v) * 0.1).c_str());
  if (Get(*list, "red_exposure_time", &v)) {
    // The source counts microseconds. With 20833 and a frame rate of 24, exposure is 0.020833 and
    // the shutter angle below 0.020833 * 360 * 24, printed as 179.997.
    const double seconds = ToNumber(v) * 0.000001;
    list->Set("exposure", Number(seconds).c_str());
    // Worked out only when the SDK gives no angle; otherwise the table below copies the given one.
    if (!list->Find("red_shutter_degrees") && Get(*list, "red_framerate", &rate))
      list->Set("shutter", Number(seconds == 0 ? 0 : seconds * 360 * ToNumber(rate)).c_str());
  }
  static constexpr struct {
    const char* key;
    const char* source;
  } kCopies[] = {
      {"shutter", "red_shutter_degrees"},        {"focal", "red_lens_focal_length"},
      {"focus", "red_lens_focus_distance"},      {"iso", "red_iso"},
      {"pixelAspect", "red_pixel_aspect_ratio"}, {"anamorphicSqueeze", "red_pixel_aspect_ratio"}};
  for (const auto& c : kCopies)
    if (Get(*list, c.source, &v)) list->Set(c.key, v.c_str());
  if (Get(*list, "red_local_date", &v))
    list->Set("shootDate", Spread(v.c_str(), "####-##-##").c_str());
  if (Get(*list, "red_local_time", &v))
    list->Set("shootTime", Spread(v.c_str(), "##:##:##").c_str());
}

const char* AdvRedAddFrameMetadata(AdvRedClip* clip, int32_t frame, const r3d::Metadata* frameMeta,
                                   ImgMetadata* list) {
  const r3d::Library* sdk = clip->decoder->sdk;
  for (int i = 0; i < clip->clipMeta.Count(); ++i)
    list->Set(clip->clipMeta.Key(i), clip->clipMeta.Value(i));
  // A null container, as when the SDK could not make one, only leaves out the frame's own pairs.
  if (frameMeta) {
    const uint32_t n = sdk->metaCount(frameMeta);
    if (n > kRedMaxFrameMeta) return "Too much RED frame metadata";
    for (uint32_t i = 0; i < n; ++i) {
      const char* key = sdk->metaKey(frameMeta, i);
      const char* value = sdk->metaText(frameMeta, i);
      if (!key) continue;
      if (!value) value = "";
      if (std::strlen(key) > AdvRedImp::kMaxMetaText ||
          std::strlen(value) > AdvRedImp::kMaxMetaText)
        return "RED frame metadata entry is too long";
      list->Set(("red_" + std::string(key)).c_str(), value);
    }
  }
  const uint32_t at = static_cast<uint32_t>(frame);
  // Tasks of one clip run side by side. The texts are copied into strings before the lock is left,
  // so no returned pointer is read while another task makes its queries.
  EnterCriticalSection(&clip->timecodeLock);
  const std::string tc[3] = {Text(sdk->defaultTimecode(clip->r3dClip, at)),
                             Text(sdk->absoluteTimecode(clip->r3dClip, at)),
                             Text(sdk->edgeTimecode(clip->r3dClip, at))};
  LeaveCriticalSection(&clip->timecodeLock);
  for (const std::string& t : tc)
    if (t.size() > AdvRedImp::kMaxMetaText) return "RED timecode is too long";
  AdvRedSetTimecode(list, clip->decoder->Config().timecodeSelect, tc[0].c_str(), tc[1].c_str(),
                    tc[2].c_str());
  AdvRedDeriveKeys(list);
  return nullptr;
}
