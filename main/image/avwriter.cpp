#include "image/avwriter.h"

#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/threadstart.h"
#include "core/base/str.h"
#include "image/avlayer/avlpixbuf.h"
#include "platform/kernel.h"

namespace {

// The queue's label; Linux keeps 15 characters of a thread name.
constexpr char kQueueName[] = "Quillmere.AVsave";

struct CodecRow {
  const char* name;
  AvlCodec codec;
  int proResProfile;
};
const CodecRow kCodecs[] = {
    {"h264", AvlCodec::kH264, 0},
    {"hevc", AvlCodec::kHEVC, 0},
    {"hevcalpha", AvlCodec::kHEVC, 0},
    {"prores422", AvlCodec::kProRes, 2},
    {"prores422lt", AvlCodec::kProRes, 1},
    {"prores422hq", AvlCodec::kProRes, 3},
    {"prores422proxy", AvlCodec::kProRes, 0},
    {"prores4444", AvlCodec::kProRes, 4},
    {"prores4444xq", AvlCodec::kProRes, 5},
};

double RoundHalfAway(double v) { return std::round(v); }

// ".mov" is QuickTime; ".mp4", no extension and anything else MPEG-4.
AvlFileType FileTypeOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return AvlFileType::kMPEG4;
  return AsciiCaseCompare(path.c_str() + dot, ".mov") == 0 ? AvlFileType::kQuickTime
                                                     : AvlFileType::kMPEG4;
}

void LogMovieNote(const std::string& path, const std::string& what) {
  if (!TheErrorLog) return;
  Str line;
  line.Printf("Movie '%s': %s", path.c_str(), what.c_str());
  ErrorLog::Log(TheErrorLog, line);
}

}  // namespace

AVMovieWriter::AVMovieWriter() {
  slotFree = CreateEvent(nullptr, 0, 0, nullptr);
  sampleReady = CreateEvent(nullptr, 0, 0, nullptr);
  done = CreateEvent(nullptr, 0, 0, nullptr);
}

AVMovieWriter::~AVMovieWriter() {
  if (queue.joinable()) {
    // Abandoned while writing: end the queue, keep nothing.
    EndQueue();
    queue.join();
  }
  Discard();
  CloseHandle(slotFree);
  CloseHandle(sampleReady);
  CloseHandle(done);
}

void AVMovieWriter::Discard() {
  writer.reset();
  replacing.reset();  // the temporary goes
}

void AVMovieWriter::TimeBaseOf(double r, int32_t* timescale, int32_t* duration) {
  double n = RoundHalfAway(r);
  if (std::fabs(r - n) < 0.001) {
    *timescale = 600;
    *duration = static_cast<int32_t>(RoundHalfAway(600 / r));
  } else if (std::fabs(r - n / 1.001) < 0.0001) {
    *timescale = static_cast<int32_t>(n * 1000);
    *duration = 1001;
  } else if (std::fabs(100 * r - RoundHalfAway(100 * r)) < 0.001) {
    *timescale = static_cast<int32_t>(RoundHalfAway(100 * r));
    *duration = 100;
  } else {
    *timescale = static_cast<int32_t>(RoundHalfAway(1000 * r));
    *duration = 1000;
  }
}

void AVMovieWriter::PixelAspectOf(double a, int width, int height, int* h, int* v) {
  *h = *v = 1;
  if (std::fabs(a - 1) < 0.002) return;
  if (width == 720 && height == 576 && std::fabs(a - 1.093) < 0.005) {
    *h = 59, *v = 54;
    return;
  }
  for (int k = 1; k <= 1001; ++k) {
    if (a >= 1) {
      double n = RoundHalfAway(a * k);
      if (std::fabs(n / k - a) < 0.001) {
        *h = static_cast<int>(n), *v = k;
        return;
      }
    } else {
      double d = RoundHalfAway(k / a);
      if (d > 0 && std::fabs(k / d - a) < 0.001) {
        *h = k, *v = static_cast<int>(d);
        return;
      }
    }
  }
  // No ratio that close: the nearest in thousandths.
  *h = static_cast<int>(RoundHalfAway(a * 1000)), *v = 1000;
}

int AVMovieWriter::Begin(const char* pathIn, int w, int h, const char* codecName, int colourCode,
                         double aspect, double frameRate, double qualityIn, double kbit) {
  // Everything is checked before any file is made.
  if (writer || !pathIn || !*pathIn) return 0;
  if (w < 4 || h < 4) {
    error = "the frame is smaller than 4 x 4";
    return 0;
  }
  if (!(frameRate > 0) || !std::isfinite(frameRate)) {
    error = "the frame rate must be above 0";
    return 0;
  }
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1.0;
  codec = codecName ? codecName : "";
  quality = qualityIn;
  kbitPerSec = kbit;
  pixelAspect = aspect;
  width = w;
  height = h;
  colour = colourCode;
  path = pathIn;
  TimeBaseOf(frameRate, &timescale, &frameDuration);
  if (timescale <= 0 || frameDuration <= 0) {
    error = "the frame rate gives no time base";
    return 0;
  }
  AvlFileType type = FileTypeOf(path);

  AvlVideoSettings s;
  s.width = w;
  s.height = h;
  PixelAspectOf(aspect, w, h, &s.pixelAspectH, &s.pixelAspectV);
  s.colourCode = colourCode >= 0 && colourCode <= 5 ? colourCode : -1;
  if (codec.empty() || codec == "none") {
    s.codec = AvlCodec::kNone;
  } else {
    s.codec = AvlCodec::kJPEG;
    s.quality = quality / 100;
    for (const CodecRow& row : kCodecs) {
      if (codec != row.name) continue;
      s.codec = row.codec;
      s.proResProfile = row.proResProfile;
    }
    if (s.codec == AvlCodec::kH264 || s.codec == AvlCodec::kHEVC) {
      s.expectedFrameRate = frameRate;
      s.maxKeyFrameInterval = static_cast<int>(RoundHalfAway(frameRate));
      s.averageBitRate = kbit * 1000;
    }
  }
  if (s.codec == AvlCodec::kProRes && type != AvlFileType::kQuickTime) {
    error = "ProRes needs a QuickTime (.mov) file";
    return 0;
  }
  if (!AvlAssetWriter::CanWrite(type, s, &error)) return 0;

  // The muxer writes the temporary beside the movie by its name; the
  // movie gets the mode and owner of the file it replaces when renamed.
  replacing = std::make_unique<ReplacingFile>();
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (!replacing->Open(path.c_str())) {
    error = "cannot create a file in " + folder;
    replacing.reset();
    return 0;
  }
  // A file that only a write in place keeps (one with other names, another
  // user's) cannot be the muxer's: it writes a new file by name.
  if (replacing->InPlace()) {
    error = WayToReplace(path.c_str()) == ReplaceWay::kInPlace
                ? "it has other names or is another user's, and a movie is written as a new file, which would "
                  "part it from them; save the movie under a new name"
                : "cannot create a file in " + folder;
    replacing.reset();
    return 0;
  }
  writer = AvlAssetWriter::Create(replacing->TempName(), type, s, timescale, &error);
  if (!writer) {
    Discard();
    return 0;
  }
  return 1;
}

void AVMovieWriter::AddMetadata(const char* key, const char* value) {
  if (!key || !value || started) return;
  const bool platform = std::strncmp(key, "com.apple.", 10) == 0;
  metadata.push_back(
      {key, value, platform ? AvlKeySpace::kQuickTimeMetadata : AvlKeySpace::kQuickTimeUserData});
}

int AVMovieWriter::SetPixelFormat(int ch, int bits, int rowBytes) {
  if (pixelFormatFixed) return 1;
  if ((ch != 3 && ch != 4) || (bits != 8 && bits != 16)) return 0;
  if (rowBytes < width * (bits == 16 ? 8 : 4)) return 0;
  pixelFormat = bits == 16 ? kAvlPixel64ARGBBE : kAvlPixel32ARGB;
  channels = ch;
  bytesPerRow = rowBytes;
  pixelFormatFixed = 1;
  return 1;
}

bool AVMovieWriter::Start() {
  if (!writer || !pixelFormatFixed) {
    error = writer ? "no pixel format" : "not begun";
    return false;
  }
  for (const std::string& moved : writer->SetMetadata(metadata)) LogMovieNote(path, moved);
  if (!writer->StartWriting(pixelFormat, channels)) {
    error = writer->Error();
    return false;
  }
  const bool running = StartThread(
      "writing the movie",
      [this] {
        char name[16] = {};
        std::memcpy(name, kQueueName, sizeof name - 1);
        pthread_setname_np(pthread_self(), name);
        FeedInput();
      },
      &queue);
  if (!running) {
    // The temporary goes with Discard; nothing is put in place.
    error = "no thread could be started to write the movie";
    failed = true;
    return false;
  }
  started = 1;
  return true;
}

// The queue side of the hand-off. Every way out wakes the caller: a failed
// encoder sets `failed` first, then signals both events, so an AppendFrame
// or Finish waiting on either returns 0 instead of waiting for ever.
void AVMovieWriter::FeedInput() {
  for (;;) {
    SetEvent(slotFree);
    WaitForSingleObject(sampleReady, INFINITE);
    uint8_t* pixels = slot;
    slot = nullptr;
    if (!pixels) {
      if (!writer->MarkAsFinished()) failed = true;
      SetEvent(done);
      return;
    }
    int64_t pts = static_cast<int64_t>(framesFed++) * frameDuration;
    bool ok = writer->AppendPixels(pixels, bytesPerRow, pts, frameDuration);
    std::free(pixels);
    if (!ok) {
      error = writer->Error();
      failed = true;
      SetEvent(slotFree);
      SetEvent(done);
      return;
    }
  }
}

// Hands the queue the empty slot, which finishes the input, and waits until
// it has; false when the encoder failed (then nothing is waited for).
bool AVMovieWriter::EndQueue() {
  if (failed) return false;
  WaitForSingleObject(slotFree, INFINITE);
  if (failed) return false;
  slot = nullptr;
  SetEvent(sampleReady);
  WaitForSingleObject(done, INFINITE);
  return !failed;
}

int AVMovieWriter::AppendFrame(uint8_t* pixels) {
  if (!started && !failed && !Start()) {
    std::free(pixels);
    return 0;
  }
  if (failed) {
    std::free(pixels);
    return 0;
  }
  WaitForSingleObject(slotFree, INFINITE);
  if (failed) {
    SetEvent(slotFree);  // stays open for any later call
    std::free(pixels);
    return 0;
  }
  ++framesAppended;
  slot = pixels;
  SetEvent(sampleReady);
  return 1;
}

int AVMovieWriter::Finish() {
  if (!started) {
    // No frame: nothing is written, and nothing that was there changes;
    // a writer that could not start answers its failure.
    Discard();
    return failed ? 0 : 1;
  }
  bool ok = EndQueue();
  if (queue.joinable()) queue.join();
  ok = ok && writer->FinishWriting();
  if (!ok && error.empty()) error = writer->Error();
  writer.reset();
  if (ok && !replacing->Commit()) {
    error = "cannot put the movie in place";
    ok = false;
  }
  Discard();
  started = 0;
  return ok ? 1 : 0;
}
