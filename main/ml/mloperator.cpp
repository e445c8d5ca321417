// The model operators, their requests and the process's two hosts.
#include "ml/mloperator.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "image/imgbuffer.h"

namespace {

// Sends requests to the model plug-in through two hosts, one for each operator class, which are
// made and registered on first use. An operator builds a new context for each request from its own
// fields, and the plug-in's results come back through the store that the context points to. Mode 3
// prepares a frame and mode 4 renders it; answers below 2 count as success. Operators of one class
// share a host, so a change of shot file or the first request of a new operator empties the cache
// for the others too.
const char* const kSegmentationKeyPrefix = "3412120207895238142_1";
const char* const kPropagationKeyPrefix = "3412120207895238142_2";

// The once flag guards only the making of the host; lastShot and registered are read and written
// under the lock.
template <class H>
struct HostSlot {
  std::once_flag made;
  std::unique_ptr<H> host;
  std::mutex lock;
  std::string lastShot;
  bool registered = false;
};

// Each host class gets its own static slot, so the two hosts share neither lock nor state.
template <class H>
HostSlot<H>& Slot() {
  static HostSlot<H> slot;  // destroyed at exit, in reverse order of creation
  return slot;
}

template <class H>
NerovaHost* GetHost(const std::string& shotFile, int target) {
  HostSlot<H>& s = Slot<H>();
  std::call_once(s.made, [&] { s.host = std::make_unique<H>(kNerovaLibraryFile); });
  // Held through the registration as well, so a second thread that arrives during first use waits
  // and cannot get a host that is not registered yet.
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.registered) {
    // Only the last shot is remembered: calls for shots A, A, B, A empty the cache at B and again
    // at the final A.
    if (shotFile != s.lastShot) {
      s.host->TrimCache(0);
      s.lastShot = shotFile;
    }
    return s.host.get();
  }
  MLCallContext c;
  c.target = target;
  // Registration takes two calls on the same context, mode 2 and then mode 1. Later calls return
  // before this point.
  c.callMode = 2;
  NerovaHost::CallPluginMain(s.host.get(), &c);
  c.callMode = 1;
  NerovaHost::CallPluginMain(s.host.get(), &c);
  s.registered = true;
  s.lastShot = shotFile;
  return s.host.get();
}

std::mutex modelNamesLock;

}  // namespace

NerovaHost* GetObjectSegmentationHost(const std::string& shotFile) {
  return GetHost<ObjectSegmentationHost>(shotFile, 7);
}

NerovaHost* GetMaskPropagationHost(const std::string& shotFile) { return GetHost<MaskPropagationHost>(shotFile, 4); }

std::vector<std::string> GetModelNames(NerovaHost* host) {
  // The text stands where a model name would, so callers get a list of one; a null host gives an
  // empty list instead.
  if (!CheckMLOSVersion()) return {"Not Supported"};
  std::vector<std::string> names;
  std::lock_guard<std::mutex> hold(modelNamesLock);
  if (host)
    for (const MLModelEntry& e : host->Models()) names.push_back(e.identifier);
  return names;
}

MLOperator::MLOperator(const std::string& shotFile, int poolSize) : store(poolSize), shotFile(shotFile) {}

MLOperator::~MLOperator() = default;

bool MLOperator::Initialise() {
  // The names are thrown away. The call matters for Host(), which makes and registers the host now
  // and not in the middle of the first request.
  GetModelNames(Host());
  return true;
}

MLCallContext MLOperator::Context(int frame, int mode) {
  MLCallContext c;
  c.scene = scene;
  c.objectId = objectId;
  c.shotIndex = shotIndex;
  c.objectIndex = objectIndex;
  c.frame = frame;
  c.modelIndex = modelIndex;
  c.renderRect = output.rect;
  // The context points into the operator here and does not copy, so the operator must stay alive
  // until the request returns.
  c.outputDescription = &output;
  c.outputStore = &store;
  c.wantColorized = output.wantColorized;
  c.outputWidth = output.outputWidth;
  c.outputHeight = output.outputHeight;
  c.monoOutputs = output.monoOutputs;
  c.noAllocation = output.noAllocation;
  c.modelLoadingCallback = modelLoadingCallback;
  c.progressCallback = progressCallback;
  c.callMode = mode;
  c.target = Target();
  return c;
}

int MLOperator::Send(MLCallContext* c) {
  NerovaHost* host = Host();
  // Runs once for a new operator, and again after Setup has found another image size and set the
  // flag.
  if (fresh) {
    host->TrimCache(0);
    fresh = false;
  }
  if (beforeRequest) beforeRequest();
  const int answer = NerovaHost::CallPluginMain(host, c);
  if (afterRequest) afterRequest();
  return answer;
}

bool MLOperator::Prepare(int frame) {
  if (!CheckMLOSVersion()) return false;
  MLCallContext c = Context(frame, 3);
  return Send(&c) < 2;
}

MLOutputSnapshot MLOperator::GetOutputs() {
  MLOutputSnapshot s;
  for (const auto& [frame, slot] : store.perFrame) s.perFrame[frame] = slot.buffer;
  s.colorized = store.colorized;
  for (const MLOutputSlot& slot : store.indexed) s.indexed.push_back(slot.buffer);
  return s;
}

NerovaHost* MLObjectSegmentationOperator::Host() { return GetObjectSegmentationHost(shotFile); }

MLCallContext MLObjectSegmentationOperator::Context(int frame, int mode) {
  MLCallContext c = MLOperator::Context(frame, mode);
  c.prompts = prompts;
  c.cacheKeyPrefix = kSegmentationKeyPrefix;
  c.modelLoadedFlag = &NerovaHost::modelLoaded<ObjectSegmentationHost>;
  return c;
}

ImgBuffer* MLObjectSegmentationOperator::Render(int frame, bool* failed) {
  // Set first so that the early returns report failure. Null with *failed false means that the
  // request worked but the store has no output for the frame.
  if (failed) *failed = true;
  if (!CheckMLOSVersion()) return nullptr;
  MLCallContext c = Context(frame, 4);
  if (Send(&c) > 1) {
    // The output was made before the network failed: it holds zeros, or an
    // earlier model's mask of this frame.
    store.DropFrame(frame);
    return nullptr;
  }
  if (failed) *failed = false;
  auto it = store.perFrame.find(frame);
  return it == store.perFrame.end() ? nullptr : it->second.buffer;
}

MLOutputSnapshot MLObjectSegmentationOperator::GetOutputs() {
  MLOutputSnapshot s = MLOperator::GetOutputs();
  // Thins the snapshot only; the store keeps its buffers. The test is for the frame's key, so a
  // frame whose prompt set was emptied but not erased still passes.
  for (auto it = s.perFrame.begin(); it != s.perFrame.end();)
    it = prompts.count(it->first) ? std::next(it) : s.perFrame.erase(it);
  return s;
}

MLMaskPropagationOperator::~MLMaskPropagationOperator() { SetKeyframeMasks({}); }

NerovaHost* MLMaskPropagationOperator::Host() { return GetMaskPropagationHost(shotFile); }

void MLMaskPropagationOperator::SetKeyframeMasks(const std::map<int, ImgBuffer*>& masks) {
  // The new references are taken before the old ones go, so a mask that is in both maps never
  // drops to zero in between.
  for (const auto& [frame, mask] : masks)
    if (mask) mask->AddRef();
  for (const auto& [frame, mask] : keyframeMasks)
    if (mask) mask->Release();
  keyframeMasks = masks;
}

MLCallContext MLMaskPropagationOperator::Context(int frame, int mode) {
  MLCallContext c = MLOperator::Context(frame, mode);
  c.keyframeMasks = keyframeMasks;
  c.baseFrame = propagationBaseFrame;
  c.cacheKeyPrefix = kPropagationKeyPrefix;
  c.modelLoadedFlag = &NerovaHost::modelLoaded<MaskPropagationHost>;
  return c;
}

ImgBuffer* MLMaskPropagationOperator::Render(int frame, MLOutputPool** pool, bool* failed) {
  *pool = nullptr;
  if (failed) *failed = true;
  if (!CheckMLOSVersion()) return nullptr;
  ImgBuffer* preset = nullptr;
  // With the defaults this waits about a second at most, 10 tries of 100 ms. If no slot comes
  // free, the request is still sent with a null preset, and success then returns null with *failed
  // false.
  for (int attempt = 0; attempt < poolTries; ++attempt) {
    preset = store.pool.Acquire(output.outputWidth, output.outputHeight);
    if (preset) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(poolWaitMs));
  }
  MLCallContext c = Context(frame, 4);
  c.presetOutput = preset;
  if (Send(&c) > 1) {
    // Without this the slot would stay taken until the pool is emptied. Free ignores a null
    // preset.
    store.pool.Free(preset);  // on every failing path
    return nullptr;
  }
  if (failed) *failed = false;
  if (preset) *pool = &store.pool;
  return preset;
}
