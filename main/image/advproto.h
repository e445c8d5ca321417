// The camera-raw helper protocol: what passes between the main program and
// a helper process (arrihost, brawhost, r3dhost) over a loopback TCP
// connection, and the shared-memory area through which frame pixels travel.
// Both sides include this header; the client is advlink.h / advreader.h.
//
// All integers are little-endian; fields follow each other without gaps.
// A counted text is an int32 length n (counting the terminating NUL) and n
// bytes. Requests are a 16-byte AdvNetRequest and a body; replies a 40-byte
// AdvNetReply and a body (see the reply layouts below).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/readparams.h"

static_assert(std::endian::native == std::endian::little,
              "the helper protocol is little-endian and sent as laid out in memory");

enum AdvCommand : int32_t {
  ADVCMD_QUIT = 0,
  ADVCMD_CONFIGURE = 2,
  ADVCMD_OPEN = 3,
  ADVCMD_CLOSE = 4,
  ADVCMD_GETFRAME = 5,
  ADVCMD_READSTILL = 6,
  ADVCMD_ATTACH = 7,
  ADVCMD_RELEASE = 8,
};

// Pixel format codes: the low six bits of the reply's pixel format field;
// ADVPIX_ALPHA adds a separate plane of one byte per pixel.
enum AdvPixel : int32_t {
  ADVPIX_BGR8 = 0,
  ADVPIX_BGR16 = 1,
  ADVPIX_RGBHALF = 2,
  ADVPIX_RGBFLOAT = 3,
  ADVPIX_ALPHA = 0x100,
};
constexpr int32_t kAdvPixelCodeMask = 0x3F;

// Clip ids: -1 no clip (a free slot, a failed open), -2 a request without one.
constexpr int32_t INVALID_CLIP_ID = -1;
constexpr int32_t kAdvNoClip = -2;

// The helper's side of a counted text in a request: 1 .. this many bytes.
constexpr int32_t kAdvMaxRequestText = 10000;
inline bool AdvTextFits(const char* text) { return std::strlen(text) + 1 <= kAdvMaxRequestText; }
// The default port of a helper started without "-l".
constexpr int kAdvDefaultPort = 55500;
// The prefix of the shared-memory names; 16 hex digits follow.
constexpr char kAdvShmPrefix[] = "/QilI";

struct AdvNetRequest {
  int32_t command;
  int32_t slot;   // -1 in a release
  int32_t clip;   // attach: the block size in bytes; -2 when no clip is named
  int32_t frame;  // get-frame: index; release: index count; attach: block count; else -1
};
static_assert(sizeof(AdvNetRequest) == 16, "request header is 16 bytes");

struct AdvNetReply {
  int32_t command;
  int32_t errorLength;  // counts the NUL; 0 success without text
  int32_t slot;
  int32_t clip;
  int32_t frame;
  int16_t pixelFormat;  // code | ADVPIX_ALPHA, -1 without image
  int16_t depthCode;    // the request's, -1 without image
  int32_t width;
  int32_t height;
  int32_t blockCount;  // frame replies: indices that follow; 0 inline or no image
  int32_t metaCount;   // frame replies: key/value pairs that follow
};
static_assert(sizeof(AdvNetReply) == 40, "reply header is 40 bytes");
static_assert(offsetof(AdvNetReply, pixelFormat) == 20 && offsetof(AdvNetReply, width) == 24,
              "reply fields at their wire offsets");

// The 12 bytes that follow an open reply's header, before its error text.
struct AdvOpenInfo {
  int32_t frameCount;
  float aspect;     // displayed width / height
  float frameRate;  // frames per second
};
static_assert(sizeof(AdvOpenInfo) == 12, "open reply body is 12 bytes");

// Bytes per colour pixel of a format code (0 .. 3), 0 for any other.
inline int AdvBytesPerPixel(int code) {
  static const int kBytes[] = {3, 6, 6, 12};
  return code >= 0 && code <= 3 ? kBytes[code] : 0;
}

// How a frame of w x h in format code `code` (with or without an alpha
// plane) lies in blocks of blockSize bytes. All in 64 bits; colourRows 0
// means a colour row does not fit one block (the frame must go inline).
struct AdvBlockPlan {
  int64_t colourRows = 0;    // R: colour rows per block
  int64_t alphaRows = 0;     // A: alpha rows per block
  int64_t colourBlocks = 0;  // ceil(h / R)
  int64_t alphaBlocks = 0;   // ceil(h / A) with alpha, else 0
  int64_t Total() const { return colourBlocks + alphaBlocks; }
};
inline AdvBlockPlan AdvPlanBlocks(int64_t w, int64_t h, int code, bool alpha, int64_t blockSize) {
  AdvBlockPlan p;
  int64_t bpp = AdvBytesPerPixel(code);
  if (w <= 0 || h <= 0 || bpp == 0 || blockSize <= 0) return p;
  p.colourRows = blockSize / (w * bpp);
  p.alphaRows = blockSize / w;
  if (p.colourRows == 0 || (alpha && p.alphaRows == 0)) {
    p.colourRows = p.alphaRows = 0;
    return p;
  }
  p.colourBlocks = (h + p.colourRows - 1) / p.colourRows;
  if (alpha) p.alphaBlocks = (h + p.alphaRows - 1) / p.alphaRows;
  return p;
}

// The inline pixel bytes of a frame: colour rows then, with alpha, the plane.
inline int64_t AdvInlineBytes(int64_t w, int64_t h, int code, bool alpha) {
  return h * (w * AdvBytesPerPixel(code) + (alpha ? w : 0));
}
