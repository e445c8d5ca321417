// Images, buffers and the logger handed to the model plug-in.
#include "ml/mlimages.h"

#include <cstring>
#include <regex>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/imgbuffer.h"

MLImageImpWrapped::MLImageImpWrapped(const Rect& rect) : rect(rect) {}

MLImageImpWrapped::MLImageImpWrapped(ImgBuffer* source, bool hold) : source(source), holds(hold && source) {
  if (holds) source->AddRef();
  if (source) Describe();
}

MLImageImpWrapped::~MLImageImpWrapped() {
  if (holds) source->Release();
}

void MLImageImpWrapped::Describe() {
  RECT bounds{};
  source->GetBounds(&bounds);
  rect = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  const int kind = source->FloatKind();
  dataType = kind == 2 ? 9 : kind == 1 ? 8 : source->Is16Bit() ? 2 : 0;
  channelFormat = source->IsMono() ? R : kind != 0 ? RGB : BGR;
  data = nullptr;
  rowBytes = 0;
  ImgLayout layout{};
  void* pixels = nullptr;
  if (!source->GetLayout(&layout, &pixels, nullptr)) return;
  data = static_cast<uint8_t*>(pixels);
  rowBytes = layout.rowBytes;
  if (layout.bytesPerChannel == 1 && layout.channels == 3 && source->GetPixels() && layout.height > 0) {
    data += static_cast<ptrdiff_t>(rowBytes) * (layout.height - 1);
    rowBytes = -rowBytes;
  }
}

MLImageImpCopied::MLImageImpCopied(ImgBuffer* source) : source(source) {}

MLImageImpCopied::~MLImageImpCopied() {
  if (source) source->Release();
}

ML::Image::Rect MLImageImpCopied::getRect() const {
  if (!source) return {0, 0, 0, 0};
  return {0, 0, source->Wid(), source->Hei()};
}

int32_t MLImageImpCopied::getRowBytes() const { return source ? source->Wid() * 12 : 0; }

void* MLImageImpCopied::getData() {
  Convert();
  return store.get();
}

void ConvertToFloatBufferTask::Run(int first, int count, int) {
  for (int y = first; y < first + count; ++y)
    source->GetRowFloat(0, y, width, destination + static_cast<size_t>(y) * rowLength * 3);
}

void MLImageImpCopied::Convert() {
  if (store || !source || source->GetPixelBytes() == 0) return;
  const int w = source->Wid(), h = source->Hei();
  if (w <= 0 || h <= 0) return;
  storeFloats = static_cast<size_t>(w) * h * 3;
  store.reset(new float[storeFloats]());  // zeros where a source leaves rows unwritten
  ConvertToFloatBufferTask task(source, store.get(), w);
  if (ThePool && ThePool->threads > 1) {
    const int t = ThePool->threads;
    ParallelPool::Run(ThePool, &task, 0, h, (h + 2 * t - 1) / (2 * t));
  } else {
    task.Run(0, h, 0);
  }
}

QilBufferImp::QilBufferImp(uint64_t n) : bytes(n), data(n ? new uint8_t[n] : nullptr) {}

QilBufferImp::~QilBufferImp() { delete[] data; }

void QilBufferImp::alloc(uint64_t n) {
  uint8_t* fresh = n ? new uint8_t[n] : nullptr;
  delete[] data;
  data = fresh;
  bytes = n;
}

std::string PluginStatusText(const std::string& line) {
  std::string text = line.substr(0, line.find('\n'));
  // "[Nerova] [E] " and the like.
  static const std::regex kTag(R"(^(\[[A-Za-z_]+\] )?\[[EWIV?]\] )");
  text = std::regex_replace(text, kTag, "");
  // Places are a path without blanks (not a bare number, as in a time), a
  // colon, a line number and ": ".
  static const std::regex kPlace(R"((^|\s)[A-Za-z0-9_./+-]*[A-Za-z_/][A-Za-z0-9_./+-]*:[0-9]+: )");
  std::string before;
  while (before != text) {
    before = text;
    text = std::regex_replace(text, kPlace, "$1");
  }
  return text;
}

void LoggerImp::log(const ML::StringPtr& text) {
  if (!enabled || !TheErrorLog) return;
  const std::string line = ML::text(text);
  const std::string status = PluginStatusText(line);
  if (line.size() >= 3 && line.find("[E]") != std::string::npos)
    ErrorLog::LogStamped(TheErrorLog, line.c_str(), status.c_str());
  else if (line.size() >= 3 && line.find("[W]") != std::string::npos)
    ErrorLog::Message(TheErrorLog, line.c_str(), status.c_str());
  else
    ErrorLog::Log(TheErrorLog, line.c_str());
}
