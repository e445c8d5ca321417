/*
 * Gives the image writers their shared parts: turning a depth map into a grey frame, default
 * answers about what a writer can do, and path helpers that number files and swap extensions.
 * WriteDepth ends in the derived writer's WriteFrame, so a writer gets depth output without code
 * of its own. The path functions refuse a result that does not fit instead of cutting it.
 */
#include "image/movieout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/alloc.h"

BaseMovieOutput::~BaseMovieOutput() = default;

int BaseMovieOutput::WriteDepth(const float* values) {
  const size_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
  // The extra byte keeps the request above zero for an empty frame.
  uint8_t* pixels = static_cast<uint8_t*>(RetryMalloc(4 * w * h + 1));
  // Both the values and the frame run bottom-up: no reordering.
  for (size_t i = 0; i < w * h; ++i) {
    // Not clamped: a value outside 0..1 wraps around, as it always has.
    long r = std::lrint(values[i] * 255.0f);
    // 0.25 gives r = 64 and so grey 191.
    uint8_t g = static_cast<uint8_t>(~r & 0xFF);
    pixels[4 * i + 0] = pixels[4 * i + 1] = pixels[4 * i + 2] = g;
    pixels[4 * i + 3] = 255;
  }
  int result = WriteFrame(pixels, 255);
  std::free(pixels);
  return result;
}

void BaseMovieOutput::EditSettings(HWND, Str*) {}
int BaseMovieOutput::HasSettings() { return 0; }
int BaseMovieOutput::IsMovie() { return 0; }
int BaseMovieOutput::IsSequence() { return 1; }
int BaseMovieOutput::SupportsAlpha() { return 0; }

bool BaseMovieOutput::SetOutputPath(const char* path) {
  size_t n = path ? std::strlen(path) : 0;
  // n leaves out the terminator, so 259 characters is the longest path taken. A null path counts
  // as empty and succeeds.
  if (n >= sizeof outputPath) {
    outputPath[0] = 0;
    return false;
  }
  std::memcpy(outputPath, path ? path : "", n + 1);
  return true;
}

bool AdvanceFrameNumber(char* path, int size) {
  std::string p(path);
  size_t dot = p.rfind('.');
  // Signed, because i reaches -1 for ".bmp" or "99.bmp", and the insert below then lands at
  // position 0.
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(dot == std::string::npos ? p.size() : dot) - 1;
  bool done = false;
  for (; i >= 0; --i) {
    char c = p[i];
    if (c >= '0' && c <= '8') {
      p[i] = static_cast<char>(c + 1);
      done = true;
      break;
    }
    if (c != '9') break;
    p[i] = '0';
  }
  // Every digit carried, or there were none: a new leading "1".
  if (!done) p.insert(static_cast<size_t>(i + 1), 1, '1');
  if (p.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return true;
}

bool ReplaceExtension(char* out, int size, const char* path, const char* ext) {
  Str folder, name, joined;
  Str(path).SplitPath(nullptr, &folder, &name, nullptr);
  joined.MakePath(nullptr, folder, name, ext);
  if (joined.Len() >= size) return false;
  std::memcpy(out, joined.Text(), static_cast<size_t>(joined.Len()) + 1);
  return true;
}
