// The test library that plays the Blackmagic RAW library at its place in a
// test bundle's Frameworks: COM-shaped objects over the test container
// (fakebrawfile.h), jobs run on threads of its own into the registered
// callback. The CPU pipeline decodes for real; the Metal and OpenCL
// pipelines answer the same pixels in CPU memory typed as their buffers.
// QM_FAKEBRAW_PIPES lists the pipelines that work: m Metal, o OpenCL, c CPU
// (default "c"). QM_FAKEBRAW_FAULT names one fault of every processed
// image: "type" (an unknown resource type), "height" (8 rows more than the
// clip), "format" ('f32p'), "size" (20000 bytes too many), "create" (no CPU
// resource can be made), "copy" (copies fail), "single" (no second CPU
// resource can be alive at once, and a copy waits up to 200 ms for another
// resource to be asked for, so that a frame that takes a buffer while
// another frame's is in use fails).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rawhost/braw/bmdformat.h"
#include "rawhost/braw/sdk/blackmagicrawapi.h"
#include "rawhost/braw/tests/fakebrawfile.h"
#include "rawhost/tests/fakerunner.h"

// The library's own arrays.
struct BmdSafeArray {
  BmdVariantType type;
  // The number of elements that bytes holds; GetData has already cut it to that, and the exported
  // bound functions derive their answer from it.
  uint32_t count;
  std::vector<uint8_t> bytes;
};

// Codec::QueryInterface compares all 16 bytes. The two identifiers share their first 12 and differ
// in the next two, so a shorter comparison would mix them up.
const BmdInterfaceId kIID_BlackmagicRawConfiguration = {
    {'Q', 'm', 'B', 'r', 'a', 'w', 'C', 'o', 'n', 'f', 'i', 'g', 0, 0, 0, 1}};
const BmdInterfaceId kIID_BlackmagicRawConfigurationEx = {
    {'Q', 'm', 'B', 'r', 'a', 'w', 'C', 'o', 'n', 'f', 'i', 'g', 'E', 'x', 0, 1}};

namespace {

using fakebraw::ClipFile;
using fakebraw::MetaPair;
using rawtest::Threads;

// Reference counting for an interface I. An object starts with one reference, which belongs to
// whoever received it from new, and deletes itself when the last one is released; so objects live
// on the heap and are not deleted directly.
template <typename I>
class Obj : public I {
 public:
  virtual ~Obj() = default;
  // Answers no other interface and clears the result. Codec overrides this to hand out its
  // configuration objects.
  BmdResult QueryInterface(const uint8_t*, void** out) override {
    *out = nullptr;
    return kBmdNotImplemented;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    // The new count is kept in a local because refs is gone after the delete, and because another
    // thread may change it in between.
    const uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<uint32_t> refs{1};
};

// The environment is read at every call, so a test can switch the fault between two images. The
// whole name must match, so one fault is active at a time.
bool Fault(const char* name) {
  const char* fault = std::getenv("QM_FAKEBRAW_FAULT");
  return fault && std::strcmp(fault, name) == 0;
}

// A code other than Metal or OpenCL is looked up as 'c'. With "mc" Metal and CPU work and OpenCL
// does not; a variable that is set but empty leaves no pipeline working.
bool PipelineWorks(BmdFourCC code) {
  const char* pipes = std::getenv("QM_FAKEBRAW_PIPES");
  if (!pipes) pipes = "c";
  const char letter = code == kBmdPipelineMetal ? 'm' : code == kBmdPipelineOpenCL ? 'o' : 'c';
  return std::strchr(pipes, letter) != nullptr;
}

// Bytes of one array element. Types not listed give 0, which GetData tests before it divides.
size_t ElementSize(int32_t type) {
  switch (type) {
    case kBmdVariantU8: return 1;
    case kBmdVariantS16: case kBmdVariantU16: return 2;
    case kBmdVariantS32: case kBmdVariantU32: case kBmdVariantFloat32: return 4;
    default: return 0;
  }
}

class MetadataIterator : public Obj<IBlackmagicRawMetadataIterator> {
 public:
  // The pairs are copied, so the iterator may outlive the frame or clip that made it.
  explicit MetadataIterator(const std::vector<MetaPair>& pairs) : pairs(pairs) {}
  // The iterator starts on the first pair, and the step past the last one still succeeds. With two
  // pairs Next answers OK twice, moving to 1 and 2; then GetKey and GetData fail, and so does a
  // third Next.
  BmdResult Next() override { return at < pairs.size() ? (++at, kBmdOk) : kBmdFail; }
  BmdResult GetKey(BmdString* key) override {
    if (at >= pairs.size()) return kBmdFail;
    *key = pairs[at].key.c_str();
    return kBmdOk;
  }
  // Strings and arrays are handed out as pointers into texts and arrays, so a caller must finish
  // with them before it releases the iterator.
  BmdResult GetData(BmdVariant* v) override {
    if (at >= pairs.size()) return kBmdFail;
    const fakebraw::MetaValue& m = pairs[at].value;
    v->vt = static_cast<BmdVariantType>(m.type);
    // Cleared first, so that a value of fewer than four bytes, such as a 16-bit one, leaves the
    // rest zero.
    v->uint32Value = 0;
    if (m.type == kBmdVariantString) {
      // A deque keeps its elements in place when it grows at the end; a vector would move them and
      // break the pointers given out for earlier values.
      texts.emplace_back(m.bytes.begin(), m.bytes.end());
      v->stringValue = texts.back().c_str();
    } else if (m.type == kBmdVariantSafeArray) {
      // No more elements than the bytes hold.
      const size_t size = ElementSize(m.elementType);
      // For example, ten 16-bit elements claimed over 12 bytes come out as six.
      const uint32_t count =
          size && m.count > m.bytes.size() / size ? static_cast<uint32_t>(m.bytes.size() / size) : m.count;
      arrays.push_back({static_cast<BmdVariantType>(m.elementType), count, m.bytes});
      v->arrayValue = &arrays.back();
    } else {
      // Copies at most the four bytes that uint32Value has room for.
      std::memcpy(&v->uint32Value, m.bytes.data(), m.bytes.size() < 4 ? m.bytes.size() : 4);
    }
    return kBmdOk;
  }

 private:
  std::vector<MetaPair> pairs;
  size_t at = 0;
  std::deque<std::string> texts;  // alive with the iterator, as the library's are
  std::deque<BmdSafeArray> arrays;
};

class Codec;

// Runs a closure on one of the test's threads and passes it the job itself, which the callbacks
// receive so that the client can find its request through the user data.
class Job : public Obj<IBlackmagicRawJob> {
 public:
  explicit Job(std::function<void(Job*)> run) : run(std::move(run)) {}
  BmdResult Submit() override {
    // Lets the caller release its own reference right after Submit; the thread's Release below may
    // then be the one that deletes the job.
    AddRef();  // held while the job runs
    Threads().Add([this] {
      run(this);
      Release();
    });
    return kBmdOk;
  }
  // The pointer is only stored and given back; whatever it points to stays the caller's.
  BmdResult SetUserData(void* d) override {
    data = d;
    return kBmdOk;
  }
  BmdResult GetUserData(void** d) override {
    *d = data;
    return kBmdOk;
  }

 private:
  std::function<void(Job*)> run;
  void* data = nullptr;
};

// One processed picture that owns its pixels. The faults change only what the getters report,
// never the pixels, so a client has to notice the contradiction from the answers.
class ProcessedImage : public Obj<IBlackmagicRawProcessedImage> {
 public:
  ProcessedImage(uint32_t w, uint32_t h, BmdFourCC type, BmdFourCC format,
                 std::vector<uint8_t> pixels)
      : w(w), h(h), type(type), format(format), pixels(std::move(pixels)) {}
  // The comma stores the value first and then returns kBmdOk; the getters below use the same form.
  BmdResult GetWidth(uint32_t* v) override { return *v = w, kBmdOk; }
  // With the fault, a picture of 1080 rows reports 1088 while its buffer still holds 1080.
  BmdResult GetHeight(uint32_t* v) override { return *v = h + (Fault("height") ? 8 : 0), kBmdOk; }
  // Points into the image's own storage, which lives until the last Release.
  BmdResult GetResource(void** r) override { return *r = pixels.data(), kBmdOk; }
  BmdResult GetResourceType(BmdFourCC* t) override {
    return *t = Fault("type") ? BmdCode('x', 'y', 'z', 'b') : type, kBmdOk;
  }
  BmdResult GetResourceFormat(BmdFourCC* f) override {
    return *f = Fault("format") ? BmdCode('f', '3', '2', 'p') : format, kBmdOk;
  }
  BmdResult GetResourceSizeBytes(uint32_t* s) override {
    return *s = static_cast<uint32_t>(pixels.size()) + (Fault("size") ? 20000 : 0), kBmdOk;
  }

 private:
  uint32_t w, h;
  BmdFourCC type, format;
  std::vector<uint8_t> pixels;
};

// Turns 16-bit RGB triples into the packed pixels of a format: 4 bytes each for BGRA and RGBA, 6
// for RGB16, and 12 for floats, which is also the branch for any other code. The triple 65535,
// 32768, 0 becomes 0, 128, 255, 255 in BGRA and 1.0, about 0.5, 0.0 in floats.
std::vector<uint8_t> Convert(const std::vector<uint16_t>& rgb, BmdFourCC format) {
  std::vector<uint8_t> out;
  const size_t n = rgb.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    if (format == kBmdFormatBGRA || format == kBmdFormatRGBA) {
      // The 8-bit forms keep the high byte of each sample, without rounding: 0x80FF becomes 0x80.
      // Alpha is always opaque.
      const uint8_t px[4] = {uint8_t((format == kBmdFormatBGRA ? b : r) >> 8), uint8_t(g >> 8),
                             uint8_t((format == kBmdFormatBGRA ? r : b) >> 8), 255};
      out.insert(out.end(), px, px + 4);
    } else if (format == kBmdFormatRGB16) {
      const uint16_t px[3] = {r, g, b};
      out.insert(out.end(), reinterpret_cast<const uint8_t*>(px),
                 reinterpret_cast<const uint8_t*>(px) + 6);
    } else {
      const float px[3] = {r / 65535.0f, g / 65535.0f, b / 65535.0f};
      out.insert(out.end(), reinterpret_cast<const uint8_t*>(px),
                 reinterpret_cast<const uint8_t*>(px) + 12);
    }
  }
  return out;
}

class Clip;

class Frame : public Obj<IBlackmagicRawFrame> {
 public:
  Frame(Clip* clip, const fakebraw::StoredFrame& stored);
  ~Frame() override;
  // Refuses what Convert has no branch for, since Convert would quietly write floats; a refused
  // call leaves the earlier format in place.
  BmdResult SetResourceFormat(BmdFourCC f) override {
    if (f != kBmdFormatBGRA && f != kBmdFormatRGBA && f != kBmdFormatRGB16 && f != kBmdFormatRGBF32)
      return kBmdFail;
    format = f;
    return kBmdOk;
  }
  BmdResult GetMetadataIterator(IBlackmagicRawMetadataIterator** it) override {
    *it = new MetadataIterator(stored.meta);
    return kBmdOk;
  }
  BmdResult GetTimecode(BmdString* t) override {
    *t = stored.timecode.c_str();
    return kBmdOk;
  }
  BmdResult CreateJobDecodeAndProcessFrame(void*, void*, IBlackmagicRawJob** job) override;

  Clip* clip;
  // Refers into the clip's file.frames. It stays valid because the frame holds a reference to its
  // clip.
  const fakebraw::StoredFrame& stored;
  BmdFourCC format = kBmdFormatBGRA;
};

class Clip : public Obj<IBlackmagicRawClip> {
 public:
  Clip(Codec* codec, ClipFile file);
  ~Clip() override;
  BmdResult GetWidth(uint32_t* v) override { return *v = file.width, kBmdOk; }
  BmdResult GetHeight(uint32_t* v) override { return *v = file.height, kBmdOk; }
  // May be larger than the number of stored frames; CreateJobReadFrame then repeats them.
  BmdResult GetFrameCount(uint64_t* v) override { return *v = file.frameCount, kBmdOk; }
  BmdResult GetFrameRate(float* v) override { return *v = file.frameRate, kBmdOk; }
  BmdResult GetMetadataIterator(IBlackmagicRawMetadataIterator** it) override {
    *it = new MetadataIterator(file.meta);
    return kBmdOk;
  }
  BmdResult CreateJobReadFrame(uint64_t index, IBlackmagicRawJob** job) override;

  Codec* codec;
  ClipFile file;
};

// Resources are plain heap blocks, and only the CPU type can be made. The context and queue
// arguments are ignored.
class ResourceManager : public Obj<IBlackmagicRawResourceManager> {
 public:
  BmdResult CreateResource(void*, void*, uint32_t size, BmdFourCC type, BmdFourCC,
                           void** r) override {
    {
      std::lock_guard<std::mutex> lock(m);
      // Counted and announced before the request can be refused, so that a copy waiting under the
      // "single" fault wakes even when this request fails.
      ++asked;
      asking.notify_all();
      if (type != kBmdResourceCpu || Fault("create") || (Fault("single") && alive > 0))
        return kBmdFail;
      ++alive;
    }
    *r = std::malloc(size ? size : 1);
    return *r ? kBmdOk : kBmdFail;
  }
  BmdResult ReleaseResource(void*, void*, void* r, BmdFourCC) override {
    std::free(r);
    std::lock_guard<std::mutex> lock(m);
    --alive;
    return kBmdOk;
  }
  // Under "single" the copy holds its frame's resource open for a while, to give another frame the
  // chance to ask for one and be refused.
  BmdResult CopyResource(void*, void*, void* from, BmdFourCC, void* to, BmdFourCC, uint32_t size,
                         bool) override {
    if (Fault("copy")) return kBmdFail;
    if (Fault("single")) {
      std::unique_lock<std::mutex> lock(m);
      const int before = asked;
      // The wait gives up the lock, without which CreateResource could not get in to count.
      // Comparing with the earlier count ignores spurious wakeups; after the timeout the copy goes
      // ahead as usual.
      asking.wait_for(lock, std::chrono::milliseconds(200), [&] { return asked != before; });
    }
    std::memcpy(to, from, size);
    return kBmdOk;
  }

 private:
  // Shared by every manager: resources may outlive the one that made them.
  static inline std::mutex m;
  static inline std::condition_variable asking;
  static inline int asked = 0, alive = 0;
};

class Device : public Obj<IBlackmagicRawPipelineDevice> {
 public:
  explicit Device(BmdFourCC code) : code(code) {}
  // Context and queue only need to be something to pass around: both point at the device's own
  // code, so they are valid as long as the device is.
  BmdResult GetPipeline(BmdFourCC* p, void** context, void** queue) override {
    *p = code;
    *context = &code;
    *queue = &code;
    return kBmdOk;
  }
  BmdFourCC code;
};

class PipelineIterator : public Obj<IBlackmagicRawPipelineIterator> {
 public:
  explicit PipelineIterator(BmdFourCC code) : code(code) {}
  BmdResult Next() override { return kBmdFail; }  // one device per pipeline
  BmdResult CreateDevice(IBlackmagicRawPipelineDevice** d) override {
    *d = new Device(code);
    return kBmdOk;
  }
  BmdFourCC code;
};

class Codec : public Obj<IBlackmagicRaw> {
 public:
  // Keeps a plain pointer to the codec without a reference, so it must not be used after the
  // codec's last release.
  class Configuration : public Obj<IBlackmagicRawConfiguration> {
   public:
    explicit Configuration(Codec* codec) : codec(codec) {}
    // Answers for the kinds of pipeline known here, not for those that work; PipelineWorks has its
    // say in Factory::CreatePipelineIterator.
    BmdResult IsPipelineSupported(BmdFourCC p, bool* s) override {
      *s = p == kBmdPipelineCpu || p == kBmdPipelineMetal || p == kBmdPipelineOpenCL;
      return kBmdOk;
    }
    BmdResult SetFromDevice(IBlackmagicRawPipelineDevice* d) override {
      // The cast relies on the device having come from this library's PipelineIterator. The choice
      // applies to every decode job that runs afterwards, even one created earlier.
      codec->pipeline = static_cast<Device*>(d)->code;
      return kBmdOk;
    }
    Codec* codec;
  };
  class ConfigurationEx : public Obj<IBlackmagicRawConfigurationEx> {
   public:
    BmdResult GetResourceManager(IBlackmagicRawResourceManager** m) override {
      *m = new ResourceManager;
      return kBmdOk;
    }
  };

  // Each match makes a new object whose one reference goes to the caller. The cast to the
  // interface comes before the conversion to void*, because the caller reads the pointer back as
  // that interface.
  BmdResult QueryInterface(const uint8_t* iid, void** out) override {
    *out = nullptr;
    if (!std::memcmp(iid, kIID_BlackmagicRawConfiguration.bytes, 16))
      *out = static_cast<IBlackmagicRawConfiguration*>(new Configuration(this));
    else if (!std::memcmp(iid, kIID_BlackmagicRawConfigurationEx.bytes, 16))
      *out = static_cast<IBlackmagicRawConfigurationEx*>(new ConfigurationEx);
    return *out ? kBmdOk : kBmdNotImplemented;
  }
  BmdResult OpenClip(BmdString path, IBlackmagicRawClip** clip) override {
    ClipFile file;
    // A clip without stored frames is refused here, because CreateJobReadFrame takes the index
    // modulo their number.
    if (!fakebraw::ReadClip(path, &file) || file.frames.empty()) return kBmdFail;
    *clip = new Clip(this, std::move(file));
    return kBmdOk;
  }
  BmdResult SetCallback(IBlackmagicRawCallback* c) override {
    // No reference is taken: the callback has to outlive the jobs that report to it.
    callback = c;
    return kBmdOk;
  }
  BmdResult FlushJobs() override {
    Threads().Flush();
    return kBmdOk;
  }

  // Both are atomic because jobs read them on other threads than the one that sets them.
  std::atomic<IBlackmagicRawCallback*> callback{nullptr};
  std::atomic<BmdFourCC> pipeline{kBmdPipelineCpu};
};

// A clip holds its codec and a frame holds its clip, so a client may release them in any order and
// the codec lives until the last frame is gone.
Clip::Clip(Codec* codec, ClipFile file) : codec(codec), file(std::move(file)) { codec->AddRef(); }
Clip::~Clip() { codec->Release(); }

BmdResult Clip::CreateJobReadFrame(uint64_t index, IBlackmagicRawJob** job) {
  if (index >= file.frameCount) return kBmdFail;
  // This reference belongs to the closure, which gives it up at its end; a created job must
  // therefore be submitted exactly once.
  AddRef();
  *job = new Job([this, index](Job* j) {
    // Stored frames repeat: with 3 stored and a count of 10, index 7 gives stored frame 1.
    Frame* frame = new Frame(this, file.frames[index % file.frames.size()]);
    codec->callback.load()->ReadComplete(j, kBmdOk, frame);
    // The frame survives the callback only if ReadComplete took a reference of its own.
    frame->Release();
    Release();
  });
  return kBmdOk;
}

Frame::Frame(Clip* clip, const fakebraw::StoredFrame& stored) : clip(clip), stored(stored) {
  clip->AddRef();
}
Frame::~Frame() { clip->Release(); }

// Converts the stored pixels when the job runs, so the pipeline and the format are those set at
// that moment.
BmdResult Frame::CreateJobDecodeAndProcessFrame(void*, void*, IBlackmagicRawJob** job) {
  AddRef();
  *job = new Job([this](Job* j) {
    const BmdFourCC pipe = clip->codec->pipeline;
    // Only the type label follows the pipeline; the pixels are in CPU memory in all three cases.
    const BmdFourCC type = pipe == kBmdPipelineMetal    ? kBmdResourceMetal
                           : pipe == kBmdPipelineOpenCL ? kBmdResourceOpenCL
                                                        : kBmdResourceCpu;
    auto* image =
        new ProcessedImage(clip->file.width, clip->file.height, type, format, Convert(stored.rgb, format));
    IBlackmagicRawCallback* cb = clip->codec->callback;
    // Decoding is reported before processing, both on the job's thread and with the same job.
    cb->DecodeComplete(j, kBmdOk);
    cb->ProcessComplete(j, kBmdOk, image);
    image->Release();
    // Comes last, since it may delete the frame and, through it, the clip that the lines above
    // use.
    Release();
  });
  return kBmdOk;
}

class Factory : public Obj<IBlackmagicRawFactory> {
 public:
  BmdResult CreateCodec(IBlackmagicRaw** codec) override {
    *codec = new Codec;
    return kBmdOk;
  }
  BmdResult CreatePipelineIterator(BmdFourCC p, BmdFourCC, IBlackmagicRawPipelineIterator** it) override {
    // A client learns here that a pipeline is absent; the second code, the interop, plays no part.
    if (!PipelineWorks(p)) return kBmdFail;
    *it = new PipelineIterator(p);
    return kBmdOk;
  }
};

}  // namespace

// Unmangled names with default visibility, so that the functions can be looked up by name in the
// loaded library.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT IBlackmagicRawFactory* CreateBlackmagicRawFactoryInstance() { return new Factory; }
EXPORT BmdResult VariantInit(BmdVariant* v) {
  std::memset(v, 0, sizeof *v);
  return kBmdOk;
}
EXPORT BmdResult SafeArrayGetVartype(BmdSafeArray* a, BmdVariantType* t) {
  *t = a->type;
  return kBmdOk;
}
// Bounds are inclusive and start at 0: five elements give 0 and 4, an empty array gives 0 and -1.
EXPORT BmdResult SafeArrayGetLBound(BmdSafeArray*, uint32_t, long* b) {
  *b = 0;
  return kBmdOk;
}
EXPORT BmdResult SafeArrayGetUBound(BmdSafeArray* a, uint32_t, long* b) {
  *b = static_cast<long>(a->count) - 1;
  return kBmdOk;
}
// The data belongs to the array, which lives inside the metadata iterator that handed it out.
EXPORT BmdResult SafeArrayAccessData(BmdSafeArray* a, void** data) {
  *data = a->bytes.data();
  return kBmdOk;
}
