// BVfetch: the movie fetcher that decodes samples itself. It walks the
// video track with a sample cursor, decodes through a decompression session
// into a pixel format of its choosing (8-bit, or 16-bit for ProRes), keeps
// frames decoded on the way to another one, and reads the movie's colour
// tags, metadata and timecode track. Needs a container that indexes its
// samples; the movie reader falls back to AVfetch otherwise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/abfetch.h"
#include "image/avlayer/avltime.h"

class AvlAsset;
class AvlTrack;
class BVdecoder;

class BVfetch : public ABfetch {
 public:
  BVfetch();
  ~BVfetch() override;

  int Open(const char* path) override;
  int Cancel() override;
  void SetWriteTimingFile(int flag) override { writeTimingFile = flag; }
  int Width() override { return width; }
  int Height() override { return height; }
  int FrameCount() override { return frameCount; }
  double Aspect() override { return aspect; }
  double FrameRate() override { return frameRate; }
  int DepthCode() override;
  int HardwareDecode() override { return hardware; }
  int HasAlpha() override { return alpha; }
  int ProResKind() override { return proResKind; }
  // FetchDecoded, then the pixels made.
  int FetchFrame(int index, int wantAlpha, ABResp** out) override;
  int MetaCount() override { return static_cast<int>(metaKeys.size()); }
  const char* MetaKey(int i) override;
  const char* MetaValue(int i) override;
  int FetchDecoded(int index, int wantAlpha, ABResp** out) override;

  // How many samples the decoder has been given since Open (for tests of
  // the decoding order).
  long SamplesDecoded() const;

 private:
  friend class BVdecoder;
  void ReadTimecodeTrack();
  void AddMeta(const std::string& key, const std::string& value);

  std::unique_ptr<AvlAsset> asset;
  const AvlTrack* track = nullptr;
  int width = 0, height = 0;
  double aspect = 1.0, frameRate = 0;
  int frameCount = 0;
  int writeTimingFile = 1;
  int proResKind = 0, alpha = 0;
  uint32_t decodePixelFormat = 0;
  int hardware = 0;
  std::vector<AvlTime> frameTimes;  // presentation order, as visited
  std::vector<std::string> metaKeys, metaValues;
  std::unique_ptr<BVdecoder> decoder;
  std::vector<int32_t> timecodes;
  int32_t timecodeFlags = 0, timecodeQuanta = 0;
};

// The decode mode in force: "-decode_modes" from the command line, else
// the preference (23 when there are no preferences yet).
int MovieDecodeModes();

// The timecode text of frame value v: "%s%d:%02d:%02d%s%02d" with the sign
// prefix, hours, minutes, seconds, ";" for drop frame (":" otherwise) and
// frames. Flags: bit 0 drop frame, bit 1 24-hour maximum, bit 2 negative
// times allowed. Quanta below 1 give an empty text.
std::string FormatTimecode(int32_t v, int32_t quanta, int32_t flags);
// The timecode value of frame i from the track's values: the value itself
// inside the track, counting on from the last one after it.
int32_t TimecodeOfFrame(const std::vector<int32_t>& values, int i);
