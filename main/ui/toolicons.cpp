#include "ui/toolicons.h"

#include "ui/oglicons.h"

extern const unsigned char kToolIconStrip2x[];
extern const unsigned kToolIconStrip2xSize;
extern const unsigned char kToolIconStrip1x[];
extern const unsigned kToolIconStrip1xSize;

void ToolIconStrips(const unsigned char** strip2x, size_t* size2x, const unsigned char** strip1x,
                    size_t* size1x) {
  *strip2x = kToolIconStrip2x;
  *size2x = kToolIconStrip2xSize;
  *strip1x = kToolIconStrip1x;
  *size1x = kToolIconStrip1xSize;
}

void LoadToolIcons(OGLIcons* icons) {
  const unsigned char *a, *b;
  size_t na, nb;
  ToolIconStrips(&a, &na, &b, &nb);
  OGLIcons::Load(icons, a, na, kToolIconCell, kToolIconCell, b, nb, 0);
}
