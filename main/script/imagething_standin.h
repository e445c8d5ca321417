// Stand-in for the script image object until the scene's script bindings
// are built: one counted reference to an image buffer, or none.
#pragma once

#include "script/tmsref.h"

class ImgBuffer;

class QilImageThing : public TmsRef {
public:
  QilImageThing(Tamsel* interp, int line, ImgBuffer* image);  // takes a reference
  ~QilImageThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  // By the order of the buffers' addresses; 0 for the same buffer.
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilImage"; }
  void Describe(char* buf) override;
  ImgBuffer* image;
};

// The value as an image object (through a variable), else null.
QilImageThing* AsImageThing(TmsRef* value);
