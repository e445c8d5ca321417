// The Blackmagic RAW library's interfaces as brawhost uses them. The
// library cannot be shipped with this program: it is loaded at run time
// from the bundle's Frameworks (bmdlibs.h). Objects are COM-shaped: every
// interface begins with the query, add-reference and release slots, and
// every call answers a result code where 0 is success.
#pragma once

#include <cstdint>

typedef int32_t BmdResult;
constexpr BmdResult kBmdOk = 0;
constexpr BmdResult kBmdNotImplemented = static_cast<BmdResult>(0x80000001u);
constexpr BmdResult kBmdFail = static_cast<BmdResult>(0x80004005u);

// Texts cross the interface as UTF-8 C strings owned by the library.
typedef const char* BmdString;

typedef uint32_t BmdFourCC;
constexpr BmdFourCC BmdCode(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint8_t>(d);
}

// Variant types of metadata values.
enum BmdVariantType : int32_t {
  kBmdVariantEmpty = 0,
  kBmdVariantU8 = 1,
  kBmdVariantS16 = 2,
  kBmdVariantU16 = 3,
  kBmdVariantS32 = 4,
  kBmdVariantU32 = 5,
  kBmdVariantFloat32 = 6,
  kBmdVariantString = 7,
  kBmdVariantSafeArray = 8,
};

struct BmdSafeArray;  // opaque: read through the library's array functions

struct BmdVariant {
  BmdVariantType vt;
  union {
    uint8_t uint8Value;
    int16_t int16Value;
    uint16_t uint16Value;
    int32_t int32Value;
    uint32_t uint32Value;
    float float32Value;
    BmdString stringValue;
    BmdSafeArray* arrayValue;
  };
};

// The library's exported functions, bound by name.
typedef BmdResult (*BmdVariantInitFn)(BmdVariant* v);
typedef BmdResult (*BmdSafeArrayGetVartypeFn)(BmdSafeArray* a, BmdVariantType* type);
typedef BmdResult (*BmdSafeArrayGetBoundFn)(BmdSafeArray* a, uint32_t dimension, long* bound);
typedef BmdResult (*BmdSafeArrayAccessDataFn)(BmdSafeArray* a, void** data);

class IBmdUnknown {
 public:
  virtual BmdResult QueryInterface(const uint8_t* iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IBmdUnknown() = default;
};

class IBlackmagicRawMetadataIterator : public IBmdUnknown {
 public:
  virtual BmdResult Next() = 0;
  virtual BmdResult GetKey(BmdString* key) = 0;
  virtual BmdResult GetData(BmdVariant* data) = 0;

 protected:
  ~IBlackmagicRawMetadataIterator() = default;
};

// Interface ids for the query slot: 16 bytes each.
struct BmdInterfaceId {
  uint8_t bytes[16];
};
extern const BmdInterfaceId kIID_BlackmagicRawConfiguration;
extern const BmdInterfaceId kIID_BlackmagicRawConfigurationEx;

// The interop code of devices that share nothing with a graphics API.
constexpr BmdFourCC kBmdInteropNone = BmdCode('n', 'o', 'n', 'e');
// Access of CPU resources made for GPU results: CPU read and write.
constexpr BmdFourCC kBmdUsageCpuReadWrite = BmdCode('r', 'c', 'w', 'c');

class IBlackmagicRawClip;
class IBlackmagicRawJob;
class IBlackmagicRawFrame;
class IBlackmagicRawProcessedImage;
class IBlackmagicRawCallback;

class IBlackmagicRawPipelineDevice : public IBmdUnknown {
 public:
  // In: the pipeline asked; out: the device's pipeline, context and queue.
  virtual BmdResult GetPipeline(BmdFourCC* pipeline, void** context, void** commandQueue) = 0;

 protected:
  ~IBlackmagicRawPipelineDevice() = default;
};

class IBlackmagicRawPipelineIterator : public IBmdUnknown {
 public:
  virtual BmdResult Next() = 0;  // fails after the last device
  virtual BmdResult CreateDevice(IBlackmagicRawPipelineDevice** device) = 0;

 protected:
  ~IBlackmagicRawPipelineIterator() = default;
};

class IBlackmagicRawConfiguration : public IBmdUnknown {
 public:
  virtual BmdResult IsPipelineSupported(BmdFourCC pipeline, bool* supported) = 0;
  virtual BmdResult SetFromDevice(IBlackmagicRawPipelineDevice* device) = 0;

 protected:
  ~IBlackmagicRawConfiguration() = default;
};

class IBlackmagicRawResourceManager : public IBmdUnknown {
 public:
  virtual BmdResult CreateResource(void* context, void* commandQueue, uint32_t sizeBytes,
                                   BmdFourCC type, BmdFourCC usage, void** resource) = 0;
  virtual BmdResult ReleaseResource(void* context, void* commandQueue, void* resource,
                                    BmdFourCC type) = 0;
  virtual BmdResult CopyResource(void* context, void* commandQueue, void* source,
                                 BmdFourCC sourceType, void* destination,
                                 BmdFourCC destinationType, uint32_t sizeBytes,
                                 bool asynchronous) = 0;

 protected:
  ~IBlackmagicRawResourceManager() = default;
};

class IBlackmagicRawConfigurationEx : public IBmdUnknown {
 public:
  virtual BmdResult GetResourceManager(IBlackmagicRawResourceManager** manager) = 0;

 protected:
  ~IBlackmagicRawConfigurationEx() = default;
};

// The codec; the configuration interfaces come from its query slot.
class IBlackmagicRaw : public IBmdUnknown {
 public:
  virtual BmdResult OpenClip(BmdString path, IBlackmagicRawClip** clip) = 0;
  virtual BmdResult SetCallback(IBlackmagicRawCallback* callback) = 0;
  virtual BmdResult FlushJobs() = 0;  // returns when every submitted job has completed

 protected:
  ~IBlackmagicRaw() = default;
};

class IBlackmagicRawFactory : public IBmdUnknown {
 public:
  virtual BmdResult CreateCodec(IBlackmagicRaw** codec) = 0;
  virtual BmdResult CreatePipelineIterator(BmdFourCC pipeline, BmdFourCC interop,
                                           IBlackmagicRawPipelineIterator** iterator) = 0;

 protected:
  ~IBlackmagicRawFactory() = default;
};

class IBlackmagicRawJob : public IBmdUnknown {
 public:
  virtual BmdResult Submit() = 0;
  virtual BmdResult SetUserData(void* data) = 0;
  virtual BmdResult GetUserData(void** data) = 0;

 protected:
  ~IBlackmagicRawJob() = default;
};

class IBlackmagicRawClip : public IBmdUnknown {
 public:
  virtual BmdResult GetWidth(uint32_t* width) = 0;
  virtual BmdResult GetHeight(uint32_t* height) = 0;
  virtual BmdResult GetFrameCount(uint64_t* count) = 0;
  virtual BmdResult GetFrameRate(float* rate) = 0;
  virtual BmdResult GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) = 0;
  virtual BmdResult CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job) = 0;

 protected:
  ~IBlackmagicRawClip() = default;
};

class IBlackmagicRawFrame : public IBmdUnknown {
 public:
  virtual BmdResult SetResourceFormat(BmdFourCC format) = 0;
  virtual BmdResult GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) = 0;
  virtual BmdResult GetTimecode(BmdString* timecode) = 0;
  // Neither clip nor frame processing attributes are passed (null).
  virtual BmdResult CreateJobDecodeAndProcessFrame(void* clipAttributes, void* frameAttributes,
                                                   IBlackmagicRawJob** job) = 0;

 protected:
  ~IBlackmagicRawFrame() = default;
};

class IBlackmagicRawProcessedImage : public IBmdUnknown {
 public:
  virtual BmdResult GetWidth(uint32_t* width) = 0;
  virtual BmdResult GetHeight(uint32_t* height) = 0;
  virtual BmdResult GetResource(void** resource) = 0;
  virtual BmdResult GetResourceType(BmdFourCC* type) = 0;
  virtual BmdResult GetResourceFormat(BmdFourCC* format) = 0;
  virtual BmdResult GetResourceSizeBytes(uint32_t* sizeBytes) = 0;

 protected:
  ~IBlackmagicRawProcessedImage() = default;
};

// Every job's completion arrives here, on the library's threads.
class IBlackmagicRawCallback : public IBmdUnknown {
 public:
  virtual void ReadComplete(IBlackmagicRawJob* job, BmdResult result, IBlackmagicRawFrame* frame) = 0;
  virtual void DecodeComplete(IBlackmagicRawJob* job, BmdResult result) = 0;
  virtual void ProcessComplete(IBlackmagicRawJob* job, BmdResult result,
                               IBlackmagicRawProcessedImage* image) = 0;
  // The library's other notifications (trims, sidecar files, pipelines).
  virtual void TrimProgress(IBlackmagicRawJob* job, float progress) = 0;
  virtual void TrimComplete(IBlackmagicRawJob* job, BmdResult result) = 0;
  virtual void SidecarMetadataParseWarning(IBlackmagicRawClip* clip, BmdString file,
                                           uint32_t line, BmdString info) = 0;
  virtual void SidecarMetadataParseError(IBlackmagicRawClip* clip, BmdString file,
                                         uint32_t line, BmdString info) = 0;
  virtual void PreparePipelineComplete(void* userData, BmdResult result) = 0;
  virtual ~IBlackmagicRawCallback() = default;
};

// The library's entry point.
typedef IBlackmagicRawFactory* (*BmdCreateFactoryFn)();
