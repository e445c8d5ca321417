// The movie layer over FFmpeg: what the movie fetchers and the movie writer
// need of a media framework, written from what they expect (assets with
// tracks, format descriptions, sample cursors, compressed samples, readers).
// Nothing above this folder includes an FFmpeg header.
//
// An asset is opened once; its tracks and their sample tables are read-only
// after Open, so cursors may be used on any thread. Sample generators and
// readers keep their own demuxer and belong to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/avlayer/avltime.h"

struct AVFormatContext;
struct AVPacket;
struct AVCodecParameters;
struct AvlFileUserData;

// Four-character codes, first character in the high byte.
constexpr uint32_t AvlFourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

enum class AvlMediaKind { kVisual, kTimecode, kOther };

// One compressed sample of a track, in decode order.
struct AvlSampleInfo {
  int64_t pts = 0, dts = 0, duration = 0;  // track timescale; pts/dts may be kNoTime
  int64_t pos = -1;                        // file offset, -1 when unknown
  bool sync = false;                       // a full sync sample (key frame)
  bool discard = false;                    // cut away by the container's edit list
  static constexpr int64_t kNoTime = INT64_MIN;
};

// What the decoders need to know of a track's coding.
struct AvlFormatDesc {
  uint32_t mediaSubType = 0;  // the container's four-character code, or 0
  int codecId = 0;            // FFmpeg's codec id (opaque above the layer)
  int depth = 0;              // the sample description's depth (32: with alpha)
  int32_t timescale = 0;      // ticks per second of the track's times
  // Colour extensions as the platform texts ("ITU_R_709_2", ...), or empty.
  std::string colorPrimaries, transferFunction, ycbcrMatrix;
  // Timecode tracks: flags (bit 0 drop frame, 1 24-hour, 2 negative times)
  // and frames per second of the count.
  int32_t timeCodeFlags = 0, frameQuanta = 0;
  std::shared_ptr<AVCodecParameters> params;  // the codec's own parameters
};

// Where a movie's metadata item lives: the QuickTime metadata keys (any
// text key) or the user data (four-character keys).
enum class AvlKeySpace { kQuickTimeMetadata, kQuickTimeUserData };

struct AvlMetadataItem {
  std::string key, value;
  AvlKeySpace space = AvlKeySpace::kQuickTimeMetadata;
};

class AvlTrack {
 public:
  AvlMediaKind Kind() const { return kind; }
  double NominalFrameRate() const { return nominalFrameRate; }
  int NaturalWidth() const { return naturalWidth; }
  int NaturalHeight() const { return naturalHeight; }
  int32_t Timescale() const { return timescale; }
  AvlTime TimeOf(int64_t ticks) const;  // invalid for kNoTime
  // The edit segments still to apply. FFmpeg's demuxers apply edit lists
  // themselves (shifted times, samples marked discard), so this stays empty.
  const std::vector<AvlTimeMapping>& Segments() const { return segments; }
  // True when the container indexes every sample (MOV, MP4, Matroska, MXF, AVI);
  // streams without an index (MPEG-TS, MPEG-PS) have no cursors.
  bool CanProvideSampleCursors() const { return hasCursors; }
  // True when the samples carry decode times only (AVI) and the codec
  // reorders frames: no one knows when a sample is shown until it decodes.
  bool LacksPresentationTimes() const { return lacksPresentationTimes; }
  const AvlFormatDesc& FormatDescription() const { return format; }
  const std::vector<AvlMetadataItem>& Metadata() const { return metadata; }

  // The sample table (cursors only): decode order, and its presentation
  // order as indices into it.
  const std::vector<AvlSampleInfo>& Samples() const { return samples; }
  int PresentationRank(int decodeIndex) const { return presRank[decodeIndex]; }
  int DecodeIndexAtRank(int rank) const { return presOrder[rank]; }
  int StreamIndex() const { return streamIndex; }
  // The decode index of a sample read back from the demuxer, or -1.
  int FindSample(int64_t pos, int64_t pts, int64_t dts) const;

 private:
  friend class AvlAsset;
  void BuildOrders();

  AvlMediaKind kind = AvlMediaKind::kOther;
  int streamIndex = -1;
  double nominalFrameRate = 0;
  int naturalWidth = 0, naturalHeight = 0;
  int32_t timescale = 0;
  bool hasCursors = false, lacksPresentationTimes = false;
  std::vector<AvlTimeMapping> segments;
  AvlFormatDesc format;
  std::vector<AvlMetadataItem> metadata;
  std::vector<AvlSampleInfo> samples;
  std::vector<int> presOrder, presRank;
};

class AvlAsset {
 public:
  // Null when the file cannot be opened as a movie or is no regular file.
  static std::unique_ptr<AvlAsset> Open(const char* pathUtf8);
  ~AvlAsset();

  const std::string& Path() const { return path; }
  const std::string& FormatName() const { return formatName; }
  std::vector<const AvlTrack*> TracksWithKind(AvlMediaKind kind) const;
  const std::vector<AvlMetadataItem>& Metadata() const { return metadata; }

  // The bytes of the file its open read (the demuxer's and the user
  // data's): a plain MP4 or MOV is opened by its sample tables, with no
  // pass over its packets.
  int64_t BytesReadAtOpen() const { return bytesReadAtOpen; }

  // A demuxer of its own on the same file (for generators and readers),
  // closed by AvlCloseDemuxer. The boxes it is not to read are found in
  // the descriptor it reads (a file changed since Open is walked again);
  // `userData`, when given, receives what that walk read.
  AVFormatContext* OpenDemuxer(AvlFileUserData* userData = nullptr) const;

 private:
  AvlAsset() = default;
  bool IndexSamples(AVFormatContext* fmt, bool* readPackets);
  bool ScanSamples(AVFormatContext* fmt);
  void FinishSamples();

  std::string path, formatName;
  int64_t bytesReadAtOpen = 0;
  std::vector<std::unique_ptr<AvlTrack>> tracks;
  std::vector<AvlMetadataItem> metadata;
};

// Closes a demuxer of AvlAsset::OpenDemuxer and sets it null; null changes
// nothing.
void AvlCloseDemuxer(AVFormatContext** fmt);

// A position in a track's samples. Steps answer how far they moved.
class AvlSampleCursor {
 public:
  // At the first sample in decode order; null when the track has none.
  static std::unique_ptr<AvlSampleCursor> AtFirstSampleInDecodeOrder(const AvlTrack* track);
  std::unique_ptr<AvlSampleCursor> Copy() const { return std::make_unique<AvlSampleCursor>(*this); }
  AvlSampleCursor(const AvlTrack* track, int decodeIndex) : track(track), index(decodeIndex) {}

  int64_t StepInDecodeOrderByCount(int64_t count);
  int64_t StepInPresentationOrderByCount(int64_t count);
  // Moves to the sample presented at (this sample's time + delta), or the
  // last one presented before it; pinned when the track ends first.
  void StepByPresentationTime(AvlTime delta, bool* wasPinned);
  AvlTime PresentationTimeStamp() const;
  AvlTime CurrentSampleDuration() const;
  bool IsFullSync() const;
  bool IsDiscarded() const;
  int DecodeIndex() const { return index; }
  const AvlTrack* Track() const { return track; }

 private:
  const AvlTrack* track;
  int index;
};

// A compressed sample as handed to a decoder.
struct AvlSampleBuffer {
  AvlSampleBuffer();
  ~AvlSampleBuffer();
  AvlSampleBuffer(const AvlSampleBuffer&) = delete;
  AvlSampleBuffer& operator=(const AvlSampleBuffer&) = delete;

  AVPacket* packet;
  AvlTime presentationTime, duration;
  const AvlFormatDesc* format = nullptr;
  const uint8_t* Data() const;
  int Size() const;
};

// Hands out the compressed sample under a cursor. Reading in decode order
// continues the demuxer; any other sample seeks.
class AvlSampleBufferGenerator {
 public:
  explicit AvlSampleBufferGenerator(const AvlAsset* asset);
  ~AvlSampleBufferGenerator();
  // Null when the sample cannot be read.
  std::unique_ptr<AvlSampleBuffer> CreateSampleBufferForCursor(const AvlSampleCursor& cursor);

 private:
  bool ReadPacket(const AvlTrack* track, AVPacket* pkt, int* index);

  const AvlAsset* asset;
  AVFormatContext* fmt = nullptr;
  int nextIndex = -1;  // decode index the demuxer reads next, -1 unknown
};

// Reads a track once from start to end: compressed samples, or, with
// decoding, the times of the frames the decoder shows.
class AvlAssetReader {
 public:
  enum Status { kUnknown, kReading, kCompleted, kFailed, kCancelled };
  AvlAssetReader(const AvlAsset* asset, const AvlTrack* track, bool decode);
  ~AvlAssetReader();
  bool StartReading();
  // The next sample (decoded: its frame's time and duration, no data);
  // null at the end or on failure (see GetStatus).
  std::unique_ptr<AvlSampleBuffer> CopyNextSampleBuffer();
  Status GetStatus() const { return status; }
  void CancelReading();

 private:
  struct Decoder;
  const AvlAsset* asset;
  const AvlTrack* track;
  bool decode;
  Status status = kUnknown;
  AVFormatContext* fmt = nullptr;
  std::unique_ptr<Decoder> decoder;
};
