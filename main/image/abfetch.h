// ABfetch: the movie fetcher behind the movie reader. A fetcher opens one
// movie, builds its table of frame times, reports the movie's properties and
// hands out one decoded frame at a time in an ABResp.
//
// Calling order: construct, SetWriteTimingFile, Open, the property
// operations, then FetchFrame from any thread any number of times, Cancel
// before deleting. A fetcher whose Open failed is only deleted.
//
// Two fetchers exist: BVfetch (decodes samples itself, needs a container
// that indexes its samples) is tried first; AVfetch (an image generator with
// a look-ahead of requests) opens what BVfetch cannot.
#pragma once

class ABResp;

class ABfetch {
 public:
  ABfetch() = default;
  ABfetch(const ABfetch&) = delete;
  ABfetch& operator=(const ABfetch&) = delete;

  // Virtual operations in their fixed order; both fetchers keep it.
  virtual ~ABfetch();
  virtual int Open(const char* path) = 0;  // 1 success, 0 failure
  virtual int Cancel() = 0;                // stops decoding, empties caches; 1
  // 1 (default): the fetcher may write its timing side file.
  virtual void SetWriteTimingFile(int flag) = 0;
  virtual int Width() = 0;  // of frame 0
  virtual int Height() = 0;
  virtual int FrameCount() = 0;
  virtual double Aspect() = 0;     // natural width / natural height, 1.0 for height 0
  virtual double FrameRate() = 0;  // refined from the frame times
  virtual int DepthCode() = 0;     // 0 8-bit, 1 16-bit LE, 2 16-bit BE, -1 unknown
  virtual int HardwareDecode() = 0;
  virtual int HasAlpha() = 0;
  virtual int ProResKind() = 0;  // 0 none, 1 the 422 family, 2 the 4444 family
  // 1 and a new response in *out (the caller deletes it after copying the
  // pixels); 0 and *out null when the frame cannot be had. wantAlpha is the
  // reader's flag; the fetchers deliver what the movie has either way.
  virtual int FetchFrame(int index, int wantAlpha, ABResp** out) = 0;
  virtual int MetaCount();
  virtual const char* MetaKey(int i);  // null outside 0..MetaCount()-1
  virtual const char* MetaValue(int i);
  // Why Open refused a movie that it could name a reason for, or null.
  virtual const char* Refusal() { return nullptr; }
  // FetchFrame in two: this takes the frame's turn at the decoder, and the
  // response's MakePixels then makes the pixels on the caller's thread,
  // beside other fetches. Base: FetchFrame, whose pixels are already made.
  virtual int FetchDecoded(int index, int wantAlpha, ABResp** out) {
    return FetchFrame(index, wantAlpha, out);
  }
};

// One decoded frame. Pixels stay valid until the response is deleted.
class ABResp {
 public:
  ABResp() = default;
  ABResp(const ABResp&) = delete;
  ABResp& operator=(const ABResp&) = delete;
  virtual ~ABResp();  // frees the timecode text; subclasses free the pixels
  // Sets pixels for a response of FetchDecoded; false when they cannot be
  // made. Before pixels is read; a second call answers as the first.
  virtual bool MakePixels() { return pixels != nullptr; }

  void* pixels = nullptr;    // first row, rows top-down
  double seconds = 0;        // presentation time
  int bitsPerComponent = 0;  // 8; 16 little-endian; 17 big-endian 16-bit
  int bitsPerPixel = 0;      // 24, 32 or 64
  int bytesPerRow = 0;
  int channels = 0;          // 3, 4 (the fourth is alpha), 0 not stated
  char* timecode = nullptr;  // malloc'd text or null
};
