// Toolbar definitions and arrangements from outside: the bytes as a
// definitions file (the user folder's "camtool14.xml" may be edited by
// hand) and as the older one-text arrangement kept in the view settings.
// Either reader must take any input without fault; the bars read must take
// an arrangement, resizes of the view and a save.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzinput.h"
#include "prefs/wfpreset.h"
#include "ui/oglfont.h"
#include "ui/oglmovable.h"

namespace {

// Text bars measure with a font of even glyphs (no OpenGL, no system fonts).
OGLFont* EvenFont() {
  static OGLFont* font = [] {
    OGLFont* f = new OGLFont();
    for (OGLGlyph& g : f->glyphs) g.width = 6;
    f->lineHeight = 16;
    f->ascent = 10;
    return f;
  }();
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OGLMovableBars bars;
  bars.nomwid = 640;
  bars.nomhei = 480;
  OGLMovableBars::LoadDefinitionsFromFile(&bars, fuzzinput::AsFile(data, size, ".xml"), EvenFont(), nullptr,
                                          "Cam");
  if (bars.bars.Count() == 0) bars.NewBar("View", EvenFont(), nullptr, 32, "Cam");
  OGLMovableBars::OnViewResize(&bars, 800, 600);
  WFPreset* arrangement = nullptr;
  const std::string text = fuzzinput::AsText(data, size);
  ParseLegacyToolbarSettings(text.c_str(), &arrangement);
  OGLMovableBars::ApplySettings(&bars, arrangement);
  OGLMovableBars::OnViewResize(&bars, 1920, 1080);
  OGLMovableBars::OnViewResize(&bars, 100, 50);
  OGLMovableBars::SaveSettings(&bars, &arrangement);
  delete arrangement;
  return 0;
}
