#include "rawhost/arri/arri8clip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "rawhost/arri/arri8decoder_standin.h"

namespace arri {

std::recursive_mutex mxfMutex;
std::atomic<int32_t> nextClipId{0};

namespace {

[[noreturn]] void Fail(const std::string& reason, int64_t code) {
  throw std::runtime_error("Arri8Clip: " + reason + " (" + std::to_string(code) + ")");
}

}  // namespace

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
    Release();
    throw;
  }
}

void Arri8Clip::Open(const std::string& path) {
  arrimxf_callbacks callbacks{};
  callbacks.read = readCallback;
  callbacks.size = sizeCallback;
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
  width = static_cast<int32_t>(picture->storedWidth);
  height = static_cast<int32_t>(picture->storedHeight);
  aspect = static_cast<double>(picture->aspectRatio.numerator) /
           static_cast<double>(picture->aspectRatio.denominator);
  if (int32_t rc = libs.mxfCpSizes(mxf, &contentSizes); rc < 0) Fail("failed to get content sizes", rc);
  frameOffsets.assign(frames, 0);
  for (uint64_t i = 0; i < frames; ++i)
    if (int32_t rc = libs.mxfCpOffset(mxf, i, &frameOffsets[i]); rc < 0)
      Fail("failed to get offset for frame " + std::to_string(i), rc);
  clipid = ++nextClipId;
}

void Arri8Clip::Release() {
  if (mxf) libs.mxfClose(mxf);
  mxf = nullptr;
  if (stream.is_open()) stream.close();
}

Arri8Clip::~Arri8Clip() { Release(); }

void Arri8Clip::GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) {
  decoder->DecodeFrame(slot, clipid, frame, params);
}

void Arri8Clip::Close(int32_t slot) { server->SendCloseReply(slot, this, ""); }

int64_t Arri8Clip::readCallback(arrimxf_media_buffer* buffer, uint64_t bufferOffset,
                                arrimxf_position position, uint64_t size, void* user) {
  Arri8Clip* clip = static_cast<Arri8Clip*>(user);
  int64_t at = position.offset;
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
  return static_cast<int64_t>(clip->stream.gcount());
}

int32_t Arri8Clip::sizeCallback(int64_t* size, void* user) {
  *size = static_cast<Arri8Clip*>(user)->fileSize;
  return 0;
}

}  // namespace arri
