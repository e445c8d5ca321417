// The script image object: one counted reference to an image buffer and
// whether it may be changed. A shot frame's buffer is the frame cache's,
// shared with the views, so its object is read-only; every other image
// object is writable and its changes are seen through every copy.
#pragma once

#include "script/tmsref.h"

class ImgBuffer;

class QilImageThing : public TmsRef {
public:
  QilImageThing(Tamsel* interp, int line, ImgBuffer* image, int readOnly = 0);  // takes a reference
  ~QilImageThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  // By the order of the buffers' addresses; 0 for the same buffer.
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilImage"; }
  void Describe(char* buf) override;
  // The size, pixel format, white level, alpha format and read-only flag.
  TmsRef* GetAttr(const char* name, int line) override;
  // "scaling" and "hasAlpha" of a writable image.
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Pixels, rectangles, files, metadata and the derived images.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  ImgBuffer* image;
  int readOnly;
};

// The value as an image object (through a variable), else null.
QilImageThing* AsImageThing(TmsRef* value);

// The largest side "InvertUVMap" makes: a script's numbers must not decide
// how much memory one call takes.
constexpr int kScriptMaxImageSide = 32768;
