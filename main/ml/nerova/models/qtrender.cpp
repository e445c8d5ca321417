// One host call of mask propagation: the inputs read and checked, the run
// of frames chosen from the pass's cached state, then a replay of cached
// masks or a propagation, and the current frame's outputs written.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ml/nerova/mllog.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"
#include "ml/nerova/models/qtcontext.h"

namespace ML {

namespace {

// The far edges are exclusive, as the row loop in addMask shows, so equal edges count as covered:
// an image of 0,0 to 1920,1080 covers a rect of the same numbers, but not one whose x1 is 1921.
bool covers(const Image::Rect& image, const Image::Rect& r) {
  return image.x0 <= r.x0 && image.y0 <= r.y0 && image.x1 >= r.x1 && image.y1 >= r.y1;
}

// 64-bit FNV-1a.
class MaskHash {
 public:
  // The running value carries over from one call to the next, so the result depends on the order
  // of the calls as well as on their bytes. A call with n of 0 leaves it unchanged.
  void add(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
  }
  // Hashes the raw bytes of v, so T must be a plain value: a pointer would add its address and a
  // padded struct its padding, and equal inputs could then give different keys.
  template <class T>
  void addValue(T v) {
    add(&v, sizeof v);
  }
  // Presence, the rect and format, and the pixels inside r row by row.
  void addMask(const Ptr<Image>& mask, const Image::Rect& r) {
    // The presence byte keeps object positions apart: a keyframe with masks {none, A} hashes
    // differently from one with {A, none}.
    addValue<uint8_t>(mask ? 1 : 0);
    if (!mask) return;
    addValue(r);
    addValue(mask->getDataType());
    addValue(mask->getChannelFormat());
    addValue(mask->getMemoryLayout());
    const uint8_t* data = static_cast<const uint8_t*>(mask->getData());
    if (!data || mask->getMemoryLayout() != Image::HWC) return;
    // The data pointer stands at the mask's own corner, not at r's. With own.x0 = 100, r.x0 = 120
    // and 4 bytes per pixel, each row starts 80 bytes in.
    const Image::Rect own = mask->getRect();
    const int64_t pixel = int64_t(Util::dataTypeSizeMap.at(DataType(mask->getDataType()))) *
                          Util::getNumChannels(mask->getChannelFormat());
    // Going row by row leaves out row padding and pixels outside r, so neither can change the key.
    // The caller must have checked that the mask covers r, since nothing here bounds the reads.
    for (int y = r.y0; y < r.y1; ++y)
      add(data + int64_t(y - own.y0) * mask->getRowBytes() + (r.x0 - own.x0) * pixel,
          static_cast<size_t>((r.x1 - r.x0) * pixel));
  }
  std::string hex() const {
    // Sixteen digits and the terminator; the zero padding keeps the text at one width for all
    // values.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
  }

 private:
  uint64_t value = 0xcbf29ce484222325ull;
};

// The keyframes as the host gives them, fetched and checked.
struct Keyframes {
  std::vector<int> frames;
  std::vector<Ptr<Image>> images;
  std::vector<std::vector<Ptr<Image>>> masks;
  std::vector<Image::Rect> rects;
  std::vector<int32_t> objectCounts;
  std::string hash;
};

// Images, masks and rects stay parallel to frames, one element per keyframe, and each masks
// element holds n entries with null where the host gave none. A frame number listed twice is
// fetched and counted twice.
Keyframes fetchKeyframes(Plugin::Host& host, MLCallContext* ctx, const std::vector<int>& frames,
                         int n) {
  Keyframes k;
  k.frames = frames;
  k.objectCounts.assign(static_cast<size_t>(n), 0);
  MaskHash hash;
  for (int kf : frames) {
    const Image::Rect r = Util::getResultOrThrow(host.getRenderRect(ctx), __FILE__, __LINE__);
    k.rects.push_back(r);
    Ptr<Image> image =
        Util::getResultOrThrow(host.getInputImage(ctx, kf, r, {0, -1}), __FILE__, __LINE__);
    if (!image) QT::fail(978, "rgb frame required for mask keyframe");
    if (!covers(image->getRect(), r))
      QT::fail(979, "rgb frame for mask keyframe must cover mask size!");
    k.images.push_back(image);
    std::vector<Ptr<Image>> masks;
    bool any = false;
    for (int m = 0; m < n; ++m) {
      Ptr<Image> mask =
          Util::getResultOrThrow(host.getInputImage(ctx, kf, r, {2, m}), __FILE__, __LINE__);
      if (mask) {
        // Counts the keyframes that have a mask for object m, not all keyframes. With three
        // keyframes and a mask for object 1 in two of them, its count is 2, and that count later
        // sizes its block in the state buffer.
        ++k.objectCounts[static_cast<size_t>(m)];
        if (!covers(mask->getRect(), r))
          QT::fail(989, "keyframe mask must cover mask size (from output!)");
        any = true;
      }
      // Must follow the covers check above, because the hash reads every row of r from the mask.
      // Null masks are hashed too.
      hash.addMask(mask, r);
      masks.push_back(mask);
    }
    k.masks.push_back(std::move(masks));
    // Only a warning: the keyframe stays in the lists with all its masks null, so the lists keep
    // the same length.
    if (!any)
      g_log("No masks returned for keyframe at frame " + std::to_string(kf), Logger::Warning);
  }
  k.hash = hash.hex();
  return k;
}

}  // namespace

// The result has n entries, with null for a mask the host does not supply, so that index m still
// means object m when writeOutputs picks its plane.
std::vector<Ptr<Image>> QT_Context::getOutputMasks(Plugin::Host& host, MLCallContext* ctx,
                                                   int frame, int n, Image::Rect rect) {
  std::vector<Ptr<Image>> out;
  for (int m = 0; m < n; ++m) {
    Ptr<Image> mask =
        Util::getResultOrThrow(host.getOutputImage(ctx, frame, {2, m}), __FILE__, __LINE__);
    if (mask && mask->getChannelFormat() != Image::R)
      QT::fail(1540, "Mask output must have channel format R!");
    if (mask && !covers(mask->getRect(), rect))
      QT::fail(1541, "Mask output must cover output rect");
    out.push_back(mask);
  }
  return out;
}

// Control runs in a fixed order: parameters, keyframes and their hash, cache lookups, choice of
// the run, then the images of the whole run. Only after that is the state buffer created or
// changed, so a missing input fails before the cached state is touched. The mutex is held for the
// whole call, so two renders on this context cannot advance the same state together.
void QT_Context::render(Plugin::Host& host, MLCallContext* ctx, bool prepareOnly,
                        const ModelInfo& info, Plugin::Target) {
  std::lock_guard<std::mutex> renderLock(renderMutex);
  const QT_ModelInfo modelInfo = getQtModelInfo(info);
  modelInfo.validateExecShape(execH, execW);

  const int cur = host.getCurrentFrame(ctx);
  const bool antiAlias = host.getParamInt(ctx, 303, 0) != 0;
  const int start = host.getParamInt(ctx, 304, 0);
  const int k = host.getParamInt(ctx, 301, 0);
  // The default is 0, so a host that leaves the parameter out ends here too.
  if (k < 1) QT::fail(876, "num keyframes must be positive! host returned: " + std::to_string(k));
  std::vector<int> keyframeNumbers;
  for (int i = 0; i < k; ++i) keyframeNumbers.push_back(host.getParamInt(ctx, 302, i));
  const int n = host.getParamInt(ctx, 300, 0);
  if (n < 1) QT::fail(886, "num objects must be positive! host returned: " + std::to_string(n));
  if (n > modelInfo.objsMax)
    QT::fail(888, "too many obects! max is " + std::to_string(modelInfo.objsMax) +
                      " , host returned " + std::to_string(n));

  // The keyframes come first: their masks are part of every key, so an
  // edited mask, or a changed count of masks, never meets results or a
  // state buffer made from the old ones.
  Keyframes keyframes = fetchKeyframes(host, ctx, keyframeNumbers, n);
  std::string keyPrefix = "h" + std::to_string(execH) + "_w" + std::to_string(execW) +
                          "_model:" + modelInfo.modelId + "_nobjs:" + std::to_string(n) +
                          "_nkeys:" + std::to_string(k) + "_startFrame:" + std::to_string(start);
  for (int kf : keyframeNumbers) keyPrefix += "_k:" + std::to_string(kf);
  keyPrefix += "_m:" + keyframes.hash;
  // Only the state key carries the direction, since a pass forward and a pass backward each need
  // their own memory and counter. With start 10, a count of 5 means frame 15 is next going
  // forward, but frame 5 going backward. Mask keys have no direction.
  const std::string stateKey = "qtState_" + keyPrefix + (cur >= start ? "_fwd" : "_bwd");
  auto masksKey = [&keyPrefix](int f) {
    return makeString("qtMasks_frame:" + std::to_string(f) + "_" + keyPrefix);
  };

  // A hit leaves from at cur, so the run is that one frame, and previous stays null, so nothing is
  // copied or rebuilt below.
  const Ptr<Buffer> cachedMasks =
      Util::getResultOrThrow(host.findCachedBuffer(ctx, masksKey(cur)), __FILE__, __LINE__);
  std::unique_ptr<QT_RenderState> previous;
  int from = cur;
  bool buildMemory = false;
  const int dir = cur >= start ? 1 : -1;
  if (!cachedMasks) {
    const Ptr<Buffer> found = Util::getResultOrThrow(
        host.findCachedBuffer(ctx, makeString(stateKey)), __FILE__, __LINE__);
    int count = 0;
    bool initialised = false;
    if (found) {
      // Holds the buffer found now, so its contents can still be copied if the cache has dropped
      // the entry by the time the state is fetched again.
      previous = std::make_unique<QT_RenderState>(found);
      count = *previous->frameCounter;
      initialised = *previous->memoryInitialised != 0;
    }
    // The counter is taken as the number of frames already propagated from start. With start 10
    // and a count of 5 going forward, 15 is next: a request for 17 runs 15, 16 and 17, while one
    // for 12 restarts at 10. With no state found the count is 0 and the run begins at start.
    const int expectedNextFrame = start + dir * count;
    const bool restart = dir > 0 ? cur < expectedNextFrame : cur > expectedNextFrame;
    if (restart) {
      from = start;
      buildMemory = true;
      if (!prepareOnly)
        g_log("Host attempted to render a frame (" + std::to_string(cur) +
                  ") that is past the expected next frame (" + std::to_string(expectedNextFrame) +
                  "). The previously cached result was likely purged from memory. Render must "
                  "restart from "
                  "beginning of sequence!",
              Logger::Warning);
    } else {
      from = expectedNextFrame;
      // A state can exist without its memory being built, for instance one created by a call that
      // only replayed cached masks.
      buildMemory = !initialised;
    }
  }
  std::vector<int> run;
  // Ends because from never lies beyond cur in the direction of dir: a restart begins at start,
  // and otherwise the expected frame is at or before cur.
  for (int f = from;; f += dir) {
    run.push_back(f);
    if (f == cur) break;
  }

  std::vector<Image::Rect> rects;
  std::vector<Ptr<Image>> images;
  std::vector<Ptr<Image>> outMasks;
  Ptr<Image> colourOut;
  // Frames between from and cur need their colour image as well, since each is propagated in turn;
  // output images are requested for cur alone.
  for (int f : run) {
    const Image::Rect r = Util::getResultOrThrow(host.getRenderRect(ctx), __FILE__, __LINE__);
    Ptr<Image> image =
        Util::getResultOrThrow(host.getInputImage(ctx, f, r, {0, -1}), __FILE__, __LINE__);
    if (!image) QT::fail(951, "Must provide input color image for frame " + std::to_string(f));
    if (!covers(image->getRect(), r))
      QT::fail(952,
               "Input image rect must cover full output image rect for frame " + std::to_string(f));
    if (f == cur) {
      outMasks = getOutputMasks(host, ctx, cur, n, r);
      colourOut =
          Util::getResultOrThrow(host.getOutputImage(ctx, cur, {1, -1}), __FILE__, __LINE__);
      if (colourOut && !covers(colourOut->getRect(), r))
        QT::fail(959, "Output colorized rect must cover full output ROI");
    }
    rects.push_back(r);
    images.push_back(image);
  }
  // By now every input of the run has been requested. Returning here leaves the state buffer
  // neither created nor changed.
  if (prepareOnly) return;

  QT_RenderConfig config;
  config.execH = execH;
  config.execW = execW;
  config.nObjs = n;
  config.tMax = modelInfo.tMax;
  config.pMax = modelInfo.pMax;
  config.memoryInterval = memoryInterval;
  config.antiAliasMasks = antiAlias ? 1 : 0;
  config.startFrame = start;
  config.isForward = cur >= start ? 1 : 0;
  config.dataType = dataType;
  // Points at locals of this call; initialize reads them through its void pointer, so both must
  // outlive the two uses below.
  QT_StateInitData init{&config, keyframes.objectCounts.data()};
  const int64_t size = QT_RenderState::bufferSize(config, keyframes.objectCounts.data());

  // Looks the state up again before getCachedBuffer, which would create a missing entry and so
  // hide that it had gone.
  const bool purged =
      previous &&
      !Util::getResultOrThrow(host.findCachedBuffer(ctx, makeString(stateKey)), __FILE__, __LINE__);
  const Ptr<Buffer> stateBuffer = Util::getResultOrThrow(
      host.getCachedBuffer(ctx, &init, makeString(stateKey), static_cast<uint64_t>(size),
                           QT_RenderState::initialize),
      __FILE__, __LINE__);
  // The size must match exactly, because the places of all regions follow from the configuration
  // and the keyframe counts.
  if (!stateBuffer || stateBuffer->size() != static_cast<uint64_t>(size))
    QT::fail(__LINE__, "render state in the cache holds " +
                           std::to_string(stateBuffer ? stateBuffer->size() : 0) +
                           " bytes where this pass needs " + std::to_string(size));
  if (purged) {
    g_log(
        "State appears to have been purged from compute cache mid-render. Copying previous state "
        "buffer to "
        "current, freshly-initialized state buffer",
        Logger::Warning);
    // Brings back the memory and the frame counter, without which the run would continue from a
    // blank state in the middle of the sequence.
    std::memcpy(stateBuffer->get(), previous->buffer->get(),
                static_cast<size_t>(
                    std::min<uint64_t>(static_cast<uint64_t>(size), previous->buffer->size())));
  }
  // Comes after the copy, so that a restart also wipes whatever was restored. On a buffer just
  // created it repeats the same initialisation.
  if (buildMemory)
    Util::throwIfError(QT_RenderState::initialize(ctx, &init, stateBuffer), __FILE__, __LINE__);
  QT_RenderState state(stateBuffer);

  std::lock_guard<std::mutex> contextLock(modelContext->mutex);
  // Expects masksBuf_host to hold the masks of the current frame, one plane of block bytes per
  // object, so object m starts at m * block. Skipped outputs do not shift the others.
  auto writeOutputs = [&](ModelsAndTmpState& got, const Ptr<Image>& image, const Image::Rect& r) {
    QT_TmpHostState& hostTmp = *got.hostTmp;
    const int32_t d = state.config->dataType;
    const long block = hostTmp.maskSize_host_singleObject();
    for (size_t m = 0; m < outMasks.size(); ++m) {
      if (!outMasks[m]) continue;
      hostTmp.t_objMask_host->set(hostTmp.masksBuf_host.data() + static_cast<int64_t>(m) * block);
      modelCommon->tensorToImage(QT::planarImage(hostTmp.outW, hostTmp.outH, Image::R, d),
                                 hostTmp.t_objMask_host,
                                 ImageImp::makeNewImageView(outMasks[m], r));
    }
    if (!colourOut) return;
    modelCommon->imageToTensor(ImageImp::makeNewImageView(image, r),
                               QT::planarImage(hostTmp.outW, hostTmp.outH, Image::RGB, d),
                               hostTmp.get_t_inRgb_host());
    // The colouriser takes the whole buffer from its start, so it sees all objects even when the
    // host asked for only some of their masks.
    hostTmp.get_t_masks_host()->set(hostTmp.masksBuf_host.data());
    qtModel(got.modelSet, "mask_colorizer")
        .run({hostTmp.get_t_inRgb_host(), hostTmp.get_t_masks_host()},
             {hostTmp.get_t_outRgb_host()});
    modelCommon->tensorToImage(QT::planarImage(hostTmp.outW, hostTmp.outH, Image::RGB, d),
                               hostTmp.get_t_outRgb_host(),
                               ImageImp::makeNewImageView(colourOut, r));
  };

  // Replays the stored masks without runInference, so no propagation step is made for this frame.
  if (cachedMasks) {
    if (rects.size() != 1) QT::fail(1030, "only expected a single output for no render required?");
    const int h = rects[0].y1 - rects[0].y0, w = rects[0].x1 - rects[0].x0;
    ModelsAndTmpState got = getModelsAndTmpState(host, ctx, state, modelInfo, h, w);
    decompressMasks(state, got.tmp, got.hostTmp, got.modelSet, cachedMasks, h, w);
    writeOutputs(got, images[0], rects[0]);
    return;
  }
  // Needs the blank state made by initialize above; entries from an earlier run would otherwise
  // remain beside the new keyframes.
  if (buildMemory)
    initializeMemory(host, ctx, state, modelInfo, keyframes.frames, keyframes.images,
                     keyframes.masks, keyframes.rects);
  const size_t frames = run.size();
  for (size_t i = 0; i < frames; ++i) {
    // Checked between frames, so a cancelled run keeps the masks it has already put in the cache.
    if (host.isCancelled(ctx)) throw CancellationException();
    host.setProgress(ctx, static_cast<float>(i) / static_cast<float>(frames));
    const int h = rects[i].y1 - rects[i].y0, w = rects[i].x1 - rects[i].x0;
    // Fetched anew for each frame because the output height and width come from that frame's own
    // rect.
    ModelsAndTmpState got = getModelsAndTmpState(host, ctx, state, modelInfo, h, w);
    runInference(state, got.tmp, got.hostTmp, got.modelSet, run[i], images[i], rects[i]);
    // The returned byte count becomes the size of the cache entry, which
    // copyCompressedMasksToCache fills from the same host state. It must therefore be stored
    // before the next frame compresses over it.
    const long bytes = compressMasks(state, got.tmp, got.hostTmp, got.modelSet, h, w);
    Util::getResultOrThrow(
        host.getCachedBuffer(ctx, got.hostTmp.get(), masksKey(run[i]), static_cast<uint64_t>(bytes),
                             copyCompressedMasksToCache),
        __FILE__, __LINE__);
    // The last frame of the run is cur, the only one whose output images were fetched.
    if (i + 1 == frames) writeOutputs(got, images[i], rects[i]);
  }
  host.setProgress(ctx, 1.0f);
}

}  // namespace ML
