// Images, buffers and the logger handed to the model plug-in.
#include "ml/mlimages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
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

namespace {

const char kEllipsis[] = "\xe2\x80\xa6";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsPathChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '.' || c == '/' || c == '+' || c == '-';
}

// The length of "[" + at least one of `allowed` + "] " at `at`; 0 when none.
size_t BracketTagLength(const std::string& text, size_t at, bool (*allowed)(char)) {
  if (at >= text.size() || text[at] != '[') return 0;
  size_t end = at + 1;
  while (end < text.size() && allowed(text[end])) ++end;
  if (end == at + 1 || text.compare(end, 2, "] ") != 0) return 0;
  return end + 2 - at;
}

bool IsLevelLetter(char c) { return c == 'E' || c == 'W' || c == 'I' || c == 'V' || c == '?'; }

// The length of the library's tag and level ("[Nerova] [E] ", "[W] ") that
// the text starts with; 0 when it has none.
size_t TagLength(const std::string& text) {
  const size_t library = BracketTagLength(text, 0, IsLetter);
  if (library) {
    const size_t level = BracketTagLength(text, library, IsLevelLetter);
    if (level == 4) return library + level;
  }
  const size_t level = BracketTagLength(text, 0, IsLevelLetter);
  return level == 4 ? level : 0;
}

// The length of a place at `at`: a path without blanks that is not a bare
// number (as in a time), a colon, a line number and ": "; 0 when none.
size_t PlaceLength(const std::string& text, size_t at) {
  size_t end = at;
  bool named = false;
  for (; end < text.size() && IsPathChar(text[end]); ++end) named |= IsLetter(text[end]) || text[end] == '/';
  if (!named || end >= text.size() || text[end] != ':') return 0;
  size_t digits = end + 1;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits == end + 1 || text.compare(digits, 2, ": ") != 0) return 0;
  return digits + 2 - at;
}

}  // namespace

// A plain scan, not a regular expression: libstdc++'s matcher recurses once
// per character, and a network's words of 40,000 letters ended the program.
// The first line is cut before it is scanned, whatever the plug-in sends.
std::string PluginStatusText(const std::string& line) {
  const size_t room = kPluginStatusMaxBytes - (sizeof kEllipsis - 1);
  const size_t end = std::min(line.find('\n'), line.size());
  const bool cut = end > room;
  const std::string first =
      line.substr(0, cut ? static_cast<size_t>(Utf8CutPoint(line.c_str(), static_cast<int>(room))) : end);
  std::string text;
  text.reserve(first.size() + sizeof kEllipsis);
  // A place starts the text or follows a blank, one removed place included.
  bool placeMayStart = true;
  for (size_t at = TagLength(first); at < first.size();) {
    if (placeMayStart) {
      if (const size_t place = PlaceLength(first, at)) {
        at += place;
        continue;
      }
    }
    placeMayStart = IsBlank(first[at]);
    text += first[at++];
  }
  if (cut) text += kEllipsis;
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
