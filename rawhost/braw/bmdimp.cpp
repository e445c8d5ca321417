/*
 * Sets up the Blackmagic RAW codec and opens clips with it. MakeAdvBmdImp loads the library and
 * makes the decoder even when that fails; Configure then picks one pipeline and its device, and
 * OpenClip reads a clip's properties and fetches the shared resource manager on first use. A null
 * factory marks an unavailable decoder, and both Configure and OpenClip test for it. Clips pass
 * the device's context and queue with their buffer calls, so configuration has to come before
 * opening.
 */
#include "rawhost/braw/bmdimp.h"

#include <cstdio>
#include <string>

#include "core/base/folders.h"
#include "rawhost/braw/bmdcallback.h"
#include "rawhost/braw/bmdclip.h"
#include "rawhost/braw/bmdformat.h"
#include "rawhost/braw/bmdlibs.h"

namespace {

constexpr const char* kConfigureFailed = "Couldn't configure gpu/cpu";

template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The picture's width / height: the clip's own ratio "a:b" unless it is
// ignored or unusable, else square pixels.
double PictureAspect(const ImgMetadata& meta, bool ignore, uint32_t width, uint32_t height) {
  const char* text = meta.Find("aspect_ratio");
  double aspect = 0;
  if (!ignore && text && *text) {
    // With b preset to 1, "2" alone reads as 2. "16:9" gives 1.778; "16:0" or a text without a
    // number leaves 0 and falls back to width / height.
    double a = 0, b = 1;
    std::sscanf(text, "%lg:%lg", &a, &b);
    if (b != 0) aspect = a / b;
  }
  // Also refuses NaN.
  if (!(aspect > 0)) aspect = static_cast<double>(width) / height;
  return aspect;
}

}  // namespace

AdvBmdImp::AdvBmdImp(AdvNetServer* server, IBlackmagicRawFactory* factory, IBlackmagicRaw* codec,
                     const BmdVariantFns& variant)
    : AdvNetImpBase(server), variant(variant), factory(factory), codec(codec) {
  InitializeCriticalSection(&resourceLock);
  // After this a factory implies a codec, so the other methods test only the factory.
  if (!codec) ReleaseAndClear(this->factory);  // a factory without a codec serves nothing
}

AdvBmdImp::~AdvBmdImp() {
  // Jobs still running may use the device's context and the resource manager, so they finish
  // before anything is released.
  if (codec) codec->FlushJobs();
  ReleaseAndClear(codec);
  ReleaseAndClear(device);
  ReleaseAndClear(resourceManager);
  ReleaseAndClear(factory);
  DeleteCriticalSection(&resourceLock);
}

bool AdvBmdImp::FailConfigure(Str& text) {
  // Every later Configure or OpenClip now fails at its factory test.
  ReleaseAndClear(factory);
  text.Set(kConfigureFailed);
  if (!unavailable.empty()) {
    text.Append(": ");
    text.Append(unavailable.c_str());
    // Said once: the decoder is unavailable from now on.
    unavailable.clear();
  }
  return false;
}

bool AdvBmdImp::Configure(Str& text) {
  // sscanf needs a plain int, and starting from the present value keeps it when the field does not
  // parse. "3,0,1" allows OpenCL, then CPU, has its buffer count raised to 1 and ignores the
  // aspect.
  int32_t bits = static_cast<int32_t>(pipeline);
  std::sscanf(text.Text(), "%d,%d,%d", &bits, &gpuBufferCount, &ignoreAspect);
  pipeline = static_cast<uint32_t>(bits);
  // No tokens would stall every GPU frame; more than the semaphore holds
  // could not be counted.
  if (gpuBufferCount < 1) gpuBufferCount = 1;
  if (gpuBufferCount > kMaxGpuBuffers) gpuBufferCount = kMaxGpuBuffers;
  if (!factory) return FailConfigure(text);
  IBlackmagicRawConfiguration* config = nullptr;
  if (codec->QueryInterface(kIID_BlackmagicRawConfiguration.bytes,
                            reinterpret_cast<void**>(&config)) != kBmdOk ||
      !config)
    return FailConfigure(text);
  static constexpr struct {
    uint32_t bit;
    BmdFourCC code;
  } kOrder[] = {{kBmdPipeMetal, kBmdPipelineMetal},
                {kBmdPipeOpenCL, kBmdPipelineOpenCL},
                {kBmdPipeCpu, kBmdPipelineCpu}};
  for (const auto& p : kOrder) {
    if (!(pipeline & p.bit) || !TryPipeline(config, p.code)) continue;
    config->Release();
    // Narrowed from a set of bits to the one in use: AdvBmdRequestFormat compares the whole value
    // with the CPU bit.
    pipeline = p.bit;
    text.Empty();
    return true;
  }
  config->Release();
  return FailConfigure(text);
}

bool AdvBmdImp::TryPipeline(IBlackmagicRawConfiguration* config, BmdFourCC code) {
  bool supported = false;
  if (config->IsPipelineSupported(code, &supported) != kBmdOk || !supported) return false;
  IBlackmagicRawPipelineIterator* it = nullptr;
  if (factory->CreatePipelineIterator(code, kBmdInteropNone, &it) != kBmdOk || !it) return false;
  bool found = false;
  do {
    IBlackmagicRawPipelineDevice* made = nullptr;
    // In a do-while, continue goes to the condition, so Next steps past a device that cannot be
    // made.
    if (it->CreateDevice(&made) != kBmdOk || !made) continue;
    BmdFourCC asked = code;
    void* context = nullptr;
    void* queue = nullptr;
    if (config->SetFromDevice(made) == kBmdOk &&
        made->GetPipeline(&asked, &context, &queue) == kBmdOk) {
      // The accepted device replaces one from an earlier Configure and is held, not released, as
      // the context and queue come from it.
      ReleaseAndClear(device);
      device = made;
      pipelineContext = context;
      pipelineQueue = queue;
      found = true;
    } else {
      made->Release();
    }
  } while (!found && it->Next() == kBmdOk);
  it->Release();
  return found;
}

const char* AdvBmdImp::EnsureResourceManager() {
  const char* error = nullptr;
  // Clips opened at the same time must not each fetch a manager. After a failure the pointer stays
  // null and the next open tries again.
  EnterCriticalSection(&resourceLock);
  if (!resourceManager) {
    IBlackmagicRawConfigurationEx* configEx = nullptr;
    if (codec->QueryInterface(kIID_BlackmagicRawConfigurationEx.bytes,
                              reinterpret_cast<void**>(&configEx)) != kBmdOk ||
        !configEx) {
      error = "Couldn't get ConfigurationEx";
    } else {
      if (configEx->GetResourceManager(&resourceManager) != kBmdOk || !resourceManager) {
        resourceManager = nullptr;
        error = "Couldn't get ResourceManager";
      }
      configEx->Release();
    }
  }
  LeaveCriticalSection(&resourceLock);
  return error;
}

void AdvBmdImp::OpenClip(int32_t slot, const char* path) {
  AdvBmdClip* clip = new AdvBmdClip(this);
  auto fail = [&](const char* text) {
    // The clip's destructor also releases rawClip, so an early return needs no other cleanup.
    delete clip;
    server->SendOpenReply(slot, nullptr, text);
  };
  if (!factory) return fail(kConfigureFailed);
  if (codec->OpenClip(path, &clip->rawClip) != kBmdOk || !clip->rawClip) {
    // Whatever a failed call left here must not reach the destructor's Release.
    clip->rawClip = nullptr;
    return fail("Failed to open IBlackmagicRawClip!");
  }
  if (codec->SetCallback(&AdvBmdCallbackObject()) != kBmdOk)
    return fail("Failed to set IBlackmagicRawCallback!");
  if (const char* error = EnsureResourceManager()) return fail(error);
  IBlackmagicRawClip* raw = clip->rawClip;
  uint32_t width = 0, height = 0;
  uint64_t count = 0;
  float rate = 0;
  // A picture without pixels could not be checked nor shown.
  if (raw->GetWidth(&width) != kBmdOk || width == 0 || width > INT32_MAX)
    return fail("No clip width");
  if (raw->GetHeight(&height) != kBmdOk || height == 0 || height > INT32_MAX)
    return fail("No clip height");
  // The count is kept as int32_t, so 2147483647 frames is the most accepted; zero passes.
  if (raw->GetFrameCount(&count) != kBmdOk || count >= (uint64_t{1} << 31))
    return fail("No clip length");
  if (raw->GetFrameRate(&rate) != kBmdOk) return fail("No frame rate");
  IBlackmagicRawMetadataIterator* it = nullptr;
  // Metadata is optional: without it the list stays empty and the picture gets square pixels.
  if (raw->GetMetadataIterator(&it) == kBmdOk && it) {
    AdvBmdMetadataToList(it, variant, &clip->clipMeta);
    it->Release();
  }
  clip->width = static_cast<int32_t>(width);
  clip->height = static_cast<int32_t>(height);
  clip->frameCount = static_cast<int32_t>(count);
  clip->frameRate = rate;
  clip->aspect = PictureAspect(clip->clipMeta, ignoreAspect != 0, width, height);
  // Only a clip that opened takes an id; the first is 2.
  clip->clipid = ++lastClipId;
  server->SendOpenReply(slot, clip, "");
}

void AdvBmdImp::ReadStill(int32_t slot, const char*, const AdvNetDecodeParams&) {
  server->SendFrameError(slot, INVALID_CLIP_ID, "Reading still images not supported");
}

AdvNetImpBase* MakeAdvBmdImp(AdvNetServer* server) {
  std::string frameworks = AppBundlePath ? AppBundlePath : "";
  frameworks += "/Contents/Frameworks";
  const BmdLibrary lib = BindBmdLibrary(frameworks);
  IBlackmagicRawFactory* factory = nullptr;
  IBlackmagicRaw* codec = nullptr;
  std::string why;
  // Each step runs only if the one before worked, so the text names the first failure and stays
  // empty on success.
  if (!lib.Bound()) {
    why = "Blackmagic RAW library not available: " + lib.missing;
  } else if (!(factory = lib.createFactory())) {
    why = "the Blackmagic RAW library made no factory";
  } else if (factory->CreateCodec(&codec) != kBmdOk || !codec) {
    codec = nullptr;
    why = "the Blackmagic RAW library made no codec";
  }
  // The helper still connects, so that its configure reply tells the
  // program why it cannot decode.
  AdvBmdImp* imp = new AdvBmdImp(server, factory, codec, lib.variant);
  imp->unavailable = why;
  return imp;
}
