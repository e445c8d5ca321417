/*
 * Carries a frame request from its finished read to the reply. ReadComplete sets the output
 * format, gathers the metadata and submits a decode job; ProcessComplete checks the decoded image,
 * gets its pixels into CPU memory and sends them. One AdvBmdJobData travels through both steps as
 * the jobs' user data, and one job at a time is responsible for it. A request ends in EndRequest,
 * directly or through Fail, which frees the data and tells the clip.
 */
#include "rawhost/braw/bmdcallback.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "rawhost/braw/bmdclip.h"
#include "rawhost/braw/bmdformat.h"
#include "rawhost/braw/bmdimp.h"
#include "rawhost/braw/bmdmeta.h"

namespace {

// Null when the job gives no data; both callers then just release the job, as there is no slot to
// answer.
AdvBmdJobData* JobData(IBlackmagicRawJob* job) {
  void* data = nullptr;
  if (job->GetUserData(&data) != kBmdOk) return nullptr;
  return static_cast<AdvBmdJobData*>(data);
}

// The request's end: its data freed and its job released, then the clip
// may go.
void EndRequest(AdvBmdJobData* data, IBlackmagicRawJob* job) {
  // Taken out first, because data is gone by the time the clip is told.
  AdvBmdClip* clip = data->clip;
  data->meta.Clear();
  delete data;
  job->Release();
  // Must stay last: the clip may go once its job has ended, so nothing after this may use it.
  clip->JobEnded();
}

// Answers the slot with an error and ends the request. Data and job are both gone afterwards, so
// callers return at once.
void Fail(AdvBmdJobData* data, IBlackmagicRawJob* job, const char* text) {
  AdvBmdClip* clip = data->clip;
  clip->server->SendFrameError(data->slot, clip->clipid, text);
  EndRequest(data, job);
}

// The clip's values go in first, then the frame's own, then the timecode. A missing iterator or
// timecode is no failure; the frame goes on without it.
void CollectMetadata(AdvBmdJobData* data, IBlackmagicRawFrame* frame) {
  const ImgMetadata& clipMeta = data->clip->clipMeta;
  for (int i = 0; i < clipMeta.Count(); ++i) data->meta.Set(clipMeta.Key(i), clipMeta.Value(i));
  IBlackmagicRawMetadataIterator* it = nullptr;
  if (frame->GetMetadataIterator(&it) == kBmdOk && it) {
    AdvBmdMetadataToList(it, data->clip->decoder->variant, &data->meta);
    it->Release();
  }
  BmdString timecode = nullptr;
  char roman[kBmdRomanBytes];
  if (frame->GetTimecode(&timecode) == kBmdOk && BmdToRoman(timecode, roman) && roman[0])
    data->meta.Set("timecode", roman);
  // Works from the list alone, so it runs after everything else has been put in.
  AdvBmdDeriveKeys(&data->meta);
}

bool IsGpuResource(BmdFourCC type) {
  return type == kBmdResourceMetal || type == kBmdResourceCuda || type == kBmdResourceOpenCL;
}

}  // namespace

BmdResult AdvBmdCallback::QueryInterface(const uint8_t*, void** out) {
  if (out) *out = nullptr;
  return kBmdNotImplemented;
}

void AdvBmdCallback::ReadComplete(IBlackmagicRawJob* job, BmdResult result,
                                  IBlackmagicRawFrame* frame) {
  AdvBmdJobData* data = JobData(job);
  if (!data) {  // never one of ours
    job->Release();
    return;
  }
  if (result != kBmdOk || !frame) return Fail(data, job, "Couldn't fetch frame's data");
  // The format follows from the pipeline and the depth asked for, and is set on the frame before
  // its decode job is created. ProcessComplete still goes by the format the image reports.
  const BmdFourCC format = AdvBmdRequestFormat(data->clip->decoder->Pipeline(), data->depth);
  if (frame->SetResourceFormat(format) != kBmdOk)
    return Fail(data, job, "resourceFormat is invalid");
  // Done here because ProcessComplete gets only the image, not the frame.
  CollectMetadata(data, frame);
  IBlackmagicRawJob* decode = nullptr;
  if (frame->CreateJobDecodeAndProcessFrame(nullptr, nullptr, &decode) != kBmdOk || !decode)
    return Fail(data, job, "Couldn't create the decode job");
  // After a successful Submit the data belongs to the decode job, whose completion may already be
  // running on another thread, so only the read job is touched from then on. If either call fails,
  // the data is still ours and Fail ends the request with the read job.
  if (decode->SetUserData(data) != kBmdOk || decode->Submit() != kBmdOk) {
    decode->Release();
    return Fail(data, job, "Couldn't submit decode job!");
  }
  job->Release();  // the request goes on with the decode job
}

void AdvBmdCallback::ProcessComplete(IBlackmagicRawJob* job, BmdResult result,
                                     IBlackmagicRawProcessedImage* image) {
  AdvBmdJobData* data = JobData(job);
  if (!data) {
    job->Release();
    return;
  }
  AdvBmdClip* clip = data->clip;
  if (result != kBmdOk || !image) return Fail(data, job, "Couldn't decode the frame!");
  uint32_t width = 0, height = 0, size = 0;
  void* resource = nullptr;
  BmdFourCC type = 0, format = 0;
  // The reply below states the clip's width and height, so an image of another size must not get
  // past this point.
  if (image->GetWidth(&width) != kBmdOk || image->GetHeight(&height) != kBmdOk ||
      image->GetResource(&resource) != kBmdOk || image->GetResourceType(&type) != kBmdOk ||
      image->GetResourceFormat(&format) != kBmdOk || image->GetResourceSizeBytes(&size) != kBmdOk ||
      !resource || width != static_cast<uint32_t>(clip->width) ||
      height != static_cast<uint32_t>(clip->height))
    return Fail(data, job, "Can't verify width/height/format/etc of the image.");
  BmdLayout layout{};
  if (!AdvBmdFormatLayout(format, data->depth, width, &layout))
    return Fail(data, job, ("Unsupported image format " + BmdCodeBytes(format)).c_str());
  // The reply carries the stride as int32_t, so a larger one is refused here rather than cut. The
  // buffer's size is checked before the pixels are copied or sent.
  if (!AdvBmdSizeFits(layout.rowBytes, width, height, size) || layout.rowBytes > INT32_MAX) {
    char text[160];
    std::snprintf(text, sizeof text, "Wrong data size: stride %lld hei %u gives %lld vs buffer %u\n",
                  static_cast<long long>(layout.rowBytes), height,
                  static_cast<long long>(layout.rowBytes * height), size);
    return Fail(data, job, text);
  }
  void* pixels = nullptr;
  void* temporary = nullptr;
  // A CPU resource is sent straight from the image without a copy; temporary stays null, so no
  // buffer is returned later.
  if (type == kBmdResourceCpu) {
    pixels = resource;
  } else if (IsGpuResource(type)) {
    temporary = clip->TakeBuffer(size);
    if (!temporary) return Fail(data, job, "Couldn't create temporary output buffer");
    AdvBmdImp* d = clip->decoder;
    if (d->resourceManager->CopyResource(d->pipelineContext, d->pipelineQueue, resource, type,
                                         temporary, kBmdResourceCpu, size, false) != kBmdOk) {
      // Returned before Fail, since the clip may be gone once Fail has ended the request.
      clip->ReturnBuffer(temporary, size);
      return Fail(data, job, "Couldn't copy to output resource");
    }
    pixels = temporary;
  } else {
    // Pixels nobody can read would otherwise answer as a frame without an image.
    return Fail(data, job, ("Unsupported resource type " + BmdCodeBytes(type)).c_str());
  }
  clip->server->SendFrameReply(data->slot, clip->clipid, clip->width, clip->height,
                               static_cast<int16_t>(data->depth), pixels,
                               static_cast<int32_t>(layout.rowBytes), layout.source, nullptr, 0,
                               &data->meta, "");
  // The buffer holds the pixels being sent, so it goes back only after the reply call, and before
  // EndRequest, while the clip is still sure to exist.
  if (temporary) clip->ReturnBuffer(temporary, size);
  EndRequest(data, job);
}

AdvBmdCallback& AdvBmdCallbackObject() {
  // Built on the first call, which C++ makes safe between threads; later calls give the same
  // object.
  static AdvBmdCallback callback;
  return callback;
}
