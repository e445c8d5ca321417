// The interface between the program and the model plug-in: the image,
// buffer and logger types the plug-in sees, the table of its query
// functions, and the host whose operations it calls back during a request.
// The plug-in is built against this header, so the order of the virtual
// operations is part of the interface.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "ml/mlbase.h"

// The program's record of one request; the plug-in only hands it back.
struct MLCallContext;

namespace ML {

class Image : public virtual Reference {
public:
  struct Rect {
    int32_t x0, y0, x1, y1;  // x1, y1 exclusive
  };
  struct RectF {
    float x0, y0, x1, y1;  // two corners in pixels
  };
  enum ChannelFormat : int32_t { RGB = 0, RGBA = 1, R = 2, RG = 3, ARGB = 4, BGR = 5 };
  enum MemoryLayout : int32_t { HWC = 0, CHW = 1 };

  virtual Rect getRect() const = 0;
  virtual int32_t getDataType() const = 0;
  virtual int32_t getChannelFormat() const = 0;
  virtual int32_t getMemoryLayout() const = 0;
  virtual void* getData() = 0;
  virtual const void* getData() const = 0;
  virtual void setData(void* data) = 0;
  // From one row to the next; negative for bottom-up storage.
  virtual int32_t getRowBytes() const = 0;
  virtual int32_t getChannelBytes() const = 0;
};

namespace Util {
// The channels of a pixel in that format.
inline int getNumChannels(int32_t format) {
  switch (format) {
    case Image::RGB: case Image::BGR: return 3;
    case Image::RGBA: case Image::ARGB: return 4;
    case Image::R: return 1;
    case Image::RG: return 2;
    default: throw std::runtime_error(getFileLinePrefix(__FILE__, __LINE__) + "Unexpected channel format!");
  }
}
}  // namespace Util

// An image over pixels someone else owns (a converter's buffer, a host
// buffer), who keeps them alive while the image is used; it never frees
// them. Only the pixel types U8, F16 and F32 can be made.
class ImageImp : public Image, public ReferenceImp {
public:
  // A description without pixels: a format template, or filled by setData.
  ImageImp(Rect rect, ChannelFormat format, MemoryLayout layout, DataType type)
      : ImageImp(rect, format, layout, type, nullptr, 0, 0) {}
  // rowBytes 0: rows packed; channelBytes: the distance between the planes
  // of a CHW image, 0 when not given.
  ImageImp(Rect rect, ChannelFormat format, MemoryLayout layout, DataType type, void* data, int32_t rowBytes,
           int32_t channelBytes)
      : rect(rect), channelFormat(format), memoryLayout(layout), dataType(type), data(data), rowBytes(rowBytes),
        channelBytes(channelBytes) {
    if (type != DataType::U8 && type != DataType::F16 && type != DataType::F32)
      throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) + "Unsupported image data type");
  }

  Rect getRect() const override { return rect; }
  int32_t getDataType() const override { return static_cast<int32_t>(dataType); }
  int32_t getChannelFormat() const override { return channelFormat; }
  int32_t getMemoryLayout() const override { return memoryLayout; }
  void* getData() override { return data; }
  const void* getData() const override { return data; }
  void setData(void* pixels) override { data = pixels; }
  // The stored pitch, else a packed row: all channels of a pixel in HWC, one
  // plane's row in CHW.
  int32_t getRowBytes() const override {
    if (!data)
      throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                               "getRowBytes should not be called on image that does not have a data pointer");
    if (rowBytes != 0) return rowBytes;
    const int64_t width = int64_t(rect.x1) - rect.x0;
    const int64_t channels = memoryLayout == CHW ? 1 : Util::getNumChannels(channelFormat);
    const int64_t packed = width * channels * static_cast<int64_t>(Util::dataTypeSizeMap.at(dataType));
    if (width < 0 || packed > INT32_MAX)
      throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) + "image row size out of range");
    return static_cast<int32_t>(packed);
  }
  // A view on rect, a part of the image's rect in the same coordinates,
  // over the image's own pixels: same format, layout, type and row bytes.
  // The image's own rect answers the image itself. The view holds no
  // reference: its maker keeps the image alive. Only interleaved images
  // have views.
  static Ptr<Image> makeNewImageView(const Ptr<Image>& image, const Rect& rect);

  int32_t getChannelBytes() const override {
    if (!data)
      throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                               "getChannelBytes should not be called on image that does not have a data pointer");
    if (memoryLayout != CHW)
      throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                               "getChannelBytes should only be called on planar (CHW) image");
    if (channelBytes == 0)
      throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                               "not implemented! get packed channel bytes for CHW image!\n");
    return channelBytes;
  }

private:
  Rect rect;
  ChannelFormat channelFormat;
  MemoryLayout memoryLayout;
  DataType dataType;
  void* data;
  int32_t rowBytes;
  int32_t channelBytes;
};

class Buffer : public virtual Reference {
public:
  virtual uint64_t size() const = 0;
  // New storage of that size; the old contents are not kept.
  virtual void alloc(uint64_t bytes) = 0;
  virtual void* get() = 0;
};

class Logger {
public:
  // A line is written when its level is not above the logger's.
  enum Level : int32_t { Error = 0, Warning = 1, Info = 2, Verbose = 3 };
  virtual int32_t getLogLevel() = 0;
  virtual void log(const StringPtr& text) = 0;
  virtual ~Logger() = default;
};

namespace Plugin {

// What a call is about: 1 denoising, 2 up-resolution, 3 optical flow, 4 mask
// propagation, 5 retiming, 6 face detection, 7 interactive segmentation,
// 8 licence-plate detection.
using Target = int32_t;

struct ImageSelector {
  int32_t kind;
  int32_t index;  // -1 stands for 0
};

// Fills the buffer it is given with the result named by a cache key.
using ComputeCallback = Result<Void> (*)(MLCallContext* context, void* callData, const Ptr<Buffer>& buffer);

// The plug-in's query functions, as it hands them to the host.
struct Functions {
  int32_t (*getNumBackends)();
  StringPtr (*getBackendName)(int32_t backend);
  int32_t (*getNumDevices)(int32_t backend);
  StringPtr (*getDeviceName)(int32_t backend, int32_t device);
  // id 100: the number of models of the target; other ids throw.
  int32_t (*getPluginParamInt)(int32_t target, int32_t id, int32_t index);
  // 101 display name, 102 identifier, 103 description; "" out of range.
  StringPtr (*getPluginParamString)(int32_t target, int32_t id, int32_t index);
  void* unused;
};

class Host {
public:
  virtual int32_t callMode(MLCallContext* c) = 0;
  virtual int32_t target(MLCallContext* c) = 0;
  virtual Logger* getLogger(MLCallContext* c) = 0;
  virtual void setModelLoading(MLCallContext* c, int32_t state) = 0;
  virtual int32_t getCurrentFrame(MLCallContext* c) = 0;
  virtual int32_t reserved5(MLCallContext* c) = 0;
  virtual Result<Image::Rect> getRenderRect(MLCallContext* c) = 0;
  virtual Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t frame, Image::Rect rect, ImageSelector which) = 0;
  virtual Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t frame, ImageSelector which) = 0;
  virtual Result<Ptr<Buffer>> getInputBuffer(MLCallContext* c, int32_t frame, int32_t kind) = 0;
  virtual Result<Ptr<Buffer>> allocateBuffer(MLCallContext* c, int32_t unused, uint64_t bytes) = 0;
  virtual StringPtr getBackendName(MLCallContext* c) = 0;
  virtual int32_t getDeviceId(MLCallContext* c) = 0;
  virtual Result<Ptr<Buffer>> getCachedBuffer(MLCallContext* c, void* callData, const StringPtr& key, uint64_t bytes,
                                              ComputeCallback compute) = 0;
  virtual Result<Ptr<Buffer>> findCachedBuffer(MLCallContext* c, const StringPtr& key) = 0;
  virtual bool isCancelled(MLCallContext* c) = 0;
  virtual void setProgress(MLCallContext* c, float progress) = 0;
  virtual float getParamFloat(MLCallContext* c, int32_t id) = 0;
  virtual int32_t getParamInt(MLCallContext* c, int32_t id, int32_t index) = 0;
  virtual StringPtr getParamString(MLCallContext* c, int32_t id) = 0;
  virtual void registerPluginFunctions(MLCallContext* c, Functions functions) = 0;
  virtual ~Host() = default;
};

// The plug-in's exported entries.
using MainEntry = int32_t (*)(Host* host, MLCallContext* context);
using ShutdownEntry = void (*)();

}  // namespace Plugin
}  // namespace ML
