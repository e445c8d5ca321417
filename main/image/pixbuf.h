// The pixel buffers: 8-bit, 16-bit and float, colour and grey, each with
// pixel memory of its own or borrowed. Rows of every class are rounded up to
// a multiple of 4 samples, so Generic24 memory is a ready bottom-up 24-bit
// DIB and rows of all classes stay aligned.
//
// Storage (w = width, h = height):
//   Generic24    B, G, R bytes, bottom-up, stride 3w up to a multiple of 4
//   Generic48    B, G, R uint16, top-down, stride 3w up to a multiple of 4
//   GenericFloat R, G, B floats, top-down, stride 3w up to a multiple of 4
//   Mono24 / Mono48 / MonoFloat   one sample, top-down, stride w up to 4
// Conversions: 8 to 16 bits x 257, 16 to 8 the high byte (so the integer
// classes work out GetRowRgba16's alpha from its 16-bit colour), integer
// to float v x (1 / (level x full)), float to integer f x (level x full)
// clamped and rounded ties to even; a grey class given a colour row keeps G.
//
// Construction over given pixels uses them (owned when `owned` is non-zero);
// without pixels it takes the spare block of exactly the needed size or
// makes one plain allocation. When that fails HasPixels() is false and the
// creator must replace the buffer by a placeholder (the factories do).
#pragma once

#include <Imath/half.h>

#include <cstdint>

#include "image/imgbuffer.h"

template <typename T>
class ImageBufferStorage : public ImgBuffer {
public:
  ImageBufferStorage(int w, int h, int samplesPerRow, T* pix, int owned);
  ~ImageBufferStorage() override;

  bool HasPixels() const { return pixels != nullptr; }
  int Stride() const { return stride; }  // samples per row

  void OwnPixels() override;

protected:
  size_t BlockSamples() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }

  T* pixels = nullptr;
  int32_t stride;
  uint8_t ownsPixels = 1;
};

template <typename T>
class FloatingPointImageBuffer : public ImageBufferStorage<T> {
public:
  FloatingPointImageBuffer(int w, int h, int samplesPerRow, T* pix, int owned, float level)
      : ImageBufferStorage<T>(w, h, samplesPerRow, pix, owned), whiteLevel(level) {}

protected:
  float whiteLevel;
};

class Generic24 : public ImageBufferStorage<uint8_t> {
public:
  Generic24(int w, int h, uint8_t* pix, int owned);

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void GetRowRgba16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  int GetChannel(int channel, double x, double y) override;
  uint8_t* GetPixels() override;
  int GetPixelBytes() override;
  bool Is16Bit() override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;

private:
  uint8_t* Row(int y) { return pixels + static_cast<size_t>(height - 1 - y) * stride; }
};

class Generic48 : public ImageBufferStorage<uint16_t> {
public:
  Generic48(int w, int h, uint16_t* pix, int owned);

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void GetRowRgba16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  // n x 3 samples in storage order B, G, R.
  void GetRowOther(int x, int y, int n, uint16_t* row) override;
  void PutRowOther(int x, int y, int n, const uint16_t* row) override;
  int GetPixelBytes() override;
  bool Is16Bit() override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;

private:
  uint16_t* Row(int y) { return pixels + static_cast<size_t>(y) * stride; }
};

class GenericFloat : public FloatingPointImageBuffer<float> {
public:
  GenericFloat(int w, int h, float* pix, int owned, float level);

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  // Throws std::logic_error("channelIndex(): invalid parameter") for a
  // channel outside 0..2.
  int GetChannel(int channel, double x, double y) override;
  float GetWhiteLevel() override;
  void SetWhiteLevel(float level) override;
  int GetPixelBytes() override;
  int FloatKind() override;
  bool Is16Bit() override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;

private:
  float* Row(int y) { return pixels + static_cast<size_t>(y) * stride; }
};

class Mono24 : public ImageBufferStorage<uint8_t> {
public:
  Mono24(int w, int h, uint8_t* pix, int owned);

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void GetRowRgba16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  int GetChannel(int channel, double x, double y) override;
  int GetPixelBytes() override;
  bool Is16Bit() override;
  int IsMono() override;
  int GetGrayRow8(int x, int y, int n, uint8_t* row) override;
  int PutGrayRow8(int x, int y, int n, const uint8_t* row) override;
  int GetGrayRow16(int x, int y, int n, uint16_t* row) override;
  int PutGrayRow16(int x, int y, int n, const uint16_t* row) override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;
  int PutGrayRowFloat(int x, int y, int n, const float* row) override;

private:
  uint8_t* Row(int y) { return pixels + static_cast<size_t>(y) * stride; }
};

// Mono48 and MonoFloat keep their fields themselves, in the order the
// family's layout gives (pixels, stride, [white level,] owns flag).
class Mono48 : public ImgBuffer {
public:
  Mono48(int w, int h, uint16_t* pix, int owned);
  ~Mono48() override;

  bool HasPixels() const { return pixels != nullptr; }
  int Stride() const { return stride; }

  int GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) override;
  void OwnPixels() override;
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void GetRowRgba16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  int GetPixelBytes() override;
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
  int32_t ownsPixels = 1;
};

class MonoFloat : public ImgBuffer {
public:
  MonoFloat(int w, int h, float* pix, int owned, float level);
  ~MonoFloat() override;

  bool HasPixels() const { return pixels != nullptr; }
  int Stride() const { return stride; }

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
  float* Row(int y) { return pixels + static_cast<size_t>(y) * stride; }

  float* pixels = nullptr;
  int32_t stride;
  float whiteLevel;
  int32_t ownsPixels = 1;
};

// Samples per row of a buffer whose pixels hold `samples` values per row.
inline int RoundedStride(int samples) { return (samples + 3) & ~3; }
