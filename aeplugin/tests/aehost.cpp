/*
 * Plays the compositing host: it answers the plug-in's callbacks from the fields of a TestHost and
 * logs what was asked. Call makes its host current in gHost and runs the entry point; callbacks
 * that get an effect_ref turn it back into the host, the others go through gHost. Iterate shares
 * the rows of an area among the threads of RowThreads, so pixel functions and the samplers they
 * call run concurrently. The settings are read without a lock and must not change during a render.
 */
#include "aeplugin/tests/aehost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

TestHost* gHost = nullptr;

// Bytes per pixel: 4, 8 or 16. A format not listed, PF_PixelFormat_INVALID included, counts as
// float.
size_t PixelBytesOf(PF_PixelFormat format) {
  switch (format) {
    case PF_PixelFormat_ARGB32:
      return sizeof(PF_Pixel8);
    case PF_PixelFormat_ARGB64:
      return sizeof(PF_Pixel16);
    default:
      return sizeof(PF_PixelFloat);
  }
}

// The bilinear "Built-in" sampler: pixel centres at integers, transparent
// black around the image.
template <class Pixel, class Channel>
void SampleZeroEdge(const PF_EffectWorld& src, PF_Fixed fx, PF_Fixed fy, Pixel* dst, bool round) {
  // Turns 16.16 into pixels and splits off the fraction with floor, which also suits negative
  // positions: fx = -32768 is x = -0.5, so x0 = -1 and tx = 0.5.
  const double x = fx / 65536.0, y = fy / 65536.0;
  const double x0 = std::floor(x), y0 = std::floor(y);
  const double tx = x - x0, ty = y - y0;
  double acc[4] = {0, 0, 0, 0};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const double px = x0 + dx, py = y0 + dy;
      // A neighbour outside the image adds nothing, yet the other weights are not scaled up, which
      // makes the edge fade. At x = -0.5 on a whole row, column -1 is skipped and column 0 counts
      // half, so 255 gives 127.5.
      if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
      const double w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
      const Channel* p = reinterpret_cast<const Channel*>(static_cast<const uint8_t*>(src.data) +
                                                          ptrdiff_t(py) * src.rowbytes +
                                                          ptrdiff_t(px) * ptrdiff_t(sizeof(Pixel)));
      for (int k = 0; k < 4; ++k) acc[k] += w * p[k];
    }
  }
  Channel* out = reinterpret_cast<Channel*>(dst);
  // Integer channels are rounded first because the cast alone would truncate: 127.5 becomes 128,
  // not 127. Float channels keep the exact sum and may exceed 1.
  for (int k = 0; k < 4; ++k) out[k] = Channel(round ? std::nearbyint(acc[k]) : acc[k]);
}

}  // namespace

// The host's side of every callback and suite.
struct HostCallbacks {
  // Undoes the cast in TestHost's constructor, which hands out the host's own address as
  // effect_ref.
  static TestHost& Host(PF_ProgPtr ref) { return *reinterpret_cast<TestHost*>(ref); }

  // ---- in-data callbacks ----
  static PF_Err PF_CALL CheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long, A_long, A_u_long,
                                      PF_ParamDef* param) {
    TestHost& h = Host(ref);
    // Counted before the index check, so a refused checkout shows up in paramCheckouts too.
    ++h.paramCheckouts;
    std::memset(param, 0, sizeof *param);
    if (index != 2) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    param->param_type = PF_Param_POPUP;
    param->u.pd.value = h.filter;
    return PF_Err_NONE;
  }
  static PF_Err PF_CALL CheckinParam(PF_ProgPtr ref, PF_ParamDef*) {
    ++Host(ref).paramCheckins;
    return PF_Err_NONE;
  }
  static PF_Err PF_CALL AddParam(PF_ProgPtr ref, PF_ParamIndex, PF_ParamDef* def) {
    TestHost& h = Host(ref);
    h.addedParams.push_back(*def);
    // The definition's namesptr belongs to the plug-in, so its text is copied. The type is tested
    // first because pd shares a union with ld. Other parameters add an empty text, which keeps
    // addedNames in step with addedParams.
    h.addedNames.push_back(
        def->param_type == PF_Param_POPUP && def->u.pd.namesptr ? def->u.pd.namesptr : "");
    return PF_Err_NONE;
  }
  static A_long PF_CALL Sprintf(A_char* buffer, const A_char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
  }
  static A_char* PF_CALL Strcpy(A_char* dest, const A_char* src) { return std::strcpy(dest, src); }
  static PF_Err PF_CALL PixelData16(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel16** pixels) {
    *pixels = nullptr;
    if (gHost->pixelGetterError) return gHost->pixelGetterError;
    const TestHost::World* w = gHost->WorldOf(world);
    // A world that is unknown or of another format gives a null pointer with no error, so the
    // caller must test both.
    if (w && w->format == PF_PixelFormat_ARGB64) *pixels = static_cast<PF_Pixel16*>(world->data);
    return PF_Err_NONE;
  }

  // ---- suites ----
  static PF_Err PF_CALL GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    // Worlds are recognised by address: only the host's own map, image and output have a format,
    // and a copy of their PF_EffectWorld does not.
    const TestHost::World* w = gHost->WorldOf(world);
    *format = w ? w->format : PF_PixelFormat_INVALID;
    return w ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  static double PF_CALL Sine(double x) { return std::sin(x); }
  static PF_Err PF_CALL PixelDataFloat(PF_EffectWorld* world, PF_PixelPtr, PF_PixelFloat** pixels) {
    *pixels = nullptr;
    if (gHost->pixelGetterError) return gHost->pixelGetterError;
    const TestHost::World* w = gHost->WorldOf(world);
    if (w && w->format == PF_PixelFormat_ARGB128) {
      *pixels = static_cast<PF_PixelFloat*>(world->data);
    }
    return PF_Err_NONE;
  }

  template <class Pixel, class Func>
  static PF_Err Iterate(PF_InData* in_data, const PF_Rect* area, void* refcon, Func fn,
                        PF_EffectWorld* dst) {
    TestHost& h = Host(in_data->effect_ref);
    // The null stays in the caller's in-data after the iteration, so a release that follows finds
    // no basic suite there.
    if (h.dropBasicSuiteWhileIterating) in_data->pica_basicP = nullptr;
    std::atomic<PF_Err> first{PF_Err_NONE};
    std::atomic<A_long> next{area->top};
    auto work = [&] {
      // Each fetch_add claims one row, so no two threads write the same row and faster threads
      // take more of them. With rows 0 to 2 and four threads, one thread draws 3 or more and stops
      // at once. An empty area calls nothing.
      for (A_long y; (y = next.fetch_add(1)) < area->bottom;) {
        for (A_long x = area->left; x < area->right; ++x) {
          Pixel* out = reinterpret_cast<Pixel*>(static_cast<uint8_t*>(dst->data) +
                                                ptrdiff_t(y) * dst->rowbytes) +
                       x;
          // The source pixel is null even when the plug-in passed a source world.
          const PF_Err err = fn(refcon, x, y, nullptr, out);
          PF_Err none = PF_Err_NONE;
          // Only the first error stored is kept, as the exchange needs PF_Err_NONE in place. A
          // failed exchange overwrites none, hence a fresh one for each pixel. An error does not
          // stop the remaining pixels.
          if (err) first.compare_exchange_strong(none, err);
        }
      }
    };
    h.rowThreads_.Run(h.threads, work);
    return first.load();
  }
  static PF_Err PF_CALL Iterate16(PF_InData* in_data, A_long, A_long, PF_EffectWorld*,
                                  const PF_Rect* area, void* refcon, PF_Iterate16Func fn,
                                  PF_EffectWorld* dst) {
    return Iterate<PF_Pixel16>(in_data, area, refcon, fn, dst);
  }
  static PF_Err PF_CALL IterateFloat(PF_InData* in_data, A_long, A_long, PF_EffectWorld*,
                                     const PF_Rect* area, void* refcon, PF_IterateFloatFunc fn,
                                     PF_EffectWorld* dst) {
    return Iterate<PF_PixelFloat>(in_data, area, refcon, fn, dst);
  }

  static void Record(TestHost& h, PF_Fixed x, PF_Fixed y) {
    if (!h.recordSamples) return;
    // Samplers run on several row threads at once, so the shared list needs the lock; the order of
    // its entries depends on the threads.
    std::lock_guard<std::mutex> hold(h.lock_);
    h.samples.emplace_back(x, y);
  }
  static PF_Err PF_CALL Sample8(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                PF_Pixel8* dst) {
    Record(Host(ref), x, y);
    SampleZeroEdge<PF_Pixel8, uint8_t>(*params->src, x, y, dst, true);
    return PF_Err_NONE;
  }
  static PF_Err PF_CALL Sample16(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                 PF_Pixel16* dst) {
    Record(Host(ref), x, y);
    SampleZeroEdge<PF_Pixel16, uint16_t>(*params->src, x, y, dst, true);
    return PF_Err_NONE;
  }
  static PF_Err PF_CALL SampleFloat(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                    PF_PixelFloat* dst) {
    Record(Host(ref), x, y);
    SampleZeroEdge<PF_PixelFloat, float>(*params->src, x, y, dst, false);
    return PF_Err_NONE;
  }

  static const void* SuiteNamed(const std::string& name, int32_t version) {
    static const PF_WorldSuite2 world = {GetPixelFormat};
    static const PF_ANSICallbacksSuite1 ansi = {Sine};
    static const PF_PixelDataSuite1 pixelData = {PixelDataFloat};
    static const PF_Iterate16Suite1 iterate16 = {Iterate16};
    static const PF_IterateFloatSuite1 iterateFloat = {IterateFloat};
    static const PF_Sampling8Suite1 sampling8 = {Sample8};
    static const PF_Sampling16Suite1 sampling16 = {Sample16};
    static const PF_SamplingFloatSuite1 samplingFloat = {SampleFloat};
    // Keyed by name and version together, so a known name with another version finds nothing. The
    // tables are static because the plug-in keeps the pointers it gets.
    static const std::map<std::pair<std::string, int32_t>, const void*> kSuites = {
        {{kPFWorldSuite, 2}, &world},
        {{kPFANSISuite, 1}, &ansi},
        {{kPFPixelDataSuite, 1}, &pixelData},
        {{kPFIterate16Suite, 1}, &iterate16},
        {{kPFIterateFloatSuite, 1}, &iterateFloat},
        {{kPFSampling8Suite, 1}, &sampling8},
        {{kPFSampling16Suite, 1}, &sampling16},
        {{kPFSamplingFloatSuite, 1}, &samplingFloat},
    };
    const auto it = kSuites.find({name, version});
    return it == kSuites.end() ? nullptr : it->second;
  }
  static int32_t PF_CALL AcquireSuite(const char* name, int32_t version, const void** suite) {
    *suite = nullptr;
    if (gHost->missing.count(name)) return PF_Err_INVALID_CALLBACK;
    *suite = SuiteNamed(name, version);
    if (!*suite) return PF_Err_INVALID_CALLBACK;
    // Logged only once the suite is really given, so refused requests do not upset the balance in
    // Outstanding. The list has no lock: suites must not be acquired from several row threads at
    // once.
    gHost->acquired.push_back(name);
    return PF_Err_NONE;
  }
  static int32_t PF_CALL ReleaseSuite(const char* name, int32_t) {
    gHost->released.push_back(name);
    return PF_Err_NONE;
  }

  // ---- smart pre-render and render ----
  static PF_Err PF_CALL CheckoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id,
                                      const PF_RenderRequest* req, A_long, A_long, A_u_long,
                                      PF_CheckoutResult* result) {
    TestHost& h = Host(ref);
    h.checkouts.push_back({index, id, *req});
    std::memset(result, 0, sizeof *result);
    // Index 0 is the map; any other index means the image. Without an image the result stays all
    // zero and still reports success.
    const TestHost::World* layer = index == 0 ? &h.map : (h.hasImage ? &h.image : nullptr);
    if (!layer) return PF_Err_NONE;
    result->ref_width = layer->world.width;
    result->ref_height = layer->world.height;
    // The request is clipped to the layer: {-10, -10, 200, 100} on a 128 × 64 layer gives {0, 0,
    // 128, 64}.
    result->result_rect = {std::max(req->rect.left, 0), std::max(req->rect.top, 0),
                           std::min(req->rect.right, layer->world.width),
                           std::min(req->rect.bottom, layer->world.height)};
    result->max_result_rect = {0, 0, layer->world.width, layer->world.height};
    return PF_Err_NONE;
  }
  static PF_Err PF_CALL CheckoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels) {
    TestHost& h = Host(ref);
    *pixels = nullptr;
    // The ids are those the plug-in chose at checkout_layer; this host knows 0 for the map and 2
    // for the image. Any other id gives null without an error.
    if (id == 0) *pixels = &h.map.world;
    if (id == 2 && h.hasImage) *pixels = &h.image.world;
    return PF_Err_NONE;
  }
  static PF_Err PF_CALL CheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
    *output = &Host(ref).output.world;
    return PF_Err_NONE;
  }
};

namespace {

// A host's render threads stay awake between the calls of a frame, as
// OpenCV's pool does between its jobs; sleeping at once would time the
// wake-ups of fifteen threads with every render. Bounded: after about a
// millisecond of yields the caller sleeps on the lock.
template <class Condition>
void SpinWhile(Condition condition) {
  for (int i = 0; i < 1000 && condition(); ++i) std::this_thread::yield();
}

}  // namespace

RowThreads::~RowThreads() {
  {
    // Setting stop_ under the lock keeps a worker from missing it between its test and its sleep.
    // The lock must be free again before the joins, as workers need it to return.
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void RowThreads::Run(int threads, const std::function<void()>& work) {
  // The caller works too, so 4 threads means 3 helpers, and 1 or less means the caller alone.
  const int helpers = threads > 1 ? threads - 1 : 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The pool only grows. New workers block on lock_ until the job below is complete, so they
    // cannot see it half set.
    while (int(workers_.size()) < helpers) {
      const int index = int(workers_.size());
      workers_.emplace_back([this, index] { Serve(index); });
    }
    work_ = &work;
    wanted_ = helpers;
    running_ = helpers;
    // Raised last and under the lock: a worker compares this number with the last job it ran, and
    // a spinning one takes the change as its cue.
    ++job_;
  }
  changed_.notify_all();
  work();
  SpinWhile([this] { return running_.load() > 0; });
  // The spin is only a shortcut; the wait below decides under the lock, where the last worker also
  // counts down and notifies.
  std::unique_lock<std::mutex> hold(lock_);
  // The workers' share is as bounded as the caller's own.
  while (running_ > 0) changed_.wait_for(hold, std::chrono::milliseconds(100));
  // The function belongs to the caller and may be gone after the return; by now every helper has
  // finished with it.
  work_ = nullptr;
}

void RowThreads::Serve(int index) {
  // Starts at 0 while the first job is 1, so a new worker joins the job it was started for. A
  // worker left out of some jobs keeps its older number and takes part again once index is below
  // wanted_.
  uint64_t done = 0;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait_for(hold, std::chrono::milliseconds(100),
                      [&] { return stop_ || (job_ != done && index < wanted_); });
    if (stop_) return;
    // Reached after a time-out with nothing to do for this worker.
    if (job_ == done || index >= wanted_) continue;
    done = job_;
    const std::function<void()>* work = work_;
    // The work runs unlocked, or the helpers would take turns. It must not throw: nothing here
    // catches, and an exception leaving a thread ends the process.
    hold.unlock();
    (*work)();
    hold.lock();
    // Counted under the lock, so the notify cannot fall between the caller's test and its wait.
    if (--running_ == 0) changed_.notify_all();
    // Awake a moment for the next job, as after every job (not after a
    // time-out, so an idle host sleeps).
    hold.unlock();
    // A job or a stop that arrives during the spin is not lost, since the wait tests its condition
    // before it sleeps.
    SpinWhile([&] { return job_.load() == done; });
    hold.lock();
  }
}

TestHost::TestHost(PF_EntryPoint entry) : entry_(entry) {
  gHost = this;
  utils_.ansi.sprintf = HostCallbacks::Sprintf;
  utils_.ansi.strcpy = HostCallbacks::Strcpy;
  utils_.get_pixel_data16 = HostCallbacks::PixelData16;
  basic_.AcquireSuite = HostCallbacks::AcquireSuite;
  basic_.ReleaseSuite = HostCallbacks::ReleaseSuite;
  preRenderCb_.checkout_layer = HostCallbacks::CheckoutLayer;
  smartRenderCb_.checkout_layer_pixels = HostCallbacks::CheckoutLayerPixels;
  smartRenderCb_.checkout_output = HostCallbacks::CheckoutOutput;
  inData.inter.checkout_param = HostCallbacks::CheckoutParam;
  inData.inter.checkin_param = HostCallbacks::CheckinParam;
  inData.inter.add_param = HostCallbacks::AddParam;
  inData.utils = &utils_;
  // The in-data now points into this object, and effect_ref is its address, so the host must
  // outlive every command.
  inData.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
  inData.current_time = 0;
  inData.time_step = 1;
  inData.time_scale = 24;
  inData.pica_basicP = &basic_;
}

TestHost::~TestHost() {
  // A later host may have taken over gHost; that one must stay current.
  if (gHost == this) gHost = nullptr;
}

TestHost::World TestHost::MakeWorld(PF_PixelFormat format, int width, int height, int padBytes) {
  World w;
  w.format = format;
  // Five ARGB64 pixels with 4 bytes of padding make rows of 5 * 8 + 4 = 44 bytes.
  const size_t rowBytes = size_t(width) * PixelBytesOf(format) + size_t(padBytes);
  // The extra byte keeps data non-null for a world without pixels.
  w.storage.assign(rowBytes * size_t(height) + 1, 0);
  w.world.data = w.storage.data();
  w.world.rowbytes = A_long(rowBytes);
  w.world.width = width;
  w.world.height = height;
  w.world.extent_hint = {0, 0, width, height};
  // Moving a World keeps its storage at the same address, so data stays valid. A copied World
  // would still point into the storage of the one it came from.
  return w;
}

TestHost::World* TestHost::WorldOf(const PF_EffectWorld* w) {
  for (World* candidate : {&map, &image, &output}) {
    if (&candidate->world == w) return candidate;
  }
  return nullptr;
}

std::map<std::string, int> TestHost::Outstanding() const {
  std::map<std::string, int> held;
  for (const std::string& name : acquired) ++held[name];
  for (const std::string& name : released) --held[name];
  // Balanced names are dropped, so an empty map means every acquire had its release. Two acquires
  // and one release leave 1; a release too many leaves -1.
  for (auto it = held.begin(); it != held.end();) it = it->second ? std::next(it) : held.erase(it);
  return held;
}

PF_Err TestHost::Call(PF_Cmd cmd, void* extra) {
  // Set again for each command, so with two hosts alive the one that calls serves the callbacks
  // that carry no effect_ref.
  gHost = this;
  return entry_(cmd, &inData, &outData, nullptr, &output.world, extra);
}

PF_Err TestHost::SmartPreRender() {
  preRenderInput.output_request.rect = {0, 0, output.world.width, output.world.height};
  preRenderInput.output_request.channel_mask = PF_ChannelMask_ARGB;
  // The extra record lives only for this call, while the output it points to is a member that can
  // be examined afterwards.
  PF_PreRenderExtra extra = {&preRenderInput, &preRenderOutput, &preRenderCb_};
  return Call(PF_Cmd_SMART_PRE_RENDER, &extra);
}

PF_Err TestHost::SmartRender() {
  PF_SmartRenderExtra extra = {&smartRenderCb_};
  return Call(PF_Cmd_SMART_RENDER, &extra);
}

PF_Err TestHost::RenderFrame() {
  PF_Err err = GlobalSetup();
  // Each command runs only if the one before it succeeded, and the first error is the result.
  if (!err) err = SmartPreRender();
  if (!err) err = SmartRender();
  return err;
}
