/*
 * Opens an ARRIRAW MXF file through a C library that reads by callback, and turns frame requests
 * into decoder calls. Opening checks the file and caches its size, the offset of each frame and
 * the picture description. A request becomes a queued task that reads the frame's content package
 * and metadata, checks every length against the file and hands the picture to the decoder; an
 * exception on the way becomes an error reply. The clip counts its tasks, and closing or deleting
 * it waits until that count is zero.
 */
#include "rawhost/arri/arri8clip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "image/imgmeta.h"
#include "rawhost/arri/arri8decoder.h"
#include "rawhost/arri/arridescriptive.h"
#include "rawhost/arri/arrimeta.h"

namespace arri {

// One lock for all clips: opening a file and serving a frame both hold it, so these uses of the
// library never overlap, whichever clip they belong to.
std::recursive_mutex mxfMutex;
// Incremented before use, so the first clip gets 1 and 0 stays free to mean "not open".
std::atomic<int32_t> nextClipId{0};

namespace {

// Identification records read per frame at most (844 bytes each).
constexpr uint32_t kMaxIdentifications = 4096;

[[noreturn]] void Fail(const std::string& reason, int64_t code) {
  throw std::runtime_error("Arri8Clip: " + reason + " (" + std::to_string(code) + ")");
}

}  // namespace

// Gives 0 when the file cannot be opened and -1 when its size cannot be read. Callers handle both:
// Open allows no frames then, and CheckWithinFile refuses a negative size.
int64_t MeasureFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  close(fd);
  return size;
}

Arri8Clip::Arri8Clip(const ArriLibraries& libs, TaskQueue* queue, Arri8Decoder* decoder,
                     AdvNetServer* server, const std::string& path)
    : AdvNetClip(server), libs(libs), queue(queue), decoder(decoder) {
  stream.open(path, std::ios::binary);
  fileSize = MeasureFile(path);
  if (!stream) throw std::runtime_error("Arri8Clip: failed to open file [" + path + "]");
  std::lock_guard<std::recursive_mutex> hold(mxfMutex);
  try {
    Open(path);
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the library handle and the stream
    // are given back here.
    Release();
    throw;
  }
}

void Arri8Clip::Open(const std::string& path) {
  arrimxf_callbacks callbacks{};
  callbacks.read = readCallback;
  callbacks.size = sizeCallback;
  // The callbacks find the stream and size through this pointer, so the clip must stay at its
  // address while the file is open.
  callbacks.user = this;
  callbacks.minimumIo = 1;
  int32_t error = 0;
  mxf = libs.mxfOpen(kArriMxfOpenMode, &error, &callbacks);
  if (error != 0 || !mxf)
    throw std::runtime_error("Failed to open MXF file: internal error " + std::to_string(error));
  uint64_t frames = 0;
  if (int32_t rc = libs.mxfDuration(mxf, &frames); rc < 0) Fail("failed to get number of frames.", rc);
  // Every frame takes bytes of the file: a count beyond its size is not
  // this file's, and would size the offset table without bound.
  if (frames > static_cast<uint64_t>(fileSize > 0 ? fileSize : 0) || frames > INT32_MAX)
    Fail("invalid number of frames", static_cast<int64_t>(frames));
  frameCount = static_cast<int32_t>(frames);
  uint32_t sound = 0;
  if (int32_t rc = libs.mxfEssenceTypes(mxf, &essenceType, &sound); rc < 0)
    Fail("failed to get essence type", rc);
  if (essenceType == kArriMxfProRes) throw std::runtime_error("");  // not ours, no message
  if (essenceType != kArriMxfArriRaw)
    throw std::runtime_error("Arri8Clip: not an ARRIRAW or ProRes MXF file (essence type is " +
                             std::to_string(essenceType) + ")");
  arrimxf_rational rate{};
  uint32_t extra1 = 0, extra2 = 0;
  if (int32_t rc = libs.mxfFrameRate(mxf, &rate, &extra1, &extra2); rc < 0)
    Fail("failed to get frame rate", rc);
  frameRate = static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
  const arrimxf_picture_descriptor* picture = nullptr;
  if (int32_t rc = libs.mxfPictureDescriptor(mxf, &picture); rc < 0 || !picture)
    Fail("failed to get picture essence descriptor", rc);
  // Checked before the narrowing casts, which could otherwise give a negative size.
  if (picture->storedWidth > INT32_MAX || picture->storedHeight > INT32_MAX)
    Fail("invalid picture size", picture->storedWidth);
  width = static_cast<int32_t>(picture->storedWidth);
  height = static_cast<int32_t>(picture->storedHeight);
  aspect = static_cast<double>(picture->aspectRatio.numerator) /
           static_cast<double>(picture->aspectRatio.denominator);
  if (int32_t rc = libs.mxfCpSizes(mxf, &contentSizes); rc < 0) Fail("failed to get content sizes", rc);
  // Offsets are fetched once here and reused by every frame read; the frame count was bounded
  // above, which bounds this table as well.
  frameOffsets.assign(frames, 0);
  for (uint64_t i = 0; i < frames; ++i)
    if (int32_t rc = libs.mxfCpOffset(mxf, i, &frameOffsets[i]); rc < 0)
      Fail("failed to get offset for frame " + std::to_string(i), rc);
  descriptor = MakePictureTrackDescriptor(*picture, libs.mxfUtf16ToText);
  if (!descriptor || !descriptor->isValid())
    throw std::runtime_error("Arri8Clip: failed to convert MXF metadata");
  // Taken last, so a file that fails to open uses up no id.
  clipid = ++nextClipId;
}

// May run twice, since both handles are tested first. The library closes before the stream that
// its read callback uses.
void Arri8Clip::Release() {
  if (mxf) libs.mxfClose(mxf);
  mxf = nullptr;
  if (stream.is_open()) stream.close();
}

Arri8Clip::~Arri8Clip() {
  // Queued tasks hold a plain pointer to the clip, so none may be left when its members go. After
  // Close this returns at once.
  tasks.Wait();
  Release();
}

void Arri8Clip::GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) {
  // Counted before it is queued: a worker could otherwise finish the task before it was counted,
  // and a waiting Close would miss it.
  tasks.Begin();
  TaskQueue::Add(queue, new Arri8GetFrameTask(this, slot, frame, params));
}

// Its frames still refer to the clip: they are served before it goes.
void Arri8Clip::Close(int32_t slot) {
  tasks.Wait();
  // This deletes the clip, so nothing may follow it here.
  server->SendCloseReply(slot, this, "");
}

void Arri8GetFrameTask::Run(int) {
  Arri8Clip* c = clip;
  c->ServeFrame(slot, frame, params);
  // Must come last, after the reply: once the count drops, a waiting Close may delete the clip.
  c->TaskEnded();
}

// Frames run from 0 to frameCount - 1. Failures below are thrown and caught here, so that they
// reach the client as the text of a frame reply instead of escaping into the worker thread.
void Arri8Clip::ServeFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) {
  if (frame < 0 || frame >= frameCount) return server->SendFrameError(slot, clipid, "invalid frame number");
  try {
    ReadAndDecode(slot, frame, params);
  } catch (const std::exception& e) {
    server->SendFrameError(slot, clipid, e.what());
  }
}

void Arri8Clip::CheckWithinFile(uint64_t offset, uint64_t size, int32_t frame) const {
  // Lengths from the file are bounded by it: a frame cannot claim more.
  if (fileSize < 0 || offset > static_cast<uint64_t>(fileSize) ||
      size > static_cast<uint64_t>(fileSize) - offset)
    throw std::runtime_error("Arri8Clip: frame " + std::to_string(frame) +
                             " lies beyond the end of the file");
}

void Arri8Clip::ReadExactly(uint64_t offset, uint8_t* out, uint64_t size, int32_t frame) {
  CheckWithinFile(offset, size, frame);
  // An earlier read that hit the end leaves the stream in a failed state, in which a seek or read
  // does nothing. The position is shared with readCallback, so the caller holds mxfMutex.
  stream.clear();
  stream.seekg(static_cast<std::streamoff>(offset));
  stream.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
  if (static_cast<uint64_t>(stream.gcount()) != size)
    throw std::runtime_error("Arri8Clip: short read of frame " + std::to_string(frame));
}

// Metadata here is optional: a query that fails leaves its pairs out, or the start timecode at 0,
// and the frame is still decoded.
void Arri8Clip::AddClipPairs(int32_t frame, ImgMetadata* pairs) {
  const arrimxf_descriptive_list* sets = nullptr;
  libs.mxfDescriptive(mxf, &sets);
  for (uint32_t i = 0; sets && sets->sets && i < sets->count; ++i)
    if (sets->sets[i].json) AddDescriptivePairs(sets->sets[i].json, sets->sets[i].length, pairs);
  uint64_t start = 0;
  libs.mxfStartTimecode(mxf, &start);
  const arrimxf_timecode_descriptor* tc = nullptr;
  if (libs.mxfTimecodeDescriptor(mxf, &tc) < 0) tc = nullptr;
  AddTimecodePairs(start, tc, static_cast<uint32_t>(frame), pairs);
  uint32_t n = 0;
  // Zero records must be excluded because the first one is read below; the upper limit keeps the
  // buffer to about 3.5 MB.
  if (libs.mxfIdentificationCount(mxf, &n) >= 0 && n > 0 && n <= kMaxIdentifications) {
    std::vector<arrimxf_identification> records(n, arrimxf_identification{});
    if (libs.mxfIdentifications(mxf, records.data()) >= 0) AddShootDatePairs(&records[0], pairs);
  }
}

void Arri8Clip::ReadAndDecode(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) {
  // Locks are taken in this order, the clip's own and then the shared one, and both are held until
  // the decoder call returns.
  std::lock_guard<std::mutex> holdFrame(frameLock);
  std::lock_guard<std::recursive_mutex> holdMxf(mxfMutex);
  const uint64_t offset = frameOffsets.at(static_cast<size_t>(frame));
  uint32_t length = 0;
  if (int32_t rc = libs.mxfCpLength(mxf, static_cast<uint64_t>(frame), &length); rc < 0)
    Fail("failed to get CP length for frame " + std::to_string(frame), rc);
  std::vector<uint8_t> package(length, 0);
  ReadExactly(offset, package.data(), length, frame);
  arrimxf_media_buffer media{};
  // The library is lent the package bytes just read and fills in the picture's length and trim
  // offsets, which are used below.
  media.data = package.data();
  media.capacity = package.size();
  if (int32_t rc = libs.mxfCpData(mxf, static_cast<uint64_t>(frame), &media); rc < 0)
    Fail("failed to get CP data for frame " + std::to_string(frame), rc);
  ImgMetadata pairs;
  AddClipPairs(frame, &pairs);
  uint64_t metaOffset = 0, metaSize = 0;
  if (int32_t rc = libs.mxfCpMetadataOffset(mxf, static_cast<uint64_t>(frame), &metaOffset, &metaSize);
      rc < 0)
    Fail("arrimxf_get_cp_offset failed", rc);
  std::vector<uint8_t> block;
  // Tested before the resize, so a false size from the file is refused before it can cause a huge
  // allocation.
  CheckWithinFile(metaOffset, metaSize, frame);
  block.resize(metaSize);
  ReadExactly(metaOffset, block.data(), metaSize, frame);
  const arrimxf_block raw = {block.data(), block.size()};
  const arrimxf_dynamic_metadata* record = nullptr;
  if (int32_t rc = libs.mxfDynMetadata(mxf, &raw, &record); rc < 0 || !record)
    Fail("arrimxf_dyn_metadata failed", rc);
  AddFrameMetadataPairs(record->bytes, &pairs);
  if (essenceType != kArriMxfArriRaw)
    return server->SendFrameError(slot, clipid, "ProRes not supported on this platform");
  Arri8DecodeInput input;
  input.pictureTrack = descriptor;
  input.frameCaptureSet = MakeFrameCaptureSet(*record, &input.frameDuration);
  if (!input.frameCaptureSet || !input.frameCaptureSet->isValid())
    throw std::runtime_error("Arri8Clip: failed to convert MXF per-frame metadata");
  // The picture item must lie inside the package.
  const uint64_t start = uint64_t{contentSizes.videoElementOffset} + contentSizes.videoItemHeaderSize;
  // The length is compared with the trim first, so the subtraction cannot wrap. With a package of
  // 1000 bytes, a start of 100, a picture length of 950 and a trim of 60, 890 bytes are needed and
  // 900 remain, so the frame passes.
  const uint64_t trim = uint64_t{media.imageStartOffset} + media.imageEndOffset;
  if (media.pictureValueLength < trim || start > package.size() ||
      media.pictureValueLength - trim > package.size() - start)
    throw std::runtime_error("Arri8Clip: picture of frame " + std::to_string(frame) +
                             " lies outside its content package");
  // The package, input and pairs are locals that end with this function, so pointers to them hold
  // only until DecodeFrame returns.
  decoder->DecodeFrame(package.data() + start, media.pictureValueLength - trim, input, clipid, slot,
                       params, &pairs);
}

int64_t Arri8Clip::readCallback(arrimxf_media_buffer* buffer, uint64_t bufferOffset,
                                arrimxf_position position, uint64_t size, void* user) {
  Arri8Clip* clip = static_cast<Arri8Clip*>(user);
  int64_t at = position.offset;
  // From the end, the offset is zero or negative: -16 in a file of 1000 bytes reads at 984. Any
  // other origin is taken as counted from the start.
  if (position.origin == kArriMxfFromEnd) {
    if (at > 0)
      throw std::logic_error("readCallback: requested " + std::to_string(at) +
                             " bytes beyond end of file.");
    at += clip->fileSize;
  }
  clip->stream.clear();
  clip->stream.seekg(at);
  clip->stream.read(reinterpret_cast<char*>(buffer->data + bufferOffset),
                    static_cast<std::streamsize>(size));
  // A read that reaches the end reports the smaller count and does not throw.
  return static_cast<int64_t>(clip->stream.gcount());
}

int32_t Arri8Clip::sizeCallback(int64_t* size, void* user) {
  *size = static_cast<Arri8Clip*>(user)->fileSize;
  return 0;
}

}  // namespace arri
