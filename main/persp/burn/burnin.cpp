/*
 * Turns a frame's time information into the burn-in label and supplies the glyph strips and
 * placement for drawing it. FormatBurnInText collects facts from the scene, BurnInTextOf applies
 * the text rule to them without touching the scene, and BurnInLabelOf adds the braces.
 */
#include "persp/burn/burnin.h"

#include <cstdint>
#include <cstring>

#include "image/imgbuffer.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

extern const unsigned char kBurnStripBmpSmall[], kBurnStripBmpWide[], kBurnStripBmpTall[], kBurnStripBmpWideTall[];
extern const unsigned kBurnStripBmpSmallSize, kBurnStripBmpWideSize, kBurnStripBmpTallSize, kBurnStripBmpWideTallSize;

namespace {

// Assembled byte by byte, so neither the alignment of the data nor the machine's byte order
// matters.
int32_t LE32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

int BurnInGlyphIndex(char c) {
  // The zero test is needed because strchr also finds the terminator, which would give cell 18,
  // one past the last.
  const char* at = c ? std::strchr(kBurnInGlyphs, c) : nullptr;
  return at ? static_cast<int>(at - kBurnInGlyphs) : -1;
}

// Width and height sit at offsets 18 and 22 of a BMP file header.
int BurnInStrip::Width() const { return LE32(bmp + 18); }
int BurnInStrip::Height() const { return LE32(bmp + 22); }

const BurnInStrip& BurnInStripOf(int which) {
  static const BurnInStrip strips[4] = {{kBurnStripBmpSmall, kBurnStripBmpSmallSize},
                                        {kBurnStripBmpWide, kBurnStripBmpWideSize},
                                        {kBurnStripBmpTall, kBurnStripBmpTallSize},
                                        {kBurnStripBmpWideTall, kBurnStripBmpWideTallSize}};
  return strips[which >= 0 && which < 4 ? which : 0];
}

int ChooseBurnInStrip(int width, double pixelAspect, bool tallAtLimit) {
  const bool wide = width > 3839;
  const bool tall = tallAtLimit ? pixelAspect >= 1.5 : pixelAspect > 1.5;
  return wide ? (tall ? kBurnStripWideTall : kBurnStripWide) : (tall ? kBurnStripTall : kBurnStripSmall);
}

// Fails only for a timecode or timestamp without an image. An empty metadata text falls back:
// frame 48 at rate 24 gives "2.000000+" for a timestamp, and whatever is still empty at the end
// becomes the offset frame number.
bool BurnInTextOf(const BurnInFacts& f, Str* text) {
  text->Empty();
  switch (f.kind) {
    case kBurnTimecode:
      if (!f.hasImage) return false;
      *text = f.timecode;
      break;
    case kBurnTimestamp:
      if (!f.hasImage) return false;
      *text = f.timestamp;
      // A computed time in seconds carries a "+"; no rate, no time.
      if (text->IsEmpty() && f.rate > 0) text->Printf("%.6f+", f.frame / f.rate);
      break;
    case kBurnForceMatch:
      text->Printf("%d", f.frame + f.firstFileFrame);
      break;
    default:
      break;
  }
  if (text->IsEmpty()) text->Printf("%d", f.frame + f.uiOffset);
  return true;
}

bool FormatBurnInText(QilI* scene, int shot, int frame, Str* text) {
  BurnInFacts f;
  f.kind = scene->burnWhat;
  f.frame = frame;
  f.uiOffset = scene->GetShotFrameUIOffset(shot);
  // A scene without that shot (a new one, a view of no shot) still shows
  // the frame number.
  const bool hasShot = shot >= 0 && scene->GetSafeType(A_SHOT) == DT_NOD && shot < scene->GetCount(A_SHOT) &&
                       scene->GetSafeType(A_SHOT, shot, ShotF::Rate) == DT_DBL;
  if (!hasShot) f.kind = kBurnFrameNumber;
  if (f.kind == kBurnForceMatch) f.firstFileFrame = scene->GetShotFirstFileFrame(shot);
  // Returns here for the plain number kinds, so a frame is loaded only when its metadata is
  // needed.
  if (f.kind != kBurnTimecode && f.kind != kBurnTimestamp) return BurnInTextOf(f, text);
  f.rate = scene->GetDouble(A_SHOT, shot, ShotF::Rate);
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* image = images ? images->GetFrame(frame, 0) : nullptr;
  f.hasImage = image != nullptr;
  // The metadata texts live in the image: format before letting it go.
  Str timecode, timestamp;
  if (image) {
    timecode = image->MetaFind("timecode");
    timestamp = image->MetaFind("timestamp");
    image->Release();
  }
  // These pointers refer to the local strings, which live until BurnInTextOf has returned.
  f.timecode = timecode;
  f.timestamp = timestamp;
  return BurnInTextOf(f, text);
}

void BurnInLabelOf(const char* text, Str* label) {
  label->Set("{");
  Str cut;
  // Keeps at most 30 characters, leaving two for the braces.
  cut.SetMidC(text, 0, kBurnInMaxLabel - 2);
  label->AppendStr(cut);
  label->AppendChar('}');
}

bool BurnInLabel(QilI* scene, int shot, int frame, Str* label) {
  Str text;
  if (!FormatBurnInText(scene, shot, frame, &text)) return false;
  BurnInLabelOf(text, label);
  return true;
}

// For width 1920, six characters and 21 x 32 glyphs: 1920 - 84 - 16 - 64 = 1756. A long label on a
// narrow picture gives a negative x, so callers must clip.
int BurnInLabelX(int width, int n, int glyphW, int glyphH) { return width + (2 - n) * glyphW - glyphH / 2 - 2 * glyphH; }
