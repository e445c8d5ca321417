// Test fixture: an OpenGL view without a display (a pbuffer on a surfaceless
// or device EGL display) with its context current, a y-down pixel
// projection and read-back of the rendered pixels.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"

class OffscreenGLTest : public ::testing::Test {
 protected:
  static constexpr int kViewW = 160, kViewH = 128;

  static LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmOffscreenGL";
    RegisterClass(&wc);
  }
  void SetUp() override {
    static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};
    hwnd_ = CreateWindowEx(0, "QmOffscreenGL", "gl", WS_POPUP, 0, 0, kViewW, kViewH, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(hwnd_, nullptr);
    view_ = GLViewCreate(kFormat, hwnd_);
    ASSERT_NE(view_, nullptr);
    GLViewMakeCurrent(view_);
    GetGLViewBackingSize(hwnd_, &w_, &h_);
  }
  void TearDown() override {
    if (view_) GLViewDestroy(view_);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // Pixel coordinates with y growing downwards, cleared to black.
  void BeginFrame() {
    glViewport(0, 0, w_, h_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w_, h_, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // 0xRRGGBB of pixel (x, y) of a ReadBack.
  uint32_t Rgb(const std::vector<unsigned char>& px, int x, int y) const {
    const unsigned char* p = &px[(static_cast<size_t>(y) * w_ + x) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  // Every pixel's RGBA, top row first.
  std::vector<unsigned char> ReadBack() {
    std::vector<unsigned char> rgba(static_cast<size_t>(w_) * h_ * 4), top(rgba.size());
    glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < h_; ++y)
      std::copy(rgba.begin() + (h_ - 1 - y) * w_ * 4, rgba.begin() + (h_ - y) * w_ * 4, top.begin() + y * w_ * 4);
    return top;
  }

  HWND hwnd_ = nullptr;
  MyGLView* view_ = nullptr;
  int w_ = 0, h_ = 0;
};

// A zero-filled BMP image: the header's size and bit count set, pixel rows
// from dataStart.
inline std::vector<unsigned char> BmpHeader(int w, int h, int bits, size_t dataStart, size_t pixelBytes) {
  std::vector<unsigned char> v(dataStart + pixelBytes, 0);
  for (int i = 0; i < 4; ++i) {
    v[18 + i] = static_cast<unsigned char>(w >> (8 * i));
    v[22 + i] = static_cast<unsigned char>(h >> (8 * i));
  }
  v[0] = 'B';
  v[1] = 'M';
  v[28] = static_cast<unsigned char>(bits);
  return v;
}

// A 32-bit BMP image, cells of one colour each (0xRRGGBBAA), icon order row
// by row from the top.
inline std::vector<unsigned char> Strip(int w, int h, int cw = 1, int ch = 1, std::vector<uint32_t> colours = {0}) {
  std::vector<unsigned char> v = BmpHeader(w, h, 32, 54, static_cast<size_t>(w) * h * 4);
  const int perRow = w / cw;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t cell = static_cast<size_t>(y / ch * perRow + x / cw);
      uint32_t c = cell < colours.size() ? colours[cell] : 0;
      unsigned char* p = &v[54 + (static_cast<size_t>(h - 1 - y) * w + x) * 4];
      p[0] = c >> 8 & 255;   // blue
      p[1] = c >> 16 & 255;  // green
      p[2] = c >> 24;        // red
      p[3] = c & 255;
    }
  }
  return v;
}

