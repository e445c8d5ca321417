/*
 * Brings the RED SDK up from the configuration text, opens clips through it and takes it all down
 * at the end. Configure has to succeed before OpenClip can: the task queue pointer doubles as the
 * mark of a configured decoder. A card, Metal or OpenCL set-up that fails leaves its count below
 * one or its pointer null, which is how the frame tasks see that the way is absent. A clip is
 * checked against the size, frame and metadata limits before the client is told that it is open.
 */
#include "rawhost/red/redimp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/folders.h"
#include "core/taskqueue.h"
#include "rawhost/red/redclip.h"
#include "rawhost/red/redformat.h"
#include "rawhost/red/redmetal.h"

namespace {

constexpr const char* kNotConfigured = "not configured";

// The client takes frames of at most this many pixels a side.
constexpr uint32_t kMaxClipSide = 65536;

// Whether every frame buffer of a clip of this size fits the buffer's
// 32-bit size at 6 bytes a pixel (the largest any way uses).
bool ClipSizeUsable(uint32_t width, uint32_t height) {
  // The side limit comes first and keeps the product below small for 64 bits. 65536 x 65536 passes
  // here but needs about 25.8 billion bytes, so the next line refuses it.
  if (width == 0 || height == 0 || width > kMaxClipSide || height > kMaxClipSide) return false;
  return RedBufferSize(height, RedRowBytes(width, 6)) <= INT32_MAX;
}

}  // namespace

AdvRedImp::AdvRedImp(AdvNetServer* server, std::string libraryFolder)
    : AdvNetImpBase(server), libraryFolder(std::move(libraryFolder)) {
  InitializeCriticalSection(&rocketLock);
}

AdvRedImp::~AdvRedImp() {
  // The workers have to be through first, since running tasks still use the decoders and the SDK
  // destroyed below.
  FinishWork();
  // sdk is set only after a successful initialisation, so while it is null none of these objects
  // was made.
  if (sdk) {
    if (gpuDecoder) sdk->destroyDecoder(gpuDecoder);
    TakeDownMetal(metal, sdk);
    for (int i = 0; i < rocketDecoders.Count(); ++i) sdk->destroyRocket(rocketDecoders[i]);
    if (rocketOptions) sdk->destroyRocketOptions(rocketOptions);
  }
  gpuDecoder = nullptr;
  metal = nullptr;
  r3d::FinalizeSdk();
  DeleteCriticalSection(&rocketLock);
  rocketDecoders.Release();
}

// A second call finds a null pointer and does nothing, so the destructor may follow an earlier
// call. From then on OpenClip refuses clips as not configured.
void AdvRedImp::FinishWork() {
  if (!taskQueue) return;
  TaskQueue::Shutdown(taskQueue);
  delete taskQueue;
  taskQueue = nullptr;
}

const char* AdvRedImp::NoClipText() {
  return taskQueue ? AdvNetImpBase::NoClipText() : kNotConfigured;
}

bool AdvRedImp::Configure(Str& text) {
  if (taskQueue) {
    text.Set("Already configured");
    return false;
  }
  ScanRedConfig(text.Text(), &config);
  // The same Str brings the configuration in and carries the error out, so it is scanned first and
  // then emptied; on success it goes back empty.
  text.Empty();
  uint32_t components = r3d::kComponentsCpu;
  if (config.gpuTypes & kRedGpuMetal) {
    // Metal excludes the RED Rocket and OpenCL ways.
    config.gpuTypes = kRedGpuMetal;
    components = r3d::kComponentsMetal;
  }
  r3d::InitializeSdk(libraryFolder.c_str(), components);
  std::string why;
  const r3d::Status status = r3d::InitializeSdk(libraryFolder.c_str(), components, &why);
  if (status != r3d::kOk) {
    text.Printf("Couldn't initialize, error %d, dir <%s>, mode %d", status, libraryFolder.c_str(),
                static_cast<int>(components));
    if (!why.empty()) {
      text.Append(": ");
      text.Append(why.c_str());
    }
    return false;
  }
  sdk = r3d::Sdk();
  taskQueue = new TaskQueue;
  TaskQueue::Init(taskQueue, 0, config.workers);
  if (config.gpuTypes & kRedGpuRocket) SetUpRockets();
  // When Metal cannot be set up, its bit is still the only one in gpuTypes, so SetUpOpenCl adds no
  // device and frames are decoded on the CPU.
  if ((config.gpuTypes & kRedGpuMetal) && SetUpMetal()) return true;
  SetUpOpenCl();
  return true;
}

// A card that does not open is dropped: with three cards and one failing, rocketCount becomes 2.
// With no card at all it keeps its -1.
void AdvRedImp::SetUpRockets() {
  const uint32_t cards = sdk->rocketCount();
  if (cards == 0) return;
  rocketOptions = sdk->makeRocketOptions();
  for (uint32_t i = 0; i < cards; ++i) {
    r3d::RocketDecoder* card = sdk->makeRocket();
    if (!card) continue;
    if (sdk->openRocket(card, 0, rocketOptions) == r3d::kOk)
      rocketDecoders.Append(card);
    else
      sdk->destroyRocket(card);
  }
  rocketCount = rocketDecoders.Count();
}

// Workers call this at the same time, so the lock guards rocketNext; three cards are given out as
// 0, 1, 2, 0. The list must not be empty, which holds because tasks come here only when
// RocketCount() is at least 1.
r3d::RocketDecoder* AdvRedImp::NextRocket() {
  EnterCriticalSection(&rocketLock);
  r3d::RocketDecoder* card = rocketDecoders[rocketNext];
  rocketNext = rocketNext + 1 < rocketDecoders.Count() ? rocketNext + 1 : 0;
  LeaveCriticalSection(&rocketLock);
  return card;
}

// Also takes a half-built set-up, hence the test of each member. The processor goes before the
// queue it was opened on, and the queue before its device. A decompressor found here must be an
// opened one, as it is closed first.
void AdvRedImp::TakeDownMetal(RedMetalSetup* setup, const r3d::Library* sdk) {
  if (!setup) return;
  if (setup->processor) sdk->destroyMetalProcessor(setup->processor);
  if (setup->decompressor) {
    sdk->closeDecompressor(setup->decompressor);
    sdk->destroyDecompressor(setup->decompressor);
  }
  if (setup->queue) setup->queue->Release();
  if (setup->device) setup->device->Release();
  delete setup;
}

bool AdvRedImp::SetUpMetal() {
  mtl::AutoreleasePool pool;
  RedMetalSetup* setup = new RedMetalSetup;
  setup->device = mtl::CreateSystemDefaultDevice();
  // Each step runs only if the one before it succeeded, and stores its object in setup at once, so
  // TakeDownMetal can undo a chain that stops half-way.
  bool usable = setup->device && setup->device->SupportsFeatureSet(mtl::kRequiredFeatureSet) &&
                (setup->queue = setup->device->NewCommandQueue()) &&
                (setup->processor = sdk->makeMetalProcessor()) &&
                sdk->openMetalProcessor(setup->processor, setup->queue) == r3d::kOk;
  // A decompressor that cannot open would fail every frame: Metal is then
  // not usable either.
  if (usable) {
    setup->decompressor = sdk->makeDecompressor();
    usable = setup->decompressor &&
             sdk->openDecompressor(setup->decompressor, sdk->decompressorDefault(), 0) == r3d::kOk;
    // Destroyed here and cleared, because TakeDownMetal would close a decompressor that never
    // opened.
    if (!usable && setup->decompressor) {
      sdk->destroyDecompressor(setup->decompressor);
      setup->decompressor = nullptr;
    }
  }
  if (!usable) {
    TakeDownMetal(setup, sdk);
    return false;
  }
  // Published only when complete, as tasks use the members of a non-null metal without testing
  // them.
  metal = setup;
  return true;
}

void AdvRedImp::SetUpOpenCl() {
  // Goes on only for a bit other than CPU and Rocket: 1 and 17 return here, 3 does not.
  if (!(config.gpuTypes & ~(kRedGpuCpu | kRedGpuRocket))) return;
  r3d::DecoderOptions* options = sdk->makeOptions();
  if (!options) return;
  sdk->setImageCount(options, config.imageCount);
  sdk->setThreadCount(options, config.threadCount);
  sdk->setConcurrentFrames(options, config.concurrentFrames);
  sdk->setHostPoolMB(options, config.hostPoolMB);
  sdk->setGpuPoolMB(options, config.gpuPoolMB);
  sdk->setScratchFolder(options, config.cacheFolder.c_str());
  if (config.gpuTypes & kRedGpuOpenCl) {
    r3d::OpenClDevice devices[64];
    size_t count = 0;
    int added = 0;
    if (sdk->listOpenClDevices(devices, 64, &count) == r3d::kOk) {
      // Keeps the loop inside the array when more devices are reported than it holds.
      if (count > 64) count = 64;
      // config.device counts from one, so 2 adds devices[1] alone. A negative number or one past
      // the list adds nothing, and then no decoder is made.
      for (size_t i = 0; i < count; ++i)
        if (config.device == 0 || static_cast<size_t>(config.device) == i + 1) {
          sdk->addOpenClDevice(options, &devices[i]);
          ++added;
        }
    }
    if (added) {
      r3d::GpuDecoder* made = nullptr;
      if (sdk->makeDecoder(options, &made) == r3d::kOk && made) {
        gpuDecoder = made;
      } else if (made) {
        sdk->destroyDecoder(made);
      }
    }
  }
  sdk->releaseOptions(options);
}

// The clip's numbers and metadata; the reason it cannot be served, or null.
const char* AdvRedImp::ReadClip(AdvRedClip* clip, char (&text)[128]) {
  // A reason returned from here lies in the caller's array and lasts only as long as that does.
  r3d::Clip* c = clip->r3dClip;
  clip->frameRate = sdk->frameRate(c);
  const uint32_t frames = sdk->frameCount(c);
  const uint32_t width = sdk->width(c), height = sdk->height(c);
  if (!ClipSizeUsable(width, height)) {
    std::snprintf(text, sizeof text, "Unusable RED clip size %u x %u", width, height);
    return text;
  }
  if (frames > INT32_MAX) {
    std::snprintf(text, sizeof text, "Unusable RED frame count %u", frames);
    return text;
  }
  clip->frameCount = static_cast<int32_t>(frames);
  clip->width = static_cast<int32_t>(width);
  clip->height = static_cast<int32_t>(height);
  // Without the key this stays 0 and takes the fallback below, where 1920 x 1080 gives about 1.78.
  // The height cannot be zero there, as ClipSizeUsable has refused that.
  double aspect = 0;
  if (sdk->clipMetaExists(c, "clip_aspect_ratio"))
    aspect = sdk->clipMetaFloat(c, "clip_aspect_ratio");
  // A ratio that is no picture's (also NaN) gives square pixels.
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = static_cast<double>(width) / height;
  clip->aspect = aspect;
  const uint32_t entries = sdk->clipMetaCount(c);
  if (entries > kMaxClipMeta) {
    std::snprintf(text, sizeof text, "Too much RED clip metadata: %u entries", entries);
    return text;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const char* key = sdk->clipMetaKey(c, i);
    const char* value = sdk->clipMetaText(c, i);
    // An entry without a key has no name to be stored under and is skipped; one without a value is
    // kept as an empty text.
    if (!key) continue;
    if (!value) value = "";
    // The limit applies to the SDK's own key, so a stored key may be four characters longer with
    // its prefix.
    if (std::strlen(key) > kMaxMetaText || std::strlen(value) > kMaxMetaText) {
      std::snprintf(text, sizeof text, "RED clip metadata entry %u is too long", i);
      return text;
    }
    clip->clipMeta.Set(("red_" + std::string(key)).c_str(), value);
  }
  clip->hdrx = sdk->videoTracks(c) == 2 && sdk->clipMetaInt(c, "hdr_mode") == 2 ? 1 : 0;
  return nullptr;
}

void AdvRedImp::OpenClip(int32_t slot, const char* path) {
  if (!taskQueue) return server->SendOpenReply(slot, nullptr, kNotConfigured);
  AdvRedClip* clip = new AdvRedClip(this);
  // The reasons passed in are literals or the local array, so they outlive the clip deleted here.
  auto fail = [&](const char* text) {
    delete clip;
    server->SendOpenReply(slot, nullptr, text);
  };
  r3d::Status status = r3d::kOk;
  clip->r3dClip = sdk->openClip(path, &status);
  if (status != r3d::kOk || !clip->r3dClip) {
    if (clip->r3dClip) sdk->closeClip(clip->r3dClip);
    // The clip owns this pointer; left in place, it would be closed again when fail deletes the
    // clip.
    clip->r3dClip = nullptr;
    return fail("Couldn't open clip");
  }
  char text[128];
  if (const char* why = ReadClip(clip, text)) return fail(why);
  // Raised before use from a start of 1, so the first clip gets 2; a refused clip uses up no id.
  clip->clipid = ++lastClipId;
  server->SendOpenReply(slot, clip, "");
}

void AdvRedImp::ReadStill(int32_t slot, const char*, const AdvNetDecodeParams&) {
  server->SendFrameError(slot, INVALID_CLIP_ID, "Reading still images not supported");
}

AdvNetImpBase* MakeAdvRedImp(AdvNetServer* server) {
  Str folder;
  folder.MakePath(nullptr, AppBundlePath, "Contents/MacOS/", nullptr);
  return new AdvRedImp(server, folder.Text());
}
