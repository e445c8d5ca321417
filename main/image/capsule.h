// Wrappers that own another buffer (their source) and show it under another
// geometry without copying pixels. A wrapper deletes its source outright
// when it is deleted, whatever the source's reference count; ReleaseSource
// ends that ownership. Wrappers nest.
#pragma once

#include "image/imgbuffer.h"

// Wrapper behaviour shared by both classes: forwarding of the slots that
// are not about geometry, with the no-source answers.
class SourceWrapper : public ImgBuffer {
public:
  SourceWrapper(ImgBuffer* source, int w, int h) : ImgBuffer(w, h), src(source) {}
  ~SourceWrapper() override;

  int IsValid() override;
  void OwnPixels() override;
  float GetWhiteLevel() override;
  void SetWhiteLevel(float level) override;
  int GetPixelBytes() override;
  void AllocAlpha(int format) override;
  int GetAlphaFormat() override;
  int FloatKind() override;
  bool Is16Bit() override;
  void GetBounds(RECT* rect) override;
  int IsMono() override;
  ImgBuffer* ReleaseSource() override;
  ImgBuffer* GetSource() override;

protected:
  ImgBuffer* src;
  RECT roi = {0, 0, 0, 0};
};

// Places its source at (x0, y0) inside a canvas of its own size. Outside
// the source's rectangle the canvas reads as black and transparent (grey
// reads answer 0) and drops writes. The offset and size are the creator's
// to get right: the constructor asserts that the source fits.
class ImgCapsule : public SourceWrapper {
public:
  ImgCapsule(ImgBuffer* source, int w, int h, int x0, int y0);

  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  void GetAlphaRow(int x, int y, int n, uint8_t* row) override;
  double GetAlphaAt(double x, double y) override;
  void PutAlphaFromRGBA(int x, int y, int n, const uint8_t* rgba) override;
  void PutAlphaRow(int x, int y, int n, const uint8_t* row) override;
  int GetGrayRow8(int x, int y, int n, uint8_t* row) override;
  int PutGrayRow8(int x, int y, int n, const uint8_t* row) override;
  int GetGrayRow16(int x, int y, int n, uint16_t* row) override;
  int PutGrayRow16(int x, int y, int n, const uint16_t* row) override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;
  int PutGrayRowFloat(int x, int y, int n, const float* row) override;

private:
  // The part of the span x .. x+n-1 of row y inside roi: its first canvas
  // pixel and count; false when nothing of it is inside (or no source).
  bool Clip(int x, int y, int n, int* first, int* count) const;
  template <typename T, typename Op>
  int Read(int x, int y, int n, T* row, int perPixel, Op op);
  template <typename T, typename Op>
  int Write(int x, int y, int n, const T* row, int perPixel, Op op);
};

// Shows one video field (half the frame height) as a full frame by line
// doubling: field row k covers frame rows parity + 2k and parity + 2k + 1;
// rows above the field's first line show field row 0. Columns are not
// mapped and not clipped.
class FieldBuffer : public SourceWrapper {
public:
  FieldBuffer(ImgBuffer* source, int parity, int w, int h);

  ImgBuffer* Clone() override;
  void GetRow8(int x, int y, int n, uint8_t* row) override;
  void PutRow8(int x, int y, int n, const uint8_t* row) override;
  void GetRow16(int x, int y, int n, uint16_t* row) override;
  void PutRow16(int x, int y, int n, const uint16_t* row) override;
  void GetRowFloat(int x, int y, int n, float* row) override;
  void PutRowFloat(int x, int y, int n, const float* row) override;
  void GetAlphaRow(int x, int y, int n, uint8_t* row) override;
  double GetAlphaAt(double x, double y) override;
  void PutAlphaFromRGBA(int x, int y, int n, const uint8_t* rgba) override;
  void PutAlphaRow(int x, int y, int n, const uint8_t* row) override;
  int GetGrayRow8(int x, int y, int n, uint8_t* row) override;
  int PutGrayRow8(int x, int y, int n, const uint8_t* row) override;
  int GetGrayRow16(int x, int y, int n, uint16_t* row) override;
  int PutGrayRow16(int x, int y, int n, const uint16_t* row) override;
  int GetGrayRowFloat(int x, int y, int n, float* row) override;
  int PutGrayRowFloat(int x, int y, int n, const float* row) override;

  int Parity() const { return parity; }

private:
  int SourceRow(int y) const { return y - parity >= 2 ? (y - parity) / 2 : 0; }

  int32_t parity;
};
