// DNG raw stills and the numbered DNG sequences that cinema cameras write.
// Decoding and rendering to sRGB go through LibRaw (its thread-safe build);
// the file's EXIF shooting data become image metadata ("exposure",
// "fnumber", "focal", "plateWidth", "shootDate", "exif_make", ...).
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "image/reader.h"

class ImgBuffer;

// One DNG file rendered into a new buffer of the request's depth (-1 reads
// as float), or null when it is not a readable DNG, renders to other than
// 3 or 4 planes, or is larger than the reader accepts. Nothing is reported.
ImgBuffer* ReadDNGImage(const char* path, const ReadOptions* params);

// The Reader of a Cinema DNG sequence: opening one file finds its siblings
// in the folder by the frame digits of its name (the rightmost run of at
// least four digits).
class DNGReader : public Reader {
 public:
  DNGReader() = default;
  ~DNGReader() override;

  // 0 for an empty path, a name without four frame digits, a folder that
  // cannot be listed, no matching file, or an unreadable first file.
  int Open(Str* path) override;
  int Width() override { return width; }
  int Height() override { return height; }
  double FrameRate() override { return 0; }
  double ImageAspect() override { return aspect; }
  int FrameCount() override { return frameCount; }
  int TypeCode() override { return kReaderDNG; }
  int AllowsParallelReads() override { return 1; }
  int CheckRelocated(HWND owner, Str* path) override { return 0; }
  // Missing, unreadable and wrongly sized frames are placeholders of the
  // sequence's size; a one-file sequence serves every frame.
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;
  char* GetFrameFileName(int frame) override;
  int FirstFrameNumber() override { return firstFrame; }

  const Str& Pattern() const { return dngPattern; }
  int DigitPosition() const { return digitPos; }
  int DigitCount() const { return digitCount; }

  // Frame numbers further than this past the first are not taken into the
  // list, so one stray file cannot make it enormous.
  static constexpr int64_t kMaxFrames = 1000000;

 private:
  const char* Entry(int frame) const;

  int32_t width = 0, height = 0;
  double aspect = 0;
  int32_t frameCount = 0;
  int32_t digitPos = 0, digitCount = 0;
  Str dngPattern;
  int32_t firstFrame = 0;
  Tab<char*> files;  // owned paths; null where no file carries the number
};

Reader* NewDNGReader();
