// The program's side of the plug-in's images, buffers and logger: frames
// and masks wrapped without copying, frames converted once to float RGB on
// first access, plain byte buffers, and the log routed into the error log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/parallel.h"
#include "ml/mlplugin.h"

class ImgBuffer;

// An image over a program buffer's pixels.
class MLImageImpWrapped : public ML::Image, public ML::ReferenceImp {
public:
  // Without a buffer: no pixels (type 0, format 1), the given rectangle.
  explicit MLImageImpWrapped(const Rect& rect);
  // Over the buffer; `hold` takes a reference that destruction releases.
  MLImageImpWrapped(ImgBuffer* source, bool hold);
  ~MLImageImpWrapped() override;

  Rect getRect() const override { return rect; }
  int32_t getDataType() const override { return dataType; }
  int32_t getChannelFormat() const override { return channelFormat; }
  int32_t getMemoryLayout() const override { return HWC; }
  void* getData() override { return data; }
  const void* getData() const override { return data; }
  void setData(void*) override {}
  int32_t getRowBytes() const override { return rowBytes; }
  int32_t getChannelBytes() const override { return 0; }

  // Reads the rectangle, type, format, pixel address and row step from the
  // source; 8-bit colour rows (stored bottom-up) get a negative step from
  // the last stored row, so that row 0 is the top of the picture.
  void Describe();

  Rect rect{0, 0, 0, 0};
  int32_t dataType = 0;
  int32_t channelFormat = RGBA;
  uint8_t* data = nullptr;
  int32_t rowBytes = 0;
  ImgBuffer* source = nullptr;
  bool holds = false;
};

// A float RGB copy of a frame, made on the first request for its pixels.
class MLImageImpCopied : public ML::Image, public ML::ReferenceImp {
public:
  // Takes over one reference of the source.
  explicit MLImageImpCopied(ImgBuffer* source);
  ~MLImageImpCopied() override;

  Rect getRect() const override;
  int32_t getDataType() const override { return static_cast<int32_t>(ML::DataType::F32); }
  int32_t getChannelFormat() const override { return source ? RGB : RGBA; }
  int32_t getMemoryLayout() const override { return HWC; }
  void* getData() override;
  const void* getData() const override { return const_cast<MLImageImpCopied*>(this)->getData(); }
  void setData(void*) override {}
  int32_t getRowBytes() const override;
  int32_t getChannelBytes() const override { return 0; }

  // Fills the store once, over the pool when there is one.
  void Convert();

  ImgBuffer* source;
  // Not zeroed first: the row tasks write every float, and first touching
  // the pages on the workers is what lets the copy scale.
  std::unique_ptr<float[]> store;
  size_t storeFloats = 0;
};

// Rows of a buffer as float R, G, B into rows of `rowLength` pixels.
class ConvertToFloatBufferTask : public ParallelTask {
public:
  ConvertToFloatBufferTask(ImgBuffer* source, float* destination, int width)
      : source(source), destination(destination), width(width), rowLength(width) {}
  void Run(int first, int count, int threadIndex) override;

  ImgBuffer* source;
  float* destination;
  int width;
  int rowLength;
};

class QilBufferImp : public ML::Buffer, public ML::ReferenceImp {
public:
  // Uninitialised storage of that size.
  explicit QilBufferImp(uint64_t bytes);
  ~QilBufferImp() override;
  uint64_t size() const override { return bytes; }
  void alloc(uint64_t n) override;
  void* get() override { return data; }

private:
  uint64_t bytes = 0;
  uint8_t* data = nullptr;
};

// The plug-in's log: "[E]" lines time-stamped (and shown), "[W]" lines shown
// in the status line too, the rest only logged. The log keeps the whole
// line; the status line shows PluginStatusText of it.
// What the user reads of a plug-in's log line: its first line, without the
// library's tag and level and without the "file:line: " places the
// libraries prefix their errors with, cut to kPluginStatusMaxBytes (an
// ellipsis at the end says so) whatever the line's length.
constexpr size_t kPluginStatusMaxBytes = 1000;
std::string PluginStatusText(const std::string& line);

class LoggerImp : public ML::Logger {
public:
  int32_t getLogLevel() override { return level; }
  void log(const ML::StringPtr& text) override;
  bool enabled = true;
  int32_t level = 0;
};
