// A stand-in of ARRI's Image SDK for the tests: reference-counted objects,
// platforms (Metal and CUDA are fakes that the knobs make available),
// allocators with byte limits, futures, elements checked against a schema
// per kind, the decoder transform and the header translation. Its
// "decoding" unpacks a payload of 16-bit R, G, B samples into float RGB
// (sample / 65535), mirrored when applyFlip is set.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rawhost/arri/sdk/arriimagesdk.h"

namespace fakesdk {

namespace sdk = ArriImageSdk;
namespace S = ArriImageSdk::Metadata::Structural;
using sdk::Result;
using sdk::SharedPtr;

// Plays the SDK's part from start-up to the decoded picture, steered and watched through one
// global Knobs. Library hands out devices, elements and a Factory. The Factory takes the size from
// the track descriptor and the flip from the parameters, a Transform carries them to an Instance,
// and its process unpacks a Sample's payload into a block of the output allocator. The input
// descriptor has to be set before the output descriptor or transform is asked for, as both use the
// width. Work is finished when a call returns, so futures have nothing to wait for.
struct Knobs {
  std::string initMessage;    // initialize fails with it
  bool metal = false, cuda = false;  // platforms usable
  bool gpuHostAllocator = true;      // GPU devices make host allocators
  std::string failDevice;     // "device", "allocator", "queue": that step fails
  std::string pixelFormat = S::PixelFormat::rgb_float_interleaved();
  int32_t pitchShort = 0;     // the output block is this many bytes short
  int delayMs = 0;            // each process takes this long
  std::atomic<int> running{0}, mostRunning{0}, decodes{0};
  bool lastApplyFlip = false;
};
// Being inline, this is one object for all source files of a program, so a test and the fake see
// the same values.
inline Knobs knobs;

// Sets the fields one by one, because the atomic counters make Knobs impossible to assign as a
// whole. A new knob needs its line here, or its value carries over into the next test.
inline void Reset() {
  knobs.initMessage.clear();
  knobs.metal = knobs.cuda = false;
  knobs.gpuHostAllocator = true;
  knobs.failDevice.clear();
  knobs.pixelFormat = S::PixelFormat::rgb_float_interleaved();
  knobs.pitchShort = knobs.delayMs = 0;
  knobs.running = knobs.mostRunning = knobs.decodes = 0;
  knobs.lastApplyFlip = false;
}

// Knobs of the bundle's library, from the environment: QM_FAKEARRI_SDK_MESSAGE,
// QM_FAKEARRI_PLATFORMS ("m" Metal, "c" CUDA), QM_FAKEARRI_DELAY_MS.
inline void ReadEnvironment() {
  if (const char* m = std::getenv("QM_FAKEARRI_SDK_MESSAGE")) knobs.initMessage = m;
  // One variable sets both platforms, so "m" turns CUDA off as well as Metal on. Variables that
  // are not set leave their knobs as they were.
  if (const char* p = std::getenv("QM_FAKEARRI_PLATFORMS")) {
    knobs.metal = std::strchr(p, 'm') != nullptr;
    knobs.cuda = std::strchr(p, 'c') != nullptr;
  }
  if (const char* d = std::getenv("QM_FAKEARRI_DELAY_MS")) knobs.delayMs = std::atoi(d);
}

// Supplies the reference counting that the SDK's interfaces ask for. An object must come from
// `new`, as the last release deletes it.
template <typename Base>
class Counted : public Base {
 public:
  void addRef() override { ++refs; }
  void release() override {
    // The decision uses the result of the atomic decrement itself, so just one of several
    // releasing threads sees 0 and deletes.
    if (--refs == 0) delete this;
  }

 private:
  // Starts at 1 for the creator's reference, which Make passes to a SharedPtr.
  std::atomic<int> refs{1};
};

// The SharedPtr takes over the first reference without adding one, so the object goes away with
// its last owner.
template <typename T, typename... A>
SharedPtr<T> Make(A&&... a) {
  return SharedPtr<T>(new T(std::forward<A>(a)...));
}

inline Result Fail(const char* what) { return Result(what, "InvalidArgument"); }

inline sdk::Types::UUID Id(uint8_t b) {
  sdk::Types::UUID u;
  u.bytes[0] = b;
  return u;
}
// Made-up ids that differ in their first byte; they are compared with each other and with nothing
// outside the fake.
inline const sdk::Types::UUID kMetal = Id(1), kCuda = Id(2), kCpu = Id(3);

// ---- metadata ----

// Property name -> the variant index of its type, per element kind.
using Schema = std::map<std::string, size_t>;
// The order has to match the alternatives of PropertyValue, because setProperty compares these
// numbers with the variant's index().
enum : size_t { kU8 = 0, kU16, kU32, kBool, kFloat, kText, kBlob, kBlobs, kU16s };

// Returns null for a kind it does not know. The map is static and never changed, so an Element can
// keep the pointer for its whole life.
inline const Schema* SchemaOf(const std::string& kind) {
  static const std::map<std::string, Schema> schemas = {
      {S::Elements::arriRawPictureTrackDescriptor(),
       {{"storedWidth", kU32}, {"storedHeight", kU32}, {"sampledXOffset", kU32},
        {"sampledYOffset", kU32}, {"sampledWidth", kU32}, {"sampledHeight", kU32},
        {"displayXOffset", kU32}, {"displayYOffset", kU32}, {"displayWidth", kU32},
        {"displayHeight", kU32}, {"colorimetricDataSet", kText}, {"pictureEssenceCoding", kText},
        {"colorFilterArrayLayout", kText}, {"flip", kU8}, {"flop", kU8},
        {"unitCalibrationData", kBlob}, {"tbccForwardFilterMap", kU16s},
        {"tbccForwardDataSets", kBlobs}, {"imageProcessingModel", kText},
        {"minimumRequiredImageProcessingVersion", kText}}},
      {S::Elements::textureGen1(),
       {{"temporalProcessingApplied", kBool}, {"noiseReductionMode", kText},
        {"noiseReductionStrength", kFloat}, {"imageSharpness", kFloat}, {"imageDetail", kFloat}}},
      {S::Elements::textureGen2(), {{"temporalProcessingApplied", kBool}, {"textureData", kBlob}}},
      {S::Elements::colorSpace(),
       {{"colorPrimaries", kText}, {"whitePoint", kText}, {"transferCurve", kText}}},
      {S::Elements::arriRawFrameCaptureSet(),
       {{"exposureIndex", kU32}, {"colorTemperature", kU32}, {"tint", kFloat},
        {"ndFilterIndex", kU16}}},
      {sdk::Transform::ArriRawDecoder::Elements::arriRawDecoderParameters(), {{"applyFlip", kBool}}},
      {S::Elements::uncompressedPictureTrackDescriptor(), {{"pixelFormat", kText}, {"pitch", kU32}}},
      {S::Elements::uncompressedFrameCaptureSet(), {}},
  };
  auto it = schemas.find(kind);
  return it == schemas.end() ? nullptr : &it->second;
}

// Properties an element must have to be valid.
inline std::vector<std::string> Required(const std::string& kind) {
  // Kinds not named here have no required properties and are valid even when empty.
  if (kind == S::Elements::arriRawPictureTrackDescriptor())
    return {"storedWidth", "storedHeight", "pictureEssenceCoding"};
  if (kind == S::Elements::arriRawFrameCaptureSet()) return {"exposureIndex"};
  return {};
}

class Element : public Counted<sdk::Metadata::IMetaElement> {
 public:
  // `name` is declared before `schema` and so is set first. The lookup has to use `name`, as
  // `kind` has been moved from by then.
  explicit Element(std::string kind) : name(std::move(kind)), schema(SchemaOf(name)) {}
  std::string kind() const override { return name; }
  bool isValid() const override {
    for (const std::string& p : Required(name))
      if (!values.count(p)) return false;
    return true;
  }
  // Refuses names outside the schema and values of another type without converting, so a 16-bit
  // number for a 32-bit property fails. After a refusal the stored values are unchanged; a second
  // valid call replaces the first value.
  Result setProperty(const char* property, const sdk::Metadata::PropertyValue& v) override {
    std::lock_guard<std::mutex> hold(lock);
    auto it = schema->find(property);
    if (it == schema->end()) return Fail("schema: unknown property");
    if (it->second != v.index()) return Fail("schema: wrong type");
    values[property] = v;
    return {};
  }
  bool getProperty(const char* property, sdk::Metadata::PropertyValue* v) const override {
    std::lock_guard<std::mutex> hold(lock);
    auto it = values.find(property);
    if (it == values.end()) return false;
    *v = it->second;
    return true;
  }
  // Makes the sub-element on first request and returns the same one afterwards. The parent owns it
  // and the caller gets a borrowed pointer. Kinds other than the picture track, and unknown names,
  // give null.
  sdk::Metadata::IMetaElement* subElement(const char* sub) override {
    std::lock_guard<std::mutex> hold(lock);
    const bool known = name == S::Elements::arriRawPictureTrackDescriptor() &&
                       (std::strcmp(sub, S::Elements::textureGen1()) == 0 ||
                        std::strcmp(sub, S::Elements::textureGen2()) == 0 ||
                        std::strcmp(sub, S::Elements::colorSpace()) == 0);
    if (!known) return nullptr;
    // A reference into the map, so that filling `e` also stores the new element.
    SharedPtr<Element>& e = subs[sub];
    if (!e) e = Make<Element>(sub);
    return e.get();
  }
  // The sub-element if it was made.
  Element* Sub(const char* sub) const {
    auto it = subs.find(sub);
    return it == subs.end() ? nullptr : it->second.get();
  }
  // A missing property and one of another type both give `otherwise`. A test that must tell a
  // stored 0 from nothing has to call getProperty.
  template <typename T>
  T Get(const char* property, T otherwise = T()) const {
    sdk::Metadata::PropertyValue v;
    if (!getProperty(property, &v) || !std::holds_alternative<T>(v)) return otherwise;
    return std::get<T>(v);
  }

 private:
  std::string name;
  const Schema* schema;
  // Mutable because getProperty is const and still has to lock.
  mutable std::mutex lock;
  std::map<std::string, sdk::Metadata::PropertyValue> values;
  std::map<std::string, SharedPtr<Element>> subs;
};

// Valid because the elements that reach the fake were made by it; an IMetaElement of another class
// must not be passed.
inline Element* AsElement(sdk::Metadata::IMetaElement* e) { return static_cast<Element*>(e); }

// ---- devices ----

class Block : public Counted<sdk::Platform::IMemoryBlock> {
 public:
  // The vector starts zeroed, so bytes that no one writes, such as row padding, read as 0.
  explicit Block(uint64_t size) : bytes(size) {}
  uint64_t size() const override { return bytes.size(); }
  uint8_t* data() override { return bytes.data(); }

 private:
  std::vector<uint8_t> bytes;
};

class Future : public Counted<sdk::Platform::ITaskFuture> {
 public:
  void wait() override {}
};

// Holds nothing: copies and decoding run on the calling thread, so no work is queued.
class Queue : public Counted<sdk::Platform::ICommandQueue> {};

class Allocator : public Counted<sdk::Platform::IAllocator> {
 public:
  explicit Allocator(uint64_t limit) : limit(limit) {}
  Result allocate(uint64_t size, SharedPtr<sdk::Platform::IMemoryBlock>* out) override {
    // The limit applies to a single block and not to a running total; with a limit of 100, two
    // blocks of 100 both succeed.
    if (size > limit) return Result("allocation beyond the allocator's limit", "OutOfMemory");
    *out = Make<Block>(size);
    return {};
  }

 private:
  uint64_t limit;
};

class Device : public Counted<sdk::Platform::IComputeDevice> {
 public:
  explicit Device(sdk::Types::UUID platform) : platform(platform) {}
  sdk::Types::UUID platformId() const override { return platform; }
  Result makeHostAllocator(uint64_t bytes, SharedPtr<sdk::Platform::IAllocator>* out) override {
    // The CPU device can always make host memory; the knob affects the GPU platforms, so a test
    // can see what happens without it.
    if (!(platform == kCpu) && !knobs.gpuHostAllocator) return Fail("no host memory");
    *out = Make<Allocator>(bytes);
    return {};
  }
  Result makeAllocator(uint64_t bytes, SharedPtr<sdk::Platform::IAllocator>* out) override {
    // The failDevice knobs apply to the CPU device as well.
    if (knobs.failDevice == "allocator") return Result("no memory", "OutOfMemory");
    *out = Make<Allocator>(bytes);
    return {};
  }
  Result makeCommandQueue(SharedPtr<sdk::Platform::ICommandQueue>* out) override {
    if (knobs.failDevice == "queue") return Result("no queue", "DeviceError");
    *out = Make<Queue>();
    return {};
  }
  Result enqueueCopy(sdk::Platform::ICommandQueue*, sdk::Platform::IMemoryBlock* from,
                     sdk::Platform::IMemoryBlock* to,
                     SharedPtr<sdk::Platform::ITaskFuture>* done) override {
    // The target may be larger than the source; its remaining bytes keep what they held.
    if (from->size() > to->size()) return Fail("copy into a smaller block");
    std::memcpy(to->data(), from->data(), from->size());
    *done = Make<Future>();
    return {};
  }

 private:
  sdk::Types::UUID platform;
};

class Devices : public sdk::Platform::IDeviceManager {
 public:
  // The CPU is available without a knob, and an id that is none of the three is not.
  bool isPlatformAvailable(const sdk::Types::UUID& p) override {
    return p == kCpu || (p == kMetal && knobs.metal) || (p == kCuda && knobs.cuda);
  }
  Result makeDevice(const sdk::Types::UUID& p, int32_t index,
                    SharedPtr<sdk::Platform::IComputeDevice>* out) override {
    // There is one device per platform, with index 0. An unavailable platform and the "device"
    // knob give the same error.
    if (!isPlatformAvailable(p) || index != 0 || knobs.failDevice == "device")
      return Result("no such device", "DeviceNotFound");
    *out = Make<Device>(p);
    return {};
  }
};

// ---- decoding ----

class Sample : public Counted<sdk::Transform::IAsyncSample> {
 public:
  Sample(SharedPtr<sdk::Platform::IMemoryBlock> block, SharedPtr<sdk::Metadata::IMetaElement> meta)
      : block(std::move(block)), meta(std::move(meta)) {}
  SharedPtr<sdk::Platform::ITaskFuture> pendingFuture() override { return Make<Future>(); }
  SharedPtr<sdk::Platform::IMemoryBlock> memoryBlock() override { return block; }
  SharedPtr<sdk::Metadata::IMetaElement> metadata() override { return meta; }

 private:
  SharedPtr<sdk::Platform::IMemoryBlock> block;
  SharedPtr<sdk::Metadata::IMetaElement> meta;
};

class Instance : public Counted<sdk::Transform::ITransformInstance> {
 public:
  Instance(uint32_t w, uint32_t h, uint32_t pitch, bool flip) : w(w), h(h), pitch(pitch), flip(flip) {}
  // The command queue and the first allocator are ignored; the picture comes from the `output`
  // allocator.
  Result process(sdk::Transform::IAsyncSample* input, sdk::Platform::ICommandQueue*,
                 sdk::Platform::IAllocator*, sdk::Platform::IAllocator* output,
                 SharedPtr<sdk::Transform::IAsyncSample>* result) override {
    const int now = ++knobs.running;
    // Raises the peak without a lock. When the exchange fails, `most` receives the current value
    // and the test runs again, so the loop ends once the stored peak is at least `now`. With 2 and
    // 3 arriving together, 3 remains in either order.
    for (int most = knobs.mostRunning; now > most && !knobs.mostRunning.compare_exchange_weak(most, now);) {
    }
    // The delay lies between counting up and counting down, so calls that overlap are seen in
    // mostRunning.
    if (knobs.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(knobs.delayMs));
    Result r = Unpack(input, output, result);
    // Unpack reports errors through its Result, so a refused payload also reaches this line, and
    // it is counted in `decodes` too.
    --knobs.running;
    ++knobs.decodes;
    knobs.lastApplyFlip = flip;
    return r;
  }

 private:
  Result Unpack(sdk::Transform::IAsyncSample* input, sdk::Platform::IAllocator* output,
                SharedPtr<sdk::Transform::IAsyncSample>* result) {
    SharedPtr<sdk::Platform::IMemoryBlock> in = input->memoryBlock();
    // Three 16-bit samples make 6 bytes a pixel: 64 by 32 needs 12288. Starting with a 64-bit 6
    // keeps the product from wrapping at 32 bits.
    const uint64_t need = uint64_t{6} * w * h;
    if (!in || in->size() < need) return Result("payload shorter than its picture", "InvalidData");
    // For 64 by 32 the pitch is 772, so the block has 24704 bytes, less what pitchShort takes off.
    // This lets a test see how a decoder handles a block smaller than its descriptor says.
    const uint64_t size = uint64_t{pitch} * h - static_cast<uint64_t>(knobs.pitchShort);
    SharedPtr<sdk::Platform::IMemoryBlock> out;
    if (Result r = output->allocate(size, &out); !r) return r;
    const uint16_t* src = reinterpret_cast<const uint16_t*>(in->data());
    for (uint32_t y = 0; y < h; ++y) {
      float* row = reinterpret_cast<float*>(out->data() + uint64_t{pitch} * y);
      // The second condition stops before a pixel that would pass the end of a shortened block. In
      // the example the last pixel ends at 23932 + 768 = 24700, so up to 4 missing bytes cost just
      // padding and a fifth costs that pixel.
      for (uint32_t x = 0; x < w && (uint64_t{pitch} * y + 12 * (x + 1)) <= size; ++x) {
        // Mirrors within the row: at width 64, output pixel 0 comes from input pixel 63.
        const uint32_t from = flip ? w - 1 - x : x;
        for (int c = 0; c < 3; ++c) row[3 * x + c] = src[(uint64_t{y} * w + from) * 3 + c] / 65535.0f;
      }
    }
    *result = Make<Sample>(out, Make<Element>(S::Elements::uncompressedFrameCaptureSet()));
    return {};
  }

  uint32_t w, h, pitch;
  bool flip;
};

class Transform : public Counted<sdk::Transform::ITransform> {
 public:
  Transform(uint32_t w, uint32_t h, uint32_t pitch, bool flip) : w(w), h(h), pitch(pitch), flip(flip) {}
  Result instantiate(const sdk::Types::UUID& a, const sdk::Types::UUID&, const sdk::Types::UUID&,
                     int32_t, SharedPtr<sdk::Transform::ITransformInstance>* out) override {
    // Checks that the first id is one of the three known ones, not that the platform is switched
    // on; the other ids and the index are ignored.
    if (!(a == kCpu || a == kMetal || a == kCuda)) return Fail("unknown platform");
    *out = Make<Instance>(w, h, pitch, flip);
    return {};
  }

 private:
  uint32_t w, h, pitch;
  bool flip;
};

class Factory : public Counted<sdk::Transform::IDecoderFactory> {
 public:
  // Copies the size out at once and keeps no reference to the descriptor. A refused one leaves the
  // earlier size in place.
  Result setInputDescriptor(sdk::Metadata::IMetaElement* track) override {
    if (!track || track->kind() != S::Elements::arriRawPictureTrackDescriptor() || !track->isValid())
      return Fail("not a valid ARRIRAW picture track");
    w = AsElement(track)->Get<uint32_t>("storedWidth");
    h = AsElement(track)->Get<uint32_t>("storedHeight");
    return {};
  }
  Result setParameters(sdk::Metadata::IMetaElement* p) override {
    // Parameters without applyFlip mean no flip, as Get falls back to false.
    flip = AsElement(p)->Get<bool>("applyFlip");
    return {};
  }
  Result outputDescriptor(int32_t, SharedPtr<sdk::Metadata::IMetaElement>* out) override {
    auto e = Make<Element>(S::Elements::uncompressedPictureTrackDescriptor());
    e->setProperty("pixelFormat", knobs.pixelFormat);
    // Width 64 gives 772 bytes where the pixels take 768. A reader that ignores the pitch and
    // steps by 12 * w goes wrong from the second row on.
    e->setProperty("pitch", static_cast<uint32_t>(12 * w + 4));  // rows padded
    *out = e;
    return {};
  }
  // The pitch is read from the descriptor that is passed in, so this has to be one with a pitch,
  // such as outputDescriptor returns.
  Result makeTransform(sdk::Metadata::IMetaElement* o, SharedPtr<sdk::Transform::ITransform>* out) override {
    *out = Make<Transform>(w, h, AsElement(o)->Get<uint32_t>("pitch"), flip);
    return {};
  }

 private:
  uint32_t w = 0, h = 0;
  bool flip = false;
};

// The ".ari" header as the fake reads it: stored width and height are the
// words at 52 and 56, the flip byte is at 200.
class Library : public sdk::ILibrary {
 public:
  Result initialize(const sdk::Types::UUID*, int32_t, const SharedPtr<sdk::IObject>&,
                    const std::string&) override {
    // A failed start is not counted, so `initialized` stays the number of successful starts less
    // the stops.
    if (!knobs.initMessage.empty()) return Result(knobs.initMessage, "NotLicensed");
    ++initialized;
    return {};
  }
  void uninitialize() override { --initialized; }
  sdk::Types::UUID platformId(PlatformKind kind) override {
    // Inside the class the plain kMetal and kCuda are the enumerators of PlatformKind, so the ids
    // need the namespace in front. Every other kind gives the CPU.
    return kind == kMetal ? fakesdk::kMetal : kind == kCuda ? fakesdk::kCuda : fakesdk::kCpu;
  }
  // The manager is a member of the library and is not reference-counted; callers borrow it.
  sdk::Platform::IDeviceManager* deviceManager() override { return &devices; }
  Result makeDecoderFactory(SharedPtr<sdk::Transform::IDecoderFactory>* out) override {
    *out = Make<Factory>();
    return {};
  }
  Result makeAsyncSample(int32_t, const sdk::Types::Rational& duration,
                         sdk::Metadata::IMetaElement* capture, sdk::Platform::IMemoryBlock* block,
                         sdk::Platform::ITaskFuture*, SharedPtr<sdk::Transform::IAsyncSample>* out) override {
    // Both parts of the duration must be positive: 1001/24000 passes, and a rate of 0 turned into
    // a duration does not.
    if (!capture || !capture->isValid() || duration.numerator <= 0 || duration.denominator <= 0)
      return Fail("invalid frame capture set or duration");
    // The caller keeps its own references, and a SharedPtr made from a raw pointer adds none.
    // Without these two calls the sample's end would release objects that the caller still holds.
    block->addRef();
    capture->addRef();
    *out = Make<Sample>(SharedPtr<sdk::Platform::IMemoryBlock>(block),
                        SharedPtr<sdk::Metadata::IMetaElement>(capture));
    return {};
  }
  SharedPtr<sdk::Metadata::IMetaElement> makeMetaElement(const char* kind) override {
    // Stopping here keeps elements without a schema from being made; setProperty relies on the
    // schema being there.
    if (!SchemaOf(kind)) return {};
    return SharedPtr<sdk::Metadata::IMetaElement>(new Element(kind));
  }
  // Reads up to byte 200, so the header must hold at least 201 bytes.
  Result translateArriRawPictureTrack(const uint8_t* header,
                                      SharedPtr<sdk::Metadata::IMetaElement>* out) override {
    auto e = new Element(S::Elements::arriRawPictureTrackDescriptor());
    uint32_t w, h;
    // Copied instead of read through a cast pointer, because the header bytes need not be aligned
    // for a 32-bit load.
    std::memcpy(&w, header + 52, 4);
    std::memcpy(&h, header + 56, 4);
    e->setProperty("storedWidth", w);
    e->setProperty("storedHeight", h);
    e->setProperty("pictureEssenceCoding", std::string("arriraw_uncompressed_12bit"));
    e->setProperty("flip", header[200]);
    *out = SharedPtr<sdk::Metadata::IMetaElement>(e);
    // The element is handed out even when the size is refused, so the caller has to go by the
    // Result and not by `out`.
    return w && h ? Result() : Fail("header without an image size");
  }
  Result translateArriRawFrameCaptureSet(const uint8_t* header,
                                         SharedPtr<sdk::Metadata::IMetaElement>* out) override {
    auto e = new Element(S::Elements::arriRawFrameCaptureSet());
    uint32_t ei;
    // The exposure index is the word at 116. It is the one property a capture set must have, so
    // the element is valid even with the value 0.
    std::memcpy(&ei, header + 116, 4);
    e->setProperty("exposureIndex", ei);
    *out = SharedPtr<sdk::Metadata::IMetaElement>(e);
    return {};
  }

  int initialized = 0;

 private:
  Devices devices;
};

// Made on the first call and kept until the program ends, so tests that bind it and the exported
// entry point return one and the same object within a program.
inline Library& TheLibrary() {
  static Library library;
  return library;
}

}  // namespace fakesdk
