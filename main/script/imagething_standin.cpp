// The script image object stand-in: see the header.
#include "script/imagething_standin.h"

#include <cstdio>
#include <cstring>

#include "image/imgbuffer.h"

// The reference taken here belongs to this object until its destructor releases it. A null image
// is allowed and takes no reference.
QilImageThing::QilImageThing(Tamsel* interp, int line, ImgBuffer* image) : TmsRef(interp, line), image(image) {
  if (image) image->AddRef();
}

QilImageThing::~QilImageThing() {
  if (image) image->Release();
}

// The constructor takes another reference, so both objects share one buffer and each releases its
// own.
TmsRef* QilImageThing::Clone() { return new QilImageThing(interp, line, image); }

double QilImageThing::Compare(TmsRef* other) {
  // The cast below is unchecked, so the type name must match first.
  if (std::strcmp(other->TypeName(), "QilImage") != 0) return TmsRef::Compare(other);
  ImgBuffer* theirs = static_cast<QilImageThing*>(other)->image;
  return image < theirs ? -1 : image > theirs ? 1 : 0;
}

void QilImageThing::Describe(char* buf) { std::snprintf(buf, 256, "QilImage %p", static_cast<void*>(image)); }

QilImageThing* AsImageThing(TmsRef* value) {
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (!v || std::strcmp(v->TypeName(), "QilImage") != 0) return nullptr;
  return static_cast<QilImageThing*>(v);
}
