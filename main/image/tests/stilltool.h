// What the still-image format tests share: reading through a format
// reader, our pixels as floats beside oiiotool's dump, running the other
// outside tools, and the error log captured in a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/tests/dpxtool.h"
#include "image/tests/imagetool.h"
#include "platform/dlghook.h"
#include "testing/testutil.h"

namespace stilltool {

struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

using ReadFn = ImgBuffer* (*)(const char*, const ReadOptions*);

inline BufPtr Read(ReadFn fn, const std::string& path, int kind = -1, int alpha = 1, double stops = 0) {
  ReadOptions o;
  o.alphaRequest = alpha;
  o.depthCode = kind;
  o.exposureStops = stops;
  return BufPtr(fn(path.c_str(), &o));
}

// Our pixels as floats, R, G, B (and A from the alpha plane with
// `withAlpha`), top row first, integer buffers normalised to 0..1.
inline std::vector<float> Pixels(ImgBuffer* b, bool withAlpha) {
  std::vector<float> v;
  const int w = b->Wid();
  std::vector<float> row(3 * w);
  std::vector<uint16_t> row16(4 * w);
  std::vector<uint8_t> row8(3 * w), a(w);
  for (int y = 0; y < b->Hei(); ++y) {
    if (b->FloatKind()) {
      b->GetRowFloat(0, y, w, row.data());
    } else if (b->Is16Bit()) {
      b->GetRow16(0, y, w, row16.data());
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[3 * x + k] = row16[4 * x + k] / 65535.0f;
    } else {
      b->GetRow8(0, y, w, row8.data());
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[3 * x + k] = row8[3 * x + 2 - k] / 255.0f;
    }
    b->GetAlphaRow(0, y, w, a.data());
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) v.push_back(row[3 * x + k]);
      if (withAlpha) v.push_back(a[x] / 255.0f);
    }
  }
  return v;
}

// Our pixels in the tool's raw layout: R, G, B (and A with `alpha`), 8-bit
// bytes or 16-bit big-endian samples.
inline std::vector<uint8_t> Raw(ImgBuffer* b, bool alpha, int depth) {
  std::vector<uint8_t> v;
  const int w = b->Wid();
  std::vector<uint8_t> row(3 * w), a(w);
  std::vector<uint16_t> row16(4 * w);
  for (int y = 0; y < b->Hei(); ++y) {
    b->GetRow8(0, y, w, row.data());
    b->GetRow16(0, y, w, row16.data());
    b->GetAlphaRow(0, y, w, a.data());
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) {
        if (depth == 8) v.push_back(row[3 * x + 2 - k]);
        else v.push_back(row16[4 * x + k] >> 8), v.push_back(row16[4 * x + k] & 0xFF);
      }
      if (alpha) {
        v.push_back(a[x]);
        if (depth == 16) v.push_back(a[x]);
      }
    }
  }
  return v;
}

// ImageMagick's RGB bytes, 16-bit samples big-endian.
inline std::vector<uint8_t> Dump(const std::string& path, int depth) {
  return imagetool::Dump(path, "rgb", depth, "-endian MSB");
}

// The largest difference of two equally long lists (1e9 when they differ
// in length).
inline float MaxDiff(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9f;
  float m = 0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

// A Debian tool by name, or "" when it is not installed.
inline std::string Tool(const char* name) {
  std::string path = std::string("/usr/bin/") + name;
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

inline bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints on its standard output.
inline std::string Output(const std::string& command, const std::string& scratch) {
  if (std::system((command + " > '" + scratch + "' 2>/dev/null").c_str()) != 0) return {};
  return ReadTextFile(scratch);
}

// A fixture made by ImageMagick in the test's folder: `args` end with the
// output format ("PNG24:") or the file name is the whole output.
inline std::string MagickFile(const std::string& name, const std::string& args) {
  std::string path = TestFolder() + "/" + name;
  size_t space = args.rfind(' ');
  bool format = !args.empty() && args.back() == ':' && space != std::string::npos;
  std::string command = format ? args.substr(0, space) + " " + args.substr(space + 1) + "'" + path + "'"
                               : args + " '" + path + "'";
  EXPECT_TRUE(imagetool::Run(command)) << command;
  return path;
}

// A fixture made by oiiotool in the test's folder.
inline std::string OiioFile(const std::string& name, const std::string& args) {
  std::string path = TestFolder() + "/" + name;
  EXPECT_TRUE(dpxtool::Run(args + " -o '" + path + "'")) << args;
  return path;
}

// Fixtures made by one run of oiiotool, each (name, args) from an image of
// its own; their paths. Output settings (-d, --compression, ...) carry over
// to the files after, so each one states every setting it depends on.
inline std::vector<std::string> OiioFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::string> paths;
  std::string args;
  for (const auto& [name, fileArgs] : files) {
    paths.push_back(TestFolder() + "/" + name);
    args += fileArgs + " -o '" + paths.back() + "' ";
  }
  EXPECT_TRUE(dpxtool::Run(args)) << args;
  return paths;
}

// The process-wide error log, pointed at a file for one test.
class LogCapture {
public:
  LogCapture() {
    path = MakeTempDir("stilllog") + "/log.txt";
    ErrorLog::InitAt(&log, path.c_str(), false);
    previous = TheErrorLog;
    TheErrorLog = &log;
  }
  ~LogCapture() { TheErrorLog = previous; }
  std::string Text() {
    ErrorLog::Flush(&log);
    return ReadTextFile(path);
  }

private:
  ErrorLog log;
  ErrorLog* previous;
  std::string path;
};

// Answers every message box with OK and keeps its last caption and text,
// for the tests of writers that report their own failures.
class BoxCapture {
public:
  BoxCapture() { previous = SetDialogAnswerHook(Answer); }
  ~BoxCapture() { SetDialogAnswerHook(previous); }
  static std::string& Last() {
    static std::string text;
    return text;
  }

private:
  static int Answer(int, const char* caption, const char* text) {
    Last() = std::string(caption ? caption : "") + ": " + (text ? text : "");
    return IDOK;
  }
  DialogAnswerHook previous;
};

}  // namespace stilltool

#define QM_NEED_TOOL(name)                                                    \
  do {                                                                        \
    if (stilltool::Tool(name).empty()) GTEST_SKIP() << name << " missing";    \
  } while (0)
