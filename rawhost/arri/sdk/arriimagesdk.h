// The ARRI Image SDK as the ARRI helper calls it: our own statement of the
// operations it uses (the SDK itself is ARRI's and not part of this
// program). The library file exports one function, kArriImageSdkEntry,
// that hands back its ILibrary; the free functions below (arriimagesdk.cpp)
// reach the library that Bind was given. Objects are reference counted by
// the library and held in SharedPtr values; every call reports a Result.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ArriImageSdk {

class Result {
 public:
  Result() = default;
  Result(std::string message, std::string code) : ok(false), text(std::move(message)), name(std::move(code)) {}
  explicit operator bool() const { return ok; }
  const std::string& msg() const { return text; }
  const std::string& errorCodeAsText() const { return name; }

 private:
  bool ok = true;
  std::string text;
  std::string name = "Success";
};

class IObject {
 public:
  virtual void addRef() = 0;
  virtual void release() = 0;

 protected:
  virtual ~IObject() = default;
};

// Shared ownership of a library object: a copy takes a reference.
template <typename T>
class SharedPtr {
 public:
  SharedPtr() = default;
  // Adopts a reference the library already took.
  explicit SharedPtr(T* adopt) : p(adopt) {}
  SharedPtr(const SharedPtr& o) : p(o.p) {
    if (p) p->addRef();
  }
  SharedPtr(SharedPtr&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  // From a pointer to a derived type.
  template <typename U>
  SharedPtr(SharedPtr<U> o) : p(o.detach()) {}
  SharedPtr& operator=(SharedPtr o) {
    std::swap(p, o.p);
    return *this;
  }
  ~SharedPtr() {
    if (p) p->release();
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
  void reset() { SharedPtr().swap(*this); }
  // Gives up the reference without releasing it.
  T* detach() { return std::exchange(p, nullptr); }
  void swap(SharedPtr& o) { std::swap(p, o.p); }

 private:
  T* p = nullptr;
};

namespace Types {
struct UUID {
  uint8_t bytes[16] = {};
  bool operator==(const UUID& o) const {
    for (int i = 0; i < 16; ++i)
      if (bytes[i] != o.bytes[i]) return false;
    return true;
  }
};
struct Rational {
  int64_t numerator = 0, denominator = 1;
  Rational() = default;
  Rational(int64_t n, int64_t d) : numerator(n), denominator(d) {}
  Rational operator/(const Rational& o) const {
    return {numerator * o.denominator, denominator * o.numerator};
  }
};
using Blob = std::vector<uint8_t>;
using BlobArray = std::vector<Blob>;
using UInt16Array = std::vector<uint16_t>;
}  // namespace Types

namespace Platform {
class IMemoryBlock : public IObject {
 public:
  virtual uint64_t size() const = 0;
  virtual uint8_t* data() = 0;  // host blocks' bytes
};
class ITaskFuture : public IObject {
 public:
  virtual void wait() = 0;
};
class ICommandQueue : public IObject {};
class IAllocator : public IObject {
 public:
  virtual Result allocate(uint64_t size, SharedPtr<IMemoryBlock>* block) = 0;
};
class IComputeDevice : public IObject {
 public:
  virtual Types::UUID platformId() const = 0;
  virtual Result makeHostAllocator(uint64_t bytes, SharedPtr<IAllocator>* out) = 0;
  virtual Result makeAllocator(uint64_t bytes, SharedPtr<IAllocator>* out) = 0;
  virtual Result makeCommandQueue(SharedPtr<ICommandQueue>* out) = 0;
  virtual Result enqueueCopy(ICommandQueue* queue, IMemoryBlock* from, IMemoryBlock* to,
                             SharedPtr<ITaskFuture>* done) = 0;
};
class IDeviceManager {
 public:
  virtual bool isPlatformAvailable(const Types::UUID& platform) = 0;
  virtual Result makeDevice(const Types::UUID& platform, int32_t index,
                            SharedPtr<IComputeDevice>* out) = 0;

 protected:
  virtual ~IDeviceManager() = default;
};
}  // namespace Platform

namespace Metadata {
using PropertyValue = std::variant<uint8_t, uint16_t, uint32_t, bool, float, std::string,
                                   Types::Blob, Types::BlobArray, Types::UInt16Array>;
inline PropertyValue makePropertyValue(uint8_t v) { return v; }
inline PropertyValue makePropertyValue(uint16_t v) { return v; }
inline PropertyValue makePropertyValue(uint32_t v) { return v; }
inline PropertyValue makePropertyValue(bool v) { return v; }
inline PropertyValue makePropertyValue(float v) { return v; }
inline PropertyValue makePropertyValue(const char* v) { return std::string(v); }
inline PropertyValue makePropertyValue(Types::Blob v) { return v; }
inline PropertyValue makePropertyValue(Types::BlobArray v) { return v; }
inline PropertyValue makePropertyValue(Types::UInt16Array v) { return v; }

// A set of typed properties of one kind, checked against the kind's schema;
// named sub-elements belong to their element.
class IMetaElement : public IObject {
 public:
  virtual std::string kind() const = 0;
  virtual bool isValid() const = 0;
  virtual Result setProperty(const char* name, const PropertyValue& value) = 0;
  // False when the property is not set.
  virtual bool getProperty(const char* name, PropertyValue* value) const = 0;
  virtual IMetaElement* subElement(const char* name) = 0;
};
}  // namespace Metadata

namespace Transform {
class IAsyncSample : public IObject {
 public:
  virtual SharedPtr<Platform::ITaskFuture> pendingFuture() = 0;
  virtual SharedPtr<Platform::IMemoryBlock> memoryBlock() = 0;
  virtual SharedPtr<Metadata::IMetaElement> metadata() = 0;
};
class ITransformInstance : public IObject {
 public:
  virtual Result process(IAsyncSample* input, Platform::ICommandQueue* queue,
                         Platform::IAllocator* scratch, Platform::IAllocator* output,
                         SharedPtr<IAsyncSample>* result) = 0;
};
class ITransform : public IObject {
 public:
  virtual Result instantiate(const Types::UUID& a, const Types::UUID& b, const Types::UUID& c,
                             int32_t flags, SharedPtr<ITransformInstance>* out) = 0;
};
class IDecoderFactory : public IObject {
 public:
  virtual Result setInputDescriptor(Metadata::IMetaElement* pictureTrack) = 0;
  virtual Result setParameters(Metadata::IMetaElement* parameters) = 0;
  virtual Result outputDescriptor(int32_t index, SharedPtr<Metadata::IMetaElement>* out) = 0;
  virtual Result makeTransform(Metadata::IMetaElement* output, SharedPtr<ITransform>* out) = 0;
};
}  // namespace Transform

// What the library file hands back.
class ILibrary {
 public:
  enum PlatformKind : int32_t { kMetal = 0, kCuda = 1, kCpu = 2 };
  virtual Result initialize(const Types::UUID* uuids, int32_t count,
                            const SharedPtr<IObject>& logListener, const std::string& text) = 0;
  virtual void uninitialize() = 0;
  virtual Types::UUID platformId(PlatformKind kind) = 0;
  virtual Platform::IDeviceManager* deviceManager() = 0;
  virtual Result makeDecoderFactory(SharedPtr<Transform::IDecoderFactory>* out) = 0;
  virtual Result makeAsyncSample(int32_t flags, const Types::Rational& duration,
                                 Metadata::IMetaElement* frameCaptureSet,
                                 Platform::IMemoryBlock* block, Platform::ITaskFuture* ready,
                                 SharedPtr<Transform::IAsyncSample>* out) = 0;
  // An empty element of `kind`, or none for a kind the library lacks.
  virtual SharedPtr<Metadata::IMetaElement> makeMetaElement(const char* kind) = 0;
  // From the 4096-byte header of an ".ari" file.
  virtual Result translateArriRawPictureTrack(const uint8_t* header,
                                              SharedPtr<Metadata::IMetaElement>* out) = 0;
  virtual Result translateArriRawFrameCaptureSet(const uint8_t* header,
                                                 SharedPtr<Metadata::IMetaElement>* out) = 0;

 protected:
  virtual ~ILibrary() = default;
};

typedef ILibrary* (*LibraryEntry)();
constexpr const char* kArriImageSdkEntry = "ArriImageSdkLibrary";

// ---- the static part (arriimagesdk.cpp) ----

// The library the functions below reach; set before the first of them.
void Bind(ILibrary* library);
Result initialize(const Types::UUID* uuids, int32_t count, const SharedPtr<IObject>& logListener,
                  const std::string& text);
void uninitialize();
Platform::IDeviceManager* deviceManager();

namespace Platform {
namespace Metal { const Types::UUID& platformId(); }
namespace Cuda { const Types::UUID& platformId(); }
namespace Cpu { const Types::UUID& platformId(); }
}  // namespace Platform

namespace Transform {
namespace ArriRawDecoder {
Result makeFactory(SharedPtr<IDecoderFactory>* out);
namespace Elements {
inline const char* arriRawDecoderParameters() { return "arriRawDecoderParameters"; }
}  // namespace Elements
namespace Properties {
inline const char* applyFlip() { return "applyFlip"; }
}  // namespace Properties
}  // namespace ArriRawDecoder
Result makeAsyncSample(int32_t flags, const Types::Rational& duration,
                       Metadata::IMetaElement* frameCaptureSet, Platform::IMemoryBlock* block,
                       Platform::ITaskFuture* ready, SharedPtr<IAsyncSample>* out);
}  // namespace Transform

namespace Metadata {
SharedPtr<IMetaElement> makeMetaElement(const char* kind);

namespace Structural {
Result translateArriRawPictureTrack(const uint8_t* header, SharedPtr<IMetaElement>* out);
Result translateArriRawFrameCaptureSet(const uint8_t* header, SharedPtr<IMetaElement>* out);

#define QM_ARRI_NAME(n) \
  inline const char* n() { return #n; }
namespace Elements {
QM_ARRI_NAME(arriRawPictureTrackDescriptor)
QM_ARRI_NAME(arriRawFrameCaptureSet)
QM_ARRI_NAME(uncompressedPictureTrackDescriptor)
QM_ARRI_NAME(uncompressedFrameCaptureSet)
QM_ARRI_NAME(textureGen1)
QM_ARRI_NAME(textureGen2)
QM_ARRI_NAME(colorSpace)
}  // namespace Elements
namespace Properties {
QM_ARRI_NAME(storedWidth)
QM_ARRI_NAME(storedHeight)
QM_ARRI_NAME(sampledXOffset)
QM_ARRI_NAME(sampledYOffset)
QM_ARRI_NAME(sampledWidth)
QM_ARRI_NAME(sampledHeight)
QM_ARRI_NAME(displayXOffset)
QM_ARRI_NAME(displayYOffset)
QM_ARRI_NAME(displayWidth)
QM_ARRI_NAME(displayHeight)
QM_ARRI_NAME(colorimetricDataSet)
QM_ARRI_NAME(pictureEssenceCoding)
QM_ARRI_NAME(colorFilterArrayLayout)
QM_ARRI_NAME(flip)
QM_ARRI_NAME(flop)
QM_ARRI_NAME(unitCalibrationData)
QM_ARRI_NAME(tbccForwardFilterMap)
QM_ARRI_NAME(tbccForwardDataSets)
QM_ARRI_NAME(imageProcessingModel)
QM_ARRI_NAME(temporalProcessingApplied)
QM_ARRI_NAME(textureData)
QM_ARRI_NAME(noiseReductionMode)
QM_ARRI_NAME(noiseReductionStrength)
QM_ARRI_NAME(imageSharpness)
QM_ARRI_NAME(imageDetail)
QM_ARRI_NAME(minimumRequiredImageProcessingVersion)
QM_ARRI_NAME(colorPrimaries)
QM_ARRI_NAME(whitePoint)
QM_ARRI_NAME(transferCurve)
QM_ARRI_NAME(exposureIndex)
QM_ARRI_NAME(colorTemperature)
QM_ARRI_NAME(tint)
QM_ARRI_NAME(ndFilterIndex)
QM_ARRI_NAME(pixelFormat)
QM_ARRI_NAME(pitch)
}  // namespace Properties
namespace FlipFlopMode {
inline uint8_t mustBeMirrored() { return 2; }
}  // namespace FlipFlopMode
namespace PixelFormat {
QM_ARRI_NAME(rgb_float_interleaved)
}  // namespace PixelFormat
namespace NoiseReductionMode {
QM_ARRI_NAME(off)
QM_ARRI_NAME(anr1)
}  // namespace NoiseReductionMode
namespace PictureEssenceCoding {
QM_ARRI_NAME(arriraw_uncompressed_12bit)
QM_ARRI_NAME(arriraw_uncompressed_12bit_reverse)
QM_ARRI_NAME(arriraw_uncompressed_13bit)
}  // namespace PictureEssenceCoding
namespace ColorimetricDataSet {
QM_ARRI_NAME(a3_rev_b)
QM_ARRI_NAME(a3_rev_b_fsnd)
QM_ARRI_NAME(a3_rev_c)
QM_ARRI_NAME(a3_rev_c_fsnd)
QM_ARRI_NAME(a2_x)
QM_ARRI_NAME(a2_x_fsnd)
QM_ARRI_NAME(a3_x)
QM_ARRI_NAME(a4_rev_a)
QM_ARRI_NAME(a4_rev_a_fsnd)
QM_ARRI_NAME(a4_rev_a_fsnd_etbcc)
}  // namespace ColorimetricDataSet
namespace ColorFilterArrayLayout {
QM_ARRI_NAME(grbg)
QM_ARRI_NAME(gbrg)
QM_ARRI_NAME(bggr)
QM_ARRI_NAME(rggb)
QM_ARRI_NAME(none)
}  // namespace ColorFilterArrayLayout
namespace ImageProcessingModel {
QM_ARRI_NAME(gen1)
QM_ARRI_NAME(gen2)
QM_ARRI_NAME(gen3)
}  // namespace ImageProcessingModel
namespace ColorPrimaries {
QM_ARRI_NAME(awg3)
QM_ARRI_NAME(awg4)
QM_ARRI_NAME(rec709)
QM_ARRI_NAME(rec2020)
QM_ARRI_NAME(p3)
}  // namespace ColorPrimaries
namespace WhitePoint {
QM_ARRI_NAME(d65)
QM_ARRI_NAME(d60)
QM_ARRI_NAME(dci)
}  // namespace WhitePoint
namespace TransferCurve {
QM_ARRI_NAME(logc3)
QM_ARRI_NAME(logc4)
QM_ARRI_NAME(bt1886)
QM_ARRI_NAME(hlg)
QM_ARRI_NAME(pq)
QM_ARRI_NAME(dci)
}  // namespace TransferCurve
#undef QM_ARRI_NAME
}  // namespace Structural
}  // namespace Metadata

}  // namespace ArriImageSdk
