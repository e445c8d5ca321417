// The time burn-in: the frame's time information (frame number, force-
// matched file frame, timestamp or timecode) printed at the bottom right of
// a picture with digits from a built-in glyph strip. This holds the text
// rule every destination shares, the strips, the glyph placement and the
// burning into saved images; the views draw the same label with OpenGL.
#pragma once

#include <cstddef>

#include "core/base/str.h"

class ImgBuffer;
class ParallelPool;
class QilI;

// Destination bits of QilI::burnWhere.
enum : int {
  kBurnInPerspective = 1,
  kBurnInPreview = 2,
  kBurnInCamera = 4,
  kBurnInSequence = 8,
};

// Kinds of QilI::burnWhat.
enum : int {
  kBurnFrameNumber = 0,
  kBurnForceMatch = 1,
  kBurnTimestamp = 2,
  kBurnTimecode = 3,
};

// The characters of a strip's cells, in cell order; the braces are the
// label's end pieces.
inline constexpr char kBurnInGlyphs[] = "{0123456789 .:;+-}";
inline constexpr int kBurnInGlyphCount = 18;
// Longest label drawn, braces included: a longer metadata text is cut so
// the label cannot run far off the picture.
inline constexpr int kBurnInMaxLabel = 32;

// The cell of a character, -1 outside the set (drawn as a gap).
int BurnInGlyphIndex(char c);

// A built-in strip: a 32-bit BMP file image of 18 cells in one row.
struct BurnInStrip {
  const unsigned char* bmp;
  size_t size;
  int Width() const;
  int Height() const;
  // The pixel rows after the 54-byte header: bottom row first, B, G, R, A.
  const unsigned char* Pixels() const { return bmp + 54; }
};

enum : int {
  kBurnStripSmall = 0,     // 378 x 32
  kBurnStripWide = 1,      // 756 x 64, outputs 3840 pixels wide or more
  kBurnStripTall = 2,      // 378 x 64, anamorphic pixels
  kBurnStripWideTall = 3,  // 756 x 128
};
const BurnInStrip& BurnInStripOf(int which);
// The strip for an output of `width` pixels whose pixels are `pixelAspect`
// wide; tall cells from `tallFrom` on (Save Sequence takes 1.5 itself,
// preview movies only above it).
int ChooseBurnInStrip(int width, double pixelAspect, bool tallAtLimit);

// What the text rule reads of one frame. `hasImage` false: the shot gave
// no image, so the timecode and timestamp kinds have nothing to show.
struct BurnInFacts {
  int kind = kBurnFrameNumber;
  int frame = 0;
  bool hasImage = true;
  const char* timecode = "";   // the image's "timecode" metadata
  const char* timestamp = "";  // the image's "timestamp" metadata
  double rate = 24;            // the shot's frame rate
  int firstFileFrame = 0;      // the reader's first file frame x field factor
  int uiOffset = 0;            // the frame number offset shown to the user
};

// The label text without braces; false when this drawing shows no burn-in.
bool BurnInTextOf(const BurnInFacts& facts, Str* text);
// The same for a shot's frame in the scene.
bool FormatBurnInText(QilI* scene, int shot, int frame, Str* text);
// "{" + text + "}", the text cut so the label has at most kBurnInMaxLabel
// characters.
void BurnInLabelOf(const char* text, Str* label);
// The label of a shot's frame; false without one.
bool BurnInLabel(QilI* scene, int shot, int frame, Str* label);

// Where the label's first glyph goes across a picture `width` wide, with
// glyphs `glyphW` x `glyphH`, for a label of n characters; glyph i is
// i x glyphW further. Saved images take it as the glyph's left edge, the
// views as its centre; either way the label ends 2.5 glyph heights left
// of the right edge, 2 glyph heights above the bottom.
int BurnInLabelX(int width, int n, int glyphW, int glyphH);

// A new 8-bit RGB image with the label burnt in at the bottom right, with
// the source's metadata; the source is untouched. Rows are split over the
// pool when it has workers and is idle.
ImgBuffer* BurnLabelInto(ImgBuffer* source, const char* label, const BurnInStrip& strip, ParallelPool* pool);

// Save Sequence's burn-in of one written frame: without destination bit 8
// or a label, `image` back unchanged; else a new image with the label and
// one reference of `image` released.
ImgBuffer* BurnInImage(QilI* scene, int shot, int frame, ImgBuffer* image);
