// Buffers without pixel memory. EmptyImgBuffer stands in for a frame that
// does not exist or could not be made and reads everywhere as the
// missing-image colour (colour 403 of the colour list, read when the buffer
// is built), so consumers need no special case. BlackImgBuffer reads as
// black and transparent. Both drop every write.
#pragma once

#include "image/imgbuffer.h"

// The colour-list entry of the missing-image colour.
constexpr int kColorMissingImage = 403;

class EmptyImgBuffer : public ImgBuffer {
public:
  EmptyImgBuffer(int w, int h);

  // A new EmptyImgBuffer of this size whose colour is read again.
  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  int GetPixelBytes() override;
  int GetAlphaFormat() override;  // always -1
  bool Is16Bit() override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;

private:
  int32_t red, green, blue;  // 0..255
};

class BlackImgBuffer : public ImgBuffer {
public:
  BlackImgBuffer(int w, int h) : ImgBuffer(w, h) {}

  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  int GetPixelBytes() override;
  // Records the format only; no plane is ever allocated.
  void AllocAlpha(int format) override;
  int GetAlphaFormat() override;
  void GetAlphaRow(int x, int y, int n, uint8_t* row) override;
  bool Is16Bit() override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;

private:
  int32_t ownAlphaFormat = 0;
};

// A new EmptyImgBuffer (count 0) in the missing-image colour.
ImgBuffer* NewEmptyImgBuffer(int w, int h);
