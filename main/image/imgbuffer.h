// ImgBuffer: the one image type of the program. Every frame travels in one;
// consumers read and write rows in the shared row formats below and never
// touch pixel memory except through GetLayout and GetPixels.
//
// Shared row formats (x, y, n, caller-owned row; row 0 is the top row):
//   8-bit colour   3 bytes per pixel, B, G, R
//   16-bit colour  4 uint16 per pixel, R, G, B, spare (ignored on input; a
//                  GetRow16 may leave it or write 0)
//   float colour   3 floats per pixel, R, G, B; full scale = 1 / white level
//   grey rows      1 value per pixel (byte, uint16 or float)
//   alpha row      1 byte per pixel, 0 transparent .. 255 opaque
// Row operations do not check their arguments: the caller keeps 0 <= x,
// 0 <= n, x + n <= Wid() and 0 <= y < Hei(). Only the wrappers clip.
//
// Ownership: a new buffer has refCount 0. Holders AddRef and Release; the
// Release that leaves the count at 0 or below deletes the buffer. A buffer
// that was never shared is deleted directly by its creator.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/tab.h"
#include "core/base/win32.h"
#include "image/imgmeta.h"

// Depth codes of layouts, source depths, factories and readers.
enum : int {
  kDepth8 = 0,
  kDepth16 = 1,
  kDepthHalf = 2,
  kDepthFloat = 3,
};

// Alpha format codes: 1 = a plane of width x height bytes, rows top-down at
// stride width. 0 (fresh) and -1 (explicitly removed) = no plane; alpha then
// follows from the colour (black transparent, anything else opaque).
enum : int {
  kAlphaRemoved = -1,
  kAlphaNone = 0,
  kAlphaPlane = 1,
};

struct ImgLayout {
  int32_t depth;            // depth code
  int32_t bytesPerChannel;  // 1, 2, 2 or 4
  int32_t channels;         // 3 colour, 1 grey
  int32_t width;
  int32_t height;
  int32_t rowBytes;         // bytes from one row of pixel memory to the next
  int32_t hasAlpha;
  int32_t alphaRowBytes;    // width with a plane, else 0
};

class ImgBuffer {
public:
  ImgBuffer(int width, int height);
  ImgBuffer(const ImgBuffer&) = delete;
  ImgBuffer& operator=(const ImgBuffer&) = delete;

  // Virtual operations in their fixed order; every subclass keeps it.
  // The base part frees an owned alpha plane, releases the attachment and
  // destroys the metadata list.
  virtual ~ImgBuffer();
  // Fills the non-null outputs and answers 1 when the class has directly
  // addressable pixels; base 0.
  virtual int GetLayout(ImgLayout* layout, void** pixels, uint8_t** alphaPlane);
  // Copies borrowed pixels into memory of its own, drops the attachment,
  // then OwnAlpha; base: nothing.
  virtual void OwnPixels();
  virtual void OwnAlpha();
  virtual ImgBuffer* GetAttachment();
  // Adds a reference to the new attachment before releasing the old one.
  virtual void SetAttachment(ImgBuffer* buffer);
  virtual int GetSourceDepth();
  virtual void SetSourceDepth(int depth);
  virtual int IsValid();
  virtual int Wid();
  virtual int Hei();
  // A new, independent buffer of the same class and size (count 0, no
  // attachment) with copied pixels, alpha, source depth, frame and metadata.
  virtual ImgBuffer* Clone() = 0;
  virtual void GetRow8(int x, int y, int n, uint8_t* row) = 0;
  virtual void PutRow8(int x, int y, int n, const uint8_t* row) = 0;
  virtual void GetRow16(int x, int y, int n, uint16_t* row) = 0;
  virtual void PutRow16(int x, int y, int n, const uint16_t* row) = 0;
  // Base: through GetRow16 / PutRow16 in pieces of 16 pixels.
  virtual void GetRowFloat(int x, int y, int n, float* row);
  virtual void PutRowFloat(int x, int y, int n, const float* row);
  // Raw rows in the class's own 16-bit storage order (Generic48 only) and
  // half rows (GenericHalf only); elsewhere they fail the assertion "0".
  virtual void GetRowOther(int x, int y, int n, uint16_t* row);
  virtual void PutRowOther(int x, int y, int n, const uint16_t* row);
  virtual void GetRowHalf(int x, int y, int n, uint16_t* row);
  virtual void PutRowHalf(int x, int y, int n, const uint16_t* row);
  // Channel 0 R, 1 G, 2 B of the pixel at (x, y) truncated toward zero, as
  // 0..255; other channels 0.
  virtual int GetChannel(int channel, double x, double y);
  virtual float GetWhiteLevel();
  virtual void SetWhiteLevel(float level);
  // Pixel memory that is directly a bottom-up 24-bit DIB (Generic24 only).
  virtual uint8_t* GetPixels();
  // Bytes the buffer counts for in the RAM cache.
  virtual int GetPixelBytes() = 0;
  virtual int GetAlphaBytes();
  virtual uint8_t* GetAlpha();
  // Frees an owned plane; a non-null plane becomes format 1 with the given
  // ownership, null means no plane (format -1). Owned planes are freed with
  // free().
  virtual void AttachAlpha(uint8_t* plane, int owned);
  // Frees an owned plane and sets the format; format 1 allocates a plane of
  // width x height bytes that the caller fills.
  virtual void AllocAlpha(int format);
  virtual int GetAlphaFormat();
  virtual void GetAlphaRow(int x, int y, int n, uint8_t* row);
  // The 16-bit colour row with GetAlphaRow's alpha x 257 as each pixel's
  // fourth sample. Base: GetRow16, then GetAlphaRow a piece at a time.
  virtual void GetRowRgba16(int x, int y, int n, uint16_t* row);
  // 0.0 .. 1.0 at (x, y) rounded to nearest (ties to even); 0.0 outside.
  virtual double GetAlphaAt(double x, double y);
  // Every fourth byte of rgba, from its first, into the plane (if any).
  virtual void PutAlphaFromRGBA(int x, int y, int n, const uint8_t* rgba);
  virtual void PutAlphaRow(int x, int y, int n, const uint8_t* row);
  // A bottom-up 24-bit DIB showing alpha as grey; the caller frees *pixels
  // with free(). Answers 1.
  virtual int MakeDIB24(BITMAPINFOHEADER* header, uint8_t** pixels);
  // 0 integer samples, 1 half, 2 float.
  virtual int FloatKind();
  virtual bool Is16Bit() = 0;
  // The rectangle of real pixels: the whole buffer, or a wrapper's source.
  virtual void GetBounds(RECT* rect);
  virtual int IsMono();
  // Wrappers hand over their source and forget it; base null.
  virtual ImgBuffer* ReleaseSource();
  virtual ImgBuffer* GetSource();
  // Grey rows: grey classes answer 1; the base answers 0 and writes nothing.
  virtual int GetGrayRow8(int x, int y, int n, uint8_t* row);
  virtual int PutGrayRow8(int x, int y, int n, const uint8_t* row);
  virtual int GetGrayRow16(int x, int y, int n, uint16_t* row);
  virtual int PutGrayRow16(int x, int y, int n, const uint16_t* row);
  virtual int GetGrayRowFloat(int x, int y, int n, float* row) = 0;
  virtual int PutGrayRowFloat(int x, int y, int n, const float* row);
  virtual int MetaCount();
  virtual const char* MetaKey(int idx);
  virtual const char* MetaValue(int idx);
  virtual const char* MetaFind(const char* key);  // "" when absent
  virtual int MetaHas(const char* key);
  virtual void MetaSet(const char* key, const char* value);
  // Stores every entry of the other buffer's list; nothing for null, this
  // buffer or a buffer without a list.
  virtual void MetaCopyFrom(ImgBuffer* other);
  virtual void MetaMerge(const ImgMetadata* list);

  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) delete this;
  }
  int RefCount() const { return refCount.load(std::memory_order_relaxed); }

protected:
  // Clone's common tail: source depth, frame and metadata of `from`.
  void CopyStateFrom(ImgBuffer* from);
  // Frees the plane when owned; leaves alpha null.
  void DropAlpha();

  std::atomic<int32_t> refCount{0};
  int32_t width;
  int32_t height;

public:
  // Frame number of the shot that the pixels show; set by whoever fills
  // the buffer, copied by Clone.
  int32_t frame = 0;
  // The frame could not be read: this stands in for it (the fetcher's
  // placeholder and what the preprocessor made of it). Copied by Clone.
  bool standIn = false;

protected:
  ImgBuffer* attachment = nullptr;
  uint8_t* alpha = nullptr;
  int32_t alphaOwned = 1;
  int32_t alphaFormat = kAlphaNone;
  int32_t sourceDepth = -1;
  ImgMetadata* meta = nullptr;
};
