/*
 * Decodes one queued frame on a worker thread and answers it with either a frame reply or an
 * error. Run chooses the way; each way takes a pooled buffer, lets the SDK fill it and gathers the
 * metadata, with an empty string meaning success throughout. Ways that finish through a callback
 * wait on the buffer's event before they return, because the SDK works on memory that belongs to
 * the call. The buffer goes back to the pool after the reply, and the clip is told last that the
 * task has ended.
 */
#include "rawhost/red/redtask.h"

#include <cstdio>
#include <cstring>

#include "image/imgmeta.h"
#include "rawhost/red/redclip.h"
#include "rawhost/red/redformat.h"
#include "rawhost/red/redimp.h"
#include "rawhost/red/redmeta.h"
#include "rawhost/red/redmetal.h"

namespace {

constexpr const char* kDecodeFailed = "Couldn't decode RED frame data";

// Formats must use %lld for what they print; one with a single place ignores b. Text beyond 127
// characters is cut.
std::string Printed(const char* format, long long a, long long b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The track and HDR settings of a frame: an HDRx clip blends its tracks
// by a tenth of the exposure offset unless the blend takes one of them
// whole (1 the A track, -1 the X track).
struct Tracks {
  uint32_t track = 0;
  bool blended = false;
  r3d::HdrSettings hdr;
  // Points into this object, so the Tracks must live until the job is done; null means no
  // blending.
  const r3d::HdrSettings* Hdr() const { return blended ? &hdr : nullptr; }
};
// Comparing floats exactly works because RedBlend clamps to the ends: an offset of 10 or more
// gives 1 and track 0, -10 or less gives -1 and track 1, and 5 gives a blend of 0.5. A clip
// without HDRx stays on track 0 whatever the offset.
Tracks ChooseTracks(bool hdrx, double exposureStops) {
  Tracks t;
  t.hdr.blend = RedBlend(exposureStops);
  if (!hdrx || t.hdr.blend == 1) return t;
  if (t.hdr.blend == -1)
    t.track = 1;
  else
    t.blended = true;
  return t;
}

// The output metadata container of one task.
class FrameMeta {
 public:
  explicit FrameMeta(const r3d::Library* sdk) : sdk(sdk), meta(sdk->makeMetadata()) {}
  ~FrameMeta() {
    if (meta) sdk->destroyMetadata(meta);
  }
  // A copy would destroy the same container a second time.
  FrameMeta(const FrameMeta&) = delete;
  FrameMeta& operator=(const FrameMeta&) = delete;
  r3d::Metadata* Get() const { return meta; }

 private:
  // Kept here because the destructor runs at the end of Run, after TaskEnded, when the clip may no
  // longer be reached.
  const r3d::Library* sdk;
  r3d::Metadata* meta;
};

}  // namespace

// The order of the tests is the precedence. An HDRx clip goes to the CPU instead of OpenCL, as
// DecodeOpenCl decodes track 0 alone and passes no HDR settings.
RedWay AdvRedFrameTask::Way() const {
  const AdvRedImp* d = clip->decoder;
  if (d->RocketCount() >= 1) return RedWay::Rocket;
  if (d->metal) return RedWay::Metal;
  if (!d->gpuDecoder || clip->hdrx) return RedWay::Cpu;
  return RedWay::OpenCl;
}

void AdvRedFrameTask::Run(int) {
  // Held by Run, not by the decode methods, so the container outlasts the job that fills it.
  FrameMeta meta(clip->decoder->sdk);
  RedFrameBuffer* buffer = nullptr;
  ImgMetadata list;
  Picture picture;
  std::string error;
  switch (Way()) {
    case RedWay::Rocket:
      error = DecodeRocket(&buffer, meta.Get(), &list, &picture);
      break;
    case RedWay::Metal:
      error = DecodeMetal(&buffer, meta.Get(), &list, &picture);
      break;
    case RedWay::Cpu:
      error = DecodeCpu(&buffer, meta.Get(), &list, &picture);
      break;
    case RedWay::OpenCl:
      error = DecodeOpenCl(&buffer, meta.Get(), &list, &picture);
      break;
  }
  AdvNetServer* server = clip->server;
  if (error.empty())
    server->SendFrameReply(slot, clip->clipid, clip->width, clip->height,
                           static_cast<int16_t>(params.depthCode), picture.pixels,
                           static_cast<int32_t>(picture.rowBytes), picture.code, nullptr, 0, &list,
                           "");
  else
    server->SendFrameError(slot, clip->clipid, error.c_str());
  // The reply's pixels lie in this buffer, so it must not be reused earlier. After an error it is
  // returned as well, since a way can fail with the buffer already taken.
  if (buffer) clip->ReturnBuffer(buffer);
  list.Clear();
  // Closing a clip waits for this call, so the task must not touch the clip after it.
  clip->TaskEnded();
}

std::string AdvRedFrameTask::TakeBuffer(int64_t size, int32_t alignment, bool needEvent,
                                        RedFrameBuffer** buffer) {
  // The size arrives in 64 bits so that one too large for GetBuffer's int32_t is refused, not cut.
  // *buffer then keeps the null it had in Run, which makes the error.
  if (size > 0 && size <= INT32_MAX)
    *buffer = clip->GetBuffer(static_cast<int32_t>(size), alignment, needEvent);
  return *buffer ? "" : "Couldn't create buffer";
}

std::string AdvRedFrameTask::Metadata(const r3d::Metadata* meta, ImgMetadata* list) {
  const char* error = AdvRedAddFrameMetadata(clip, frame, meta, list);
  return error ? error : "";
}

std::string AdvRedFrameTask::DecodeRocket(RedFrameBuffer** buffer, r3d::Metadata* meta,
                                          ImgMetadata* list, Picture* picture) {
  const r3d::Library* sdk = clip->decoder->sdk;
  r3d::RocketDecoder* card = clip->decoder->NextRocket();
  const RedFormat format = RedRocketFormat();
  const int64_t packed = int64_t{clip->width} * format.bytesPerPixel;
  size_t rowBytes = static_cast<size_t>(RedRowBytes(clip->width, format.bytesPerPixel));
  // rowBytes goes in as the aligned row and may come back changed by the card. At width 2050 a
  // packed row has 12300 bytes and 12304 go in.
  sdk->rocketRowBytes(card, &rowBytes, format.pixelType, clip->hdrx != 0);
  // The card's rows must hold a row of pixels, and its frame a buffer.
  if (rowBytes < static_cast<size_t>(packed) || rowBytes > INT32_MAX)
    return Printed("Unusable RED Rocket row bytes %lld", static_cast<long long>(rowBytes));
  // Sized with the row the card settled on, so this has to follow the query above.
  const std::string noBuffer =
      TakeBuffer(RedBufferSize(clip->height, static_cast<int64_t>(rowBytes)), 512, true, buffer);
  if (!noBuffer.empty()) return noBuffer;
  const Tracks tracks = ChooseTracks(clip->hdrx != 0, params.exposureStops);
  r3d::AsyncDecodeJob job;
  job.clip = clip->r3dClip;
  job.track = tracks.track;
  job.frame = static_cast<uint32_t>(frame);
  job.callback = RedJobDone<r3d::AsyncDecodeJob>;
  // The event comes with the pooled buffer, which is this task's alone until Run returns it, so no
  // other task waits on it meanwhile.
  job.privateData = (*buffer)->event;
  job.pixelType = format.pixelType;
  job.buffer = (*buffer)->data;
  job.rowBytes = rowBytes;
  job.bufferSize = static_cast<size_t>((*buffer)->size);
  job.hdr = tracks.Hdr();
  job.meta = meta;
  r3d::AsyncDecodeJob* jobs[1] = {&job};
  if (sdk->submitRocket(card, jobs, 1) != r3d::kOk) return "Couldn't submit RED frame decode";
  // job and tracks are locals that the card still uses after the submit, so the method cannot
  // return before the wait is over.
  if (RedWaitForJob(&job, (*buffer)->event) != r3d::kOk) return kDecodeFailed;
  *picture = {(*buffer)->data, static_cast<int64_t>(rowBytes), format.replyCode};
  // The container is read only now, when the decode that fills it has finished.
  return Metadata(meta, list);
}

// The SDK call here decodes before it returns and gives the result itself, so no event is asked
// for and nothing is waited on.
std::string AdvRedFrameTask::DecodeCpu(RedFrameBuffer** buffer, r3d::Metadata* meta,
                                       ImgMetadata* list, Picture* picture) {
  RedFormat format;
  if (!RedTableFormat(params.depthCode, &format)) return "Unusable RED CPU format";
  const int64_t rowBytes = RedRowBytes(clip->width, format.bytesPerPixel);
  const std::string noBuffer =
      TakeBuffer(RedBufferSize(clip->height, rowBytes), 512, false, buffer);
  if (!noBuffer.empty()) return noBuffer;
  // HDRx works as on the Rocket way: either one whole track or a blend of both.
  const Tracks tracks = ChooseTracks(clip->hdrx != 0, params.exposureStops);
  r3d::VideoDecodeJob job;
  job.pixelType = format.pixelType;
  job.buffer = (*buffer)->data;
  job.rowBytes = static_cast<size_t>(rowBytes);
  job.bufferSize = static_cast<size_t>((*buffer)->size);
  job.hdr = tracks.Hdr();
  job.meta = meta;
  if (clip->decoder->sdk->decodeVideoFrame(clip->r3dClip, tracks.track,
                                           static_cast<uint32_t>(frame), &job) != r3d::kOk)
    return kDecodeFailed;
  *picture = {(*buffer)->data, rowBytes, format.replyCode};
  return Metadata(meta, list);
}

std::string AdvRedFrameTask::DecodeOpenCl(RedFrameBuffer** buffer, r3d::Metadata* meta,
                                          ImgMetadata* list, Picture* picture) {
  const r3d::Library* sdk = clip->decoder->sdk;
  RedFormat format;
  if (!RedTableFormat(params.depthCode, &format)) return "Unusable RED GPU format";
  const int64_t rowBytes = RedRowBytes(clip->width, format.bytesPerPixel);
  // The exact size is asked for here: 1082 rows of 5760 bytes stay 6232320, where the CPU way
  // takes 6232576.
  const std::string noBuffer =
      TakeBuffer(RedBufferSize(clip->height, rowBytes, true), 1024, true, buffer);
  if (!noBuffer.empty()) return noBuffer;
  r3d::GpuDecodeJob* job = sdk->makeGpuJob(clip->decoder->gpuDecoder);
  if (!job) return "Couldn't submit RED GPU decode job";
  // The job keeps a pointer to this local, which holds because the wait below comes before the
  // method returns.
  r3d::ImageSettings settings;
  sdk->defaultImageSettings(clip->r3dClip, &settings);
  job->clip = clip->r3dClip;
  job->track = 0;
  job->frame = static_cast<uint32_t>(frame);
  job->callback = RedJobDone<r3d::GpuDecodeJob>;
  job->privateData = (*buffer)->event;
  job->pixelType = format.pixelType;
  job->buffer = (*buffer)->data;
  job->rowBytes = static_cast<size_t>(rowBytes);
  job->bufferSize = static_cast<size_t>((*buffer)->size);
  job->settings = &settings;
  job->meta = meta;
  std::string error;
  // No branch returns early, so the job is released on each path, and after the wait if it was
  // submitted.
  if (sdk->submitGpuJob(clip->decoder->gpuDecoder, job) != r3d::kOk)
    error = "Couldn't submit RED GPU decode job";
  else if (RedWaitForJob(job, (*buffer)->event) != r3d::kOk)
    error = kDecodeFailed;
  else
    *picture = {(*buffer)->data, rowBytes, format.replyCode};
  sdk->releaseGpuJob(job);
  // picture may be set although the metadata then fails; Run uses it only when the error is empty.
  return error.empty() ? Metadata(meta, list) : error;
}

// Works in two stages: the decompressor writes the raw frame to the buffer's scratch memory, then
// ProcessOnMetal turns that into pixels in its data.
std::string AdvRedFrameTask::DecodeMetal(RedFrameBuffer** buffer, r3d::Metadata* meta,
                                         ImgMetadata* list, Picture* picture) {
  const r3d::Library* sdk = clip->decoder->sdk;
  r3d::Decompressor* decompressor = clip->decoder->metal->decompressor;
  const RedFormat format = RedMetalFormat(params.depthCode);
  const int64_t rowBytes = RedRowBytes(clip->width, format.bytesPerPixel);
  const std::string noBuffer = TakeBuffer(RedBufferSize(clip->height, rowBytes), 512, true, buffer);
  if (!noBuffer.empty()) return noBuffer;
  RedFrameBuffer* b = *buffer;
  r3d::DecompressJob job;
  job.clip = clip->r3dClip;
  job.frame = static_cast<uint32_t>(frame);
  // The raw size is asked for each frame, with only the clip and the frame number set in the job
  // so far.
  const size_t rawSize = sdk->rawFrameSize(decompressor, &job);
  // The scratch memory stays with the pooled buffer, so a frame of the same raw size reuses it and
  // another size replaces it. Pointer and size change together; without memory the size is 0.
  if (!b->scratch || static_cast<size_t>(b->scratchSize) != rawSize) {
    AlignedFree(b->scratch);
    b->scratch = rawSize > 0 && rawSize <= INT32_MAX ? AlignedAlloc(rawSize, 512) : nullptr;
    b->scratchSize = b->scratch ? static_cast<int32_t>(rawSize) : 0;
  }
  job.output = b->scratch;
  job.outputSize = static_cast<size_t>(b->scratchSize);
  job.callback = RedJobDone<r3d::DecompressJob>;
  job.privateData = b->event;
  job.meta = meta;
  if (const r3d::Status s = sdk->decompress(decompressor, &job); s != r3d::kOk)
    return Printed("Failed to start decompression %lld", s);
  const r3d::Status status = RedWaitForJob(&job, b->event);
  // Gathered before the status is looked at, but a failed callback is reported ahead of a metadata
  // error.
  const std::string metaError = Metadata(meta, list);
  if (status != r3d::kOk) return Printed("Callback status %lld", status);
  if (!metaError.empty()) return metaError;
  const std::string error = ProcessOnMetal(b, format.pixelType);
  if (!error.empty()) return error;
  *picture = {b->data, rowBytes, format.replyCode};
  return "";
}

std::string AdvRedFrameTask::ProcessOnMetal(RedFrameBuffer* b, uint32_t pixelType) {
  const r3d::Library* sdk = clip->decoder->sdk;
  const RedMetalSetup& m = *clip->decoder->metal;
  mtl::AutoreleasePool pool;
  r3d::ProcessJob* job = sdk->makeProcessJob(m.processor, r3d::kDecodeFullPremium, pixelType);
  if (!job) return "Failed to move raw frame to card";
  r3d::ImageSettings settings;
  sdk->defaultImageSettings(clip->r3dClip, &settings);
  job->settings = &settings;
  job->raw = b->scratch;
  job->rawSize = static_cast<size_t>(b->scratchSize);
  mtl::Buffer* input = m.device->NewBufferWithBytes(b->scratch, job->rawSize, mtl::kStorageShared);
  mtl::Buffer* result = nullptr;
  std::string error;
  if (!input) {
    error = "Failed to move raw frame to card";
  } else {
    job->input = input;
    // The result has to match the pooled buffer to the byte, since this many bytes are copied into
    // b->data below. For 1920 x 1080 at 6 bytes a pixel that is 12441600, already a multiple of
    // 512.
    const size_t size = sdk->processResultSize(job);
    if (size != static_cast<size_t>(b->size)) {
      error = Printed("bad ResultFrameSize %lld %lld", static_cast<long long>(size), b->size);
    } else if (!(result = m.device->NewBufferWithLength(size, mtl::kStorageManaged))) {
      error = "Failed to allocate result frame on card";
    } else {
      job->result = result;
      job->resultSize = size;
      if (const r3d::Status s = sdk->processOnQueue(m.processor, job, m.queue); s != r3d::kOk) {
        error = Printed("Failed to process frame %lld", s);
      } else {
        // A managed buffer has separate copies for the card and the host. The blit brings the
        // host's copy up to date, and Contents must not be read before the wait has ended.
        mtl::Commands* commands = m.queue->CommandBuffer();
        mtl::BlitEncoder* blit = commands->BlitCommandEncoder();
        blit->SynchronizeResource(result);
        blit->EndEncoding();
        commands->Commit();
        commands->WaitUntilCompleted();
        std::memcpy(b->data, result->Contents(), size);
        // The encoder is held by the command buffer, so it gets no release of its own.
        commands->Release();
      }
    }
  }
  // Every path with a job ends here, so the buffers and the job are let go after a failure too;
  // result is null when it was never made.
  if (result) result->Release();
  if (input) input->Release();
  sdk->releaseProcessJob(job);
  return error;
}
