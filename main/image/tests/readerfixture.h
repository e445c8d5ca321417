// What the reader tests share: the preference store, a folder of their own
// and small BMP files written byte by byte (the BMP reader's own tests hold
// it to ImageMagick), so sequences of any size are cheap to make.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/imgbuffer.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

namespace readertest {

struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

inline void UsePrefs() {
  if (!TheWFPrefs) WFPStore::Create();
}

inline void SetPref(int id, double value) {
  UsePrefs();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(id, value);
  TheWFPStore->Accept("Test preference");
}

inline void SetPrefText(int id, const char* text) {
  UsePrefs();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(text, id);
  TheWFPStore->Accept("Test preference");
}

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A 24-bit BMP of w x h whose every pixel is (r, g, b).
inline void WriteBMP(const std::string& path, int w, int h, uint8_t r = 10, uint8_t g = 20,
                     uint8_t b = 30) {
  int row = (3 * w + 3) & ~3;
  std::vector<uint8_t> f(54 + static_cast<size_t>(row) * h, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  Put32(f, 10, 54);
  Put32(f, 14, 40);
  Put32(f, 18, w);
  Put32(f, 22, h);
  Put16(f, 26, 1);
  Put16(f, 28, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &f[54 + static_cast<size_t>(y) * row + 3 * x];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  WriteTextFile(path, std::string(f.begin(), f.end()));
}

// Answers every message box with one button and records what was asked.
struct BoxRecorder {
  static inline int answer = IDOK;
  static inline int count = 0;
  static inline std::string lastText, lastCaption;
  static int Hook(int templateId, const char* caption, const char* text) {
    if (templateId != -1) return kNoAnswer;
    ++count;
    lastText = text ? text : "";
    lastCaption = caption ? caption : "";
    return answer;
  }
  BoxRecorder(int a) {
    answer = a;
    count = 0;
    previous = SetDialogAnswerHook(Hook);
  }
  ~BoxRecorder() { SetDialogAnswerHook(previous); }
  DialogAnswerHook previous;
};

}  // namespace readertest
