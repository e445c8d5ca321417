// The operations the model plug-in calls on its host during a request.
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/mloutputs.h"
#include "ml/nerovahost.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/shots/shotimages.h"

namespace {

// One for both hosts: a model of either kind is being loaded.
std::atomic<bool> modelLoadingInProgress{false};

// The kind numbers mean different things per request: 2 asks getInputImage for a keyframe mask but
// asks getOutputImage for an indexed output, so these constants are not interchangeable.
constexpr int kKeyframeMask = 2;
constexpr int kPerFrameOutput = 0, kColorizedOutput = 1, kIndexedOutput = 2;
constexpr int kPositivePoints = 900, kNegativePoints = 901, kRectangles = 902;
constexpr int kSegmentationTarget = 7;

// Over the buffer (or without pixels when there is none), on the rectangle.
ML::Ptr<ML::Image> Wrap(ImgBuffer* buffer, bool hold, const ML::Image::Rect& rect) {
  auto image = buffer ? ML::make<MLImageImpWrapped>(buffer, hold) : ML::make<MLImageImpWrapped>(rect);
  // Set in both cases, because the constructor that takes a buffer is not told the rectangle.
  image->rect = rect;
  return image;
}

// Output buffers are made unless the request says the host makes none.
ImgBuffer* MakeOutput(MLCallContext* c, bool mono) {
  // Null is a normal answer, not an error: the callers leave the slot empty and hand out an image
  // that has the rectangle but no pixels.
  if (c->noAllocation) return nullptr;
  return mono ? NewMono24(c->outputWidth, c->outputHeight, nullptr, 1)
              : NewGeneric24(c->outputWidth, c->outputHeight, nullptr, 1);
}

// Pixels from normalised coordinates, -1 .. 1 across the output.
float PixelOf(double n, int size) { return static_cast<float>((1 + n) * 0.5 * size - 0.5); }

}  // namespace

int32_t NerovaHost::callMode(MLCallContext* c) { return c->callMode; }
int32_t NerovaHost::target(MLCallContext* c) { return c->target; }

ML::Logger* NerovaHost::getLogger(MLCallContext*) {
  // Allocated once and not deleted, so a pointer the plug-in keeps stays valid even while static
  // objects are being destroyed at exit.
  static LoggerImp* logger = new LoggerImp;  // lives to the end of the process
  return logger;
}

void NerovaHost::setModelLoading(MLCallContext* c, int32_t state) {
  if (state == 1) {
    // The flag goes up when a load begins, not when it ends. modelLoadStarted records that this
    // call caused it, so that a later failure of the same call can take the flag back.
    if (c->modelLoadedFlag) *c->modelLoadedFlag = true;
    c->modelLoadStarted = true;
    modelLoadingInProgress = true;
    if (c->modelLoadingCallback) c->modelLoadingCallback(true);
  } else if (state == 0) {
    // The exchange lets one end report through per started load: a state 0 without a preceding 1,
    // or a second 0 in a row, stops here and the callback is not run. As the flag is shared by
    // both hosts, the end is reported through whichever context delivers it.
    if (!modelLoadingInProgress.exchange(false)) return;
    if (c->modelLoadingCallback) c->modelLoadingCallback(false);
  }
}

int32_t NerovaHost::getCurrentFrame(MLCallContext* c) { return c->frame; }
int32_t NerovaHost::reserved5(MLCallContext*) { return -1; }

ML::Result<ML::Image::Rect> NerovaHost::getRenderRect(MLCallContext* c) {
  ML::Result<ML::Image::Rect> r;
  // This rectangle comes from the output description, whereas the image requests below use
  // renderRect. Without a description the result keeps its default value and no failure is
  // reported.
  if (c->outputDescription) r.value = c->outputDescription->rect;
  return r;
}

ML::Result<ML::Ptr<ML::Image>> NerovaHost::getInputImage(MLCallContext* c, int32_t frame, ML::Image::Rect,
                                                         ML::Plugin::ImageSelector which) {
  ML::Result<ML::Ptr<ML::Image>> r;
  // Masks are looked up before the call mode and the scene are examined, so they are served even
  // without a scene. A frame with no mask gives an empty result rather than a failure.
  if (which.kind == kKeyframeMask) {
    auto it = c->keyframeMasks.find(frame);
    if (it != c->keyframeMasks.end() && it->second) r.value = ML::make<MLImageImpWrapped>(it->second, true);
    return r;
  }
  // While preparing (mode 3) the plug-in gets just the rectangle. No frame is read, and neither
  // scene nor shot has to exist.
  if (c->callMode == 3) {
    r.value = ML::make<MLImageImpWrapped>(c->renderRect);
    return r;
  }
  QilI* s = c->scene;
  if (!s) return ML::failure<ML::Ptr<ML::Image>>("No scene for the request");
  // The object may have gone while the plug-in worked.
  if (c->objectId && FindRowByRuid(s, c->objectId, A_OBJ, ObjF::UniqueId) < 0)
    return ML::failure<ML::Ptr<ML::Image>>("The object of the request was deleted");
  // The index is checked against the current shot count at each request, since a shot may have
  // been deleted after the context was filled in.
  ShotImages* images = c->shotIndex >= 0 && c->shotIndex < s->GetSafeCount(A_SHOT) ? s->GetShotImages(c->shotIndex)
                                                                                    : nullptr;
  if (!images) return ML::failure<ML::Ptr<ML::Image>>("The shot of the request is not in the scene");
  // The frame fetcher has no frames before the shot's first.
  if (frame < 0) return ML::failure<ML::Ptr<ML::Image>>("The frame is before the shot");
  ImgBuffer* img = images->GetFrame(frame, 0);
  if (!img) return ML::failure<ML::Ptr<ML::Image>>("The frame could not be read");
  ImgLayout layout{};
  void* pixels = nullptr;
  // Only 8-bit colour frames with an accessible layout are wrapped in place; 16-bit, mono and
  // other frames go through the copying image.
  if (img->GetLayout(&layout, &pixels, nullptr) && !img->Is16Bit() && !img->IsMono()) {
    r.value = ML::make<MLImageImpWrapped>(img, true);
    img->Release();  // the image holds its own reference now
  } else {
    r.value = ML::make<MLImageImpCopied>(img);  // takes the reference over
  }
  return r;
}

ML::Result<ML::Ptr<ML::Image>> NerovaHost::getOutputImage(MLCallContext* c, int32_t frame,
                                                          ML::Plugin::ImageSelector which) {
  ML::Result<ML::Ptr<ML::Image>> r;
  MLOutputStore* store = c->outputStore;
  // With nowhere to keep outputs, any selector is answered by the rectangle alone.
  if (!store) {
    r.value = ML::make<MLImageImpWrapped>(c->renderRect);
    return r;
  }
  switch (which.kind) {
    case kPerFrameOutput: {
      MLOutputSlot& slot = store->perFrame[frame];
      // A buffer already in the slot is reused, so asking twice for a frame yields the same
      // pixels. The assignment inside the condition makes one only for an empty slot, and owned
      // marks it as made here.
      if (!slot.buffer && (slot.buffer = MakeOutput(c, c->monoOutputs))) {
        slot.buffer->AddRef();
        slot.owned = true;
      }
      r.value = Wrap(slot.buffer, true, c->renderRect);
      return r;
    }
    case kColorizedOutput:
      // An empty result without a failure tells the plug-in that no colorized image is wanted.
      if (!c->wantColorized) return r;
      if (!store->colorized) {
        store->colorized = NewGeneric24(c->outputWidth, c->outputHeight, nullptr, 1);
        store->colorized->AddRef();
      }
      r.value = Wrap(store->colorized, false, c->renderRect);
      return r;
    case kIndexedOutput: {
      // Index -1 is allowed and stands for the first output; anything lower is refused before it
      // can be turned into a huge unsigned index.
      if (which.index < -1) throw std::length_error("output index below -1");
      // A preset buffer takes the place of the indexed outputs whatever the index, and the store
      // is left untouched.
      if (c->presetOutput) {
        r.value = Wrap(c->presetOutput, true, c->renderRect);
        return r;
      }
      const size_t i = which.index < 0 ? 0 : static_cast<size_t>(which.index);
      // The list grows to reach the index: asking for output 2 of an empty list makes three slots,
      // of which only the last gets a buffer now.
      if (store->indexed.size() < i + 1) store->indexed.resize(i + 1);
      MLOutputSlot& slot = store->indexed[i];
      if (!slot.buffer && (slot.buffer = MakeOutput(c, true))) {
        slot.buffer->AddRef();
        slot.owned = true;
      }
      r.value = Wrap(slot.buffer, true, c->renderRect);
      return r;
    }
    default:
      r.value = ML::make<MLImageImpWrapped>(c->renderRect);
      return r;
  }
}

ML::Result<ML::Ptr<ML::Buffer>> NerovaHost::getInputBuffer(MLCallContext* c, int32_t frame, int32_t kind) {
  ML::Result<ML::Ptr<ML::Buffer>> r;
  // Prompts apply to object segmentation alone. For another target, a frame without prompts or an
  // empty prompt group, the result is an empty pointer and not a zero-length buffer.
  if (target(c) != kSegmentationTarget) return r;
  auto it = c->prompts.find(frame);
  if (it == c->prompts.end()) return r;
  const MLPromptSet& p = it->second;
  const int w = c->outputWidth, h = c->outputHeight;
  if (kind == kPositivePoints || kind == kNegativePoints) {
    const auto& points = kind == kPositivePoints ? p.positive : p.negative;
    if (points.empty()) return r;
    // Eight bytes per point, x then y as floats, in the order of the map's names. PixelOf puts
    // pixel centres on whole numbers: across 1920 pixels, -1 becomes -0.5, 0 becomes 959.5 and 1
    // becomes 1919.5.
    auto buffer = ML::make<QilBufferImp>(points.size() * 8);
    float* out = static_cast<float*>(buffer->get());
    for (const auto& [name, uv] : points) {
      *out++ = PixelOf(uv[0], w);
      *out++ = PixelOf(uv[1], h);
    }
    r.value = buffer;
  } else if (kind == kRectangles && !p.rects.empty()) {
    // Sixteen bytes per rectangle: x0, y0, x1, y1 as floats.
    auto buffer = ML::make<QilBufferImp>(p.rects.size() * 16);
    float* out = static_cast<float*>(buffer->get());
    for (const auto& [name, q] : p.rects) {
      *out++ = PixelOf(q[0], w);
      *out++ = PixelOf(q[1], h);
      *out++ = PixelOf(q[2], w);
      *out++ = PixelOf(q[3], h);
    }
    r.value = buffer;
  }
  return r;
}

ML::Result<ML::Ptr<ML::Buffer>> NerovaHost::allocateBuffer(MLCallContext*, int32_t, uint64_t bytes) {
  ML::Result<ML::Ptr<ML::Buffer>> r;
  r.value = ML::make<QilBufferImp>(bytes);
  return r;
}

ML::StringPtr NerovaHost::getBackendName(MLCallContext*) {
  const char* name = std::getenv("WQL_ML_BACKEND");
  return ML::makeString(name ? name : "");
}

int32_t NerovaHost::getDeviceId(MLCallContext*) {
  const char* id = std::getenv("WQL_ML_DEVICE_ID");
  if (!id) id = "-1";
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long v = std::strtol(id, &end, 10);
  // An unset variable gives -1, but one that is set without a leading number throws. The INT32
  // comparison matters where long is wider than 32 bits.
  if (end == id || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    throw std::invalid_argument(std::string("WQL_ML_DEVICE_ID is not a number: ") + id);
  return static_cast<int32_t>(v);
}

bool NerovaHost::isCancelled(MLCallContext*) { return false; }

void NerovaHost::setProgress(MLCallContext* c, float progress) {
  // The plug-in reports a fraction and the callback gets a percentage: 0.25 arrives as 25.
  if (c->progressCallback) c->progressCallback(progress * 100);
}

float NerovaHost::getParamFloat(MLCallContext* c, int32_t id) { return id == 4 ? c->floatParam4 : -1.0f; }

int32_t NerovaHost::getParamInt(MLCallContext* c, int32_t id, int32_t index) {
  switch (id) {
    case 3: return c->modelIndex;
    case 300: return c->param300;
    case 301: return static_cast<int32_t>(c->keyframeMasks.size());
    case 302: {
      // Parameter 301 gives the number of keyframes and 302 the frame at a position, in ascending
      // order. With masks at frames 10 and 40, 301 gives 2 and 302 with index 1 gives 40; index 2
      // gives -1.
      if (index < 0 || index >= static_cast<int32_t>(c->keyframeMasks.size())) return -1;
      auto it = c->keyframeMasks.begin();
      std::advance(it, index);
      return it->first;
    }
    case 303: return c->param303;
    case 304: return c->baseFrame;
    default: return -1;
  }
}

ML::StringPtr NerovaHost::getParamString(MLCallContext*, int32_t id) {
  if (id == 1) return ML::makeString(modelsFolder);
  if (id == 2) return ML::makeString(cacheFolder);
  return nullptr;
}

void NerovaHost::registerPluginFunctions(MLCallContext* c, ML::Plugin::Functions f) {
  const int n = f.getPluginParamInt ? f.getPluginParamInt(c->target, 100, -1) : 0;
  for (int i = 0; i < n; ++i) {
    MLModelEntry e;
    e.displayName = ML::text(f.getPluginParamString(c->target, 101, i));
    e.identifier = ML::text(f.getPluginParamString(c->target, 102, i));
    e.description = ML::text(f.getPluginParamString(c->target, 103, i));
    // Taken after the three strings are fetched, so the plug-in's functions run without the lock
    // held.
    std::lock_guard<std::mutex> hold(modelLock);
    models.push_back(std::move(e));
  }
  // The order of the tests matters: both entries are checked for null before they are called. The
  // warning is logged when the CPU backend is the sole one offered.
  if (f.getNumBackends && f.getBackendName && f.getNumBackends() == 1 &&
      ML::text(f.getBackendName(0)) == "ort_cpu" && TheErrorLog)
    ErrorLog::LogStamped(TheErrorLog, "Mask ML fell back to CPU processing, which is very slow!!");
}
