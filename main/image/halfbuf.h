// Half-float buffers: GenericHalf (R, G, B halves) and MonoHalf (one half
// per pixel), rows top-down, stride 3w (or w) rounded up to a multiple of 4
// halves. They carry high-dynamic-range frames without clipping and still
// answer every row format of the family at white level W: 8-bit samples are
// value x 255 x W, 16-bit value x 65535 x W, float and half rows unscaled.
//
// Display rows are one look-up per sample in a 65,536-entry byte table;
// buffers at W = 1 share DefaultHalfLut, others own a table for their W.
// Pixel blocks recycle through HalfBlockCache.
#pragma once

#include "image/pixbuf.h"

// The byte table of W = 1, created on first need and never freed.
const uint8_t* DefaultHalfLut();
// Fills a byte table for white level w: (255 x w) x f(h) clamped to 0..255,
// rounded ties to even; not-a-number products give 0.
void BuildHalfLut(uint8_t* table, float w);

class GenericHalf : public FloatingPointImageBuffer<Imath::half> {
public:
  GenericHalf(int w, int h, uint16_t* pix, int owned, float level);
  ~GenericHalf() override;

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  // Copies a borrowed block; the attachment stays.
  void OwnPixels() override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  // n x 3 halves, R, G, B, unchanged.
  void GetRowHalf(int x, int y, int n, uint16_t* row) override;
  void PutRowHalf(int x, int y, int n, const uint16_t* row) override;
  // Throws std::logic_error("channelIndex(): invalid parameter") for a
  // channel outside 0..2.
  int GetChannel(int channel, double x, double y) override;
  float GetWhiteLevel() override;
  void SetWhiteLevel(float level) override;
  int GetPixelBytes() override;
  int FloatKind() override;
  bool Is16Bit() override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;

  const uint8_t* ByteTable() const { return byteTable; }

private:
  uint16_t* Row(int y) { return reinterpret_cast<uint16_t*>(pixels) + static_cast<size_t>(y) * stride; }

  uint8_t* byteTable;
};

class MonoHalf : public ImgBuffer {
public:
  MonoHalf(int w, int h, uint16_t* pix, int owned, float level);
  ~MonoHalf() override;

  bool HasPixels() const { return pixels != nullptr; }
  int Stride() const { return stride; }
  const uint8_t* ByteTable() const { return byteTable; }

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  void OwnPixels() override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  float GetWhiteLevel() override;
  void SetWhiteLevel(float level) override;
  int GetPixelBytes() override;
  int FloatKind() override;
  bool Is16Bit() override;
  int IsMono() override;
  int GetGrayRow8(int x, int y, int n, uint8_t* row) override;
  int PutGrayRow8(int x, int y, int n, const uint8_t* row) override;
  int GetGrayRow16(int x, int y, int n, uint16_t* row) override;
  int PutGrayRow16(int x, int y, int n, const uint16_t* row) override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;
  int PutGrayRowFloat(int x, int y, int n, const float* row) override;

private:
  uint16_t* Row(int y) { return pixels + static_cast<size_t>(y) * stride; }

  uint16_t* pixels = nullptr;
  int32_t stride;
  float whiteLevel = 1.0f;
  uint8_t* byteTable;
  int32_t ownsPixels = 1;  // the value given at construction, kept as is
};

// The half factories: over the given block (owned when `owned`), or over a
// recycled or new one; when no block can be had the answer is an
// EmptyImgBuffer of the same size. Count 0.
ImgBuffer* NewGenericHalf(int w, int h, uint16_t* pix, int owned, float level);
ImgBuffer* NewMonoHalf(int w, int h, uint16_t* pix, int owned, float level);
