/*
 * Copies an image row by row into a new 24-bit one, blending the label's glyphs into the rows they
 * cover. BurnInImage decides whether a label applies and picks the strip, BurnLabelInto creates
 * the target and the task, and the task's Run does the rows, on the pool or on the calling thread.
 * Each thread works in its own row buffer.
 */
#include "persp/burn/burnimg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "persp/burn/burnin.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/types/fields.h"

// Label and strip pixels are kept as pointers, so both must outlive the task.
BurnImgTask::BurnImgTask(ImgBuffer* sourceIn, ImgBuffer* targetIn, const char* labelIn, const unsigned char* stripPixels,
                         int stripWidth, int stripHeight, int threadsIn)
    : source(sourceIn), target(targetIn), label(labelIn), glyphPixels(stripPixels), threads(std::max(1, threadsIn)) {
  length = static_cast<int>(std::strlen(label));
  stripStride = static_cast<size_t>(stripWidth) * 4;
  glyphW = stripWidth / kBurnInGlyphCount;
  glyphH = stripHeight;
  width = target->Wid();
  height = target->Hei();
  y = height - 2 * glyphH;
  x = BurnInLabelX(width, length, glyphW, glyphH);
  // Rounded up to a multiple of 512 bytes: a width of 1920 needs 5760 and gets 6144.
  rowSize = (static_cast<size_t>(width) * 3 + 511) & ~size_t(511);
  rows = static_cast<uint8_t*>(std::calloc(rowSize * threads, 1));
}

BurnImgTask::~BurnImgTask() { std::free(rows); }

void BurnImgTask::Run(int first, int count, int t) {
  uint8_t* row = rows + rowSize * static_cast<size_t>(t < threads ? t : 0);
  for (int r = first; r < first + count; ++r) {
    source->GetRow8(0, r, width, row);
    if (r >= y && r < y + glyphH && glyphW > 0) {
      // The strip is stored bottom row first, so the label's top row reads the last strip row.
      const unsigned char* strip = glyphPixels + stripStride * static_cast<size_t>(y + glyphH - 1 - r);
      for (int j = 0; j < length; ++j) {
        const int g = BurnInGlyphIndex(label[j]);
        // The position still advances by j, which leaves a gap of one cell.
        if (g < 0) continue;
        // A label wider than the picture is cut at its edges.
        const int left = x + j * glyphW;
        const int from = std::max(0, -left), to = std::min(glyphW, width - left);
        for (int k = from; k < to; ++k) {
          const unsigned char* s = strip + 4 * (static_cast<size_t>(g) * glyphW + k);
          uint8_t* b = row + 3 * static_cast<size_t>(left + k);
          // Widens alpha to 0..65535. The second shift below makes up for dividing by 65536:
          // opaque white gives 254 + 1 = 255 instead of 254.
          const uint32_t a = s[3] * 257u;
          for (int c = 0; c < 3; ++c) {
            const uint32_t v = s[c] * a + (65535u - a) * b[c];
            b[c] = static_cast<uint8_t>((v >> 16) + (v >> 23));
          }
        }
      }
    }
    target->PutRow8(0, r, width, row);
  }
}

ImgBuffer* BurnLabelInto(ImgBuffer* source, const char* label, const BurnInStrip& strip, ParallelPool* pool) {
  const int w = source->Wid(), h = source->Hei();
  ImgBuffer* target = NewGeneric24(w, h, nullptr, 1);
  target->MetaCopyFrom(source);
  // A call already inside a parallel range runs serially instead of starting a nested one.
  const bool parallel = pool && pool->threads > 1 && !ParallelPool::InsideRange();
  BurnImgTask task(source, target, label, strip.Pixels(), strip.Width(), strip.Height(), parallel ? pool->threads : 1);
  if (parallel)
    ParallelPool::Run(pool, &task, 0, h, 1);
  else
    task.Run(0, h, 0);
  return target;
}

ImgBuffer* BurnInImage(QilI* scene, int shot, int frame, ImgBuffer* image) {
  Str label;
  if (!image || !(scene->burnWhere & kBurnInSequence) || !BurnInLabel(scene, shot, frame, &label)) return image;
  double pixelAspect = 1;
  ShotImages* images = shot >= 0 && shot < scene->GetSafeCount(A_SHOT) ? scene->GetShotImages(shot) : nullptr;
  if (images) {
    int w = 0, h = 0;
    images->GetSize(&w, &h);
    // A 1000 x 1000 frame with image aspect 2 gives 2, which selects a tall strip.
    if (w > 0 && h > 0) pixelAspect = h * scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect) / w;
  }
  const BurnInStrip& strip = BurnInStripOf(ChooseBurnInStrip(image->Wid(), pixelAspect, true));
  ImgBuffer* burnt = BurnLabelInto(image, label, strip, ThePool);
  image->Release();
  return burnt;
}
