/*
 * Writes an object type's results into host memory: JSON as text with a closing NUL, and mask runs
 * as pixels. fillRuns picks the pixel type and the conversion from coverage, and one template does
 * the writing.
 */
#include "ml/nerova/models/YOLO7/shapes.h"

#include <Imath/half.h>

#include <cstring>
#include <string>

namespace YOLO7 {

void writeJsonToBuffer(const ML::Ptr<ML::Buffer>& buffer, const nlohmann::json& doc) {
  // The dump comes first because it throws on strings that are not valid UTF-8; the buffer is then
  // still untouched.
  const std::string text = doc.dump();
  buffer->alloc(text.size() + 1);
  auto* bytes = static_cast<char*>(buffer->get());
  bytes[text.size()] = '\0';
  std::memcpy(bytes, text.data(), text.size());
}

namespace {

template <class T>
void fill(const ML::Ptr<ML::Image>& view, const std::vector<pixelRun>& runs, T value(float)) {
  auto* base = static_cast<uint8_t*>(view->getData());
  const ptrdiff_t rowBytes = view->getRowBytes();
  for (const pixelRun& run : runs) {
    // Runs are not clipped, so their rows and columns must lie inside the view. Rows are stepped
    // in bytes, as a row may be longer than its pixels.
    auto* row = reinterpret_cast<T*>(base + rowBytes * run.y);
    const T v = value(run.coverage);
    for (int32_t x = run.x0; x < run.x1; ++x) row[x] = v;
  }
}

}  // namespace

void fillRuns(const ML::Ptr<ML::Image>& view, const std::vector<pixelRun>& runs) {
  switch (static_cast<ML::DataType>(view->getDataType())) {
    case ML::DataType::U8:
      // Coverage must lie in 0 to 1 to fit the byte; 0.5 becomes 127.
      fill<uint8_t>(view, runs, [](float c) { return static_cast<uint8_t>(c * 255.0f); });
      break;
    case ML::DataType::F16:
      fill<Imath::half>(view, runs, [](float c) { return Imath::half(c); });
      break;
    case ML::DataType::F32:
      fill<float>(view, runs, [](float c) { return c; });
      break;
    default:
      break;  // left cleared
  }
}

}  // namespace YOLO7
