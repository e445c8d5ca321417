// Movable toolbars drawn into an offscreen OpenGL view and read back: the
// text style's tints and highlights, and the icon style's icon choice.
#include <gtest/gtest.h>

#include <memory>

#include "ui/oglfont.h"
#include "ui/oglicons.h"
#include "ui/oglmovable.h"
#include "ui/tests/offscreengl.h"

namespace {

class OGLMovableDrawTest : public OffscreenGLTest {
 protected:
  // The font and icons are released before the base class ends its part, as their textures belong
  // to the GL context. The font may be absent, because only one test makes it; icons_ starts out
  // zeroed and is freed in both cases.
  void TearDown() override {
    if (font_) OGLFont::Release(font_.get());
    OGLIcons::Free(&icons_);
    OffscreenGLTest::TearDown();
  }
  std::vector<unsigned char> Draw(const OGLMovableBar* bar) {
    BeginFrame();
    OGLMovableBar::DrawGL(bar, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    // Drawing must leave no GL error behind and a line width of 1, the GL default, so that
    // whatever is drawn next is not affected by the bar.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    return ReadBack();
  }
  // Samples a little inside the corner, clear of the edge. The buttons drawn in these tests have
  // empty names, so no glyph covers the spot. The shift leaves red out of 0xRRGGBB.
  int Red(const std::vector<unsigned char>& px, const RECT& r) { return Rgb(px, r.left + 3, r.top + 3) >> 16; }

  std::unique_ptr<OGLFont> font_;
  OGLIcons icons_{};
};

TEST_F(OGLMovableDrawTest, TextButtonsShowTintCheckedColourAndHighlights) {
  font_.reset(new OGLFont());
  OGLFont::LoadCurrent(font_.get());
  OGLMovableBars c;
  OGLMovableBar* bar = c.NewBar("T", font_.get(), nullptr, 32, "Cam");
  for (int id = 1; id <= 4; ++id) OGLMovableBar::AddButton(bar, id, "", "", "", "");
  OGLMovableBar::AddButton(bar, 1, "", "", "", "");  // shares the first one's state
  bar->txtonly = 1;
  bar->stacked = 1;
  bar->location = POINT{2, 0};
  OGLMovableBar::Layout(bar);
  // Pixels can be read back only where the bar lies inside the frame.
  ASSERT_LE(bar->barRect.bottom, h_);
  bar->buttons[0]->checked = 1;
  // Button colours carry red in the low byte, whereas Rgb returns it in the high one, hence
  // 0xFF0000 in the checks.
  bar->buttons[0]->colour = 0x0000FF;  // red
  bar->buttons[1]->hot = 1;
  bar->buttons[2]->pressed = 1;  // pressed, the mouse gone: white
  bar->buttons[4]->checked = 0;  // its own field is not read
  std::vector<unsigned char> px = Draw(bar);
  const int plain = Red(px, bar->buttons[3]->rect);
  EXPECT_EQ(Rgb(px, bar->buttons[0]->rect.left + 3, bar->buttons[0]->rect.top + 3), 0xFF0000u) << "checked: its colour";
  EXPECT_EQ(Rgb(px, bar->buttons[4]->rect.left + 3, bar->buttons[4]->rect.top + 3), 0xFF0000u) << "the same id";
  // The tint at 0.4 over a base of 0.18 gives 0.2 + 0.108 = 0.308, about 79 of 255. Half of that
  // plus 0.25 gives 103 for the hot button. The pressed one has an even index and a tint of 0.6,
  // which leads to 0.739 or about 188.
  EXPECT_NEAR(plain, 255 * (0.5 * 0.4 + 0.18 * 0.6), 3);   // odd index: the cool tint
  EXPECT_NEAR(Red(px, bar->buttons[1]->rect), 255 * (0.25 + 0.5 * (0.5 * 0.4 + 0.18 * 0.6)), 3);
  EXPECT_NEAR(Red(px, bar->buttons[2]->rect), 255 * (0.6 + 0.4 * (0.6 * 0.4 + 0.18 * 0.6)), 3);
}

TEST_F(OGLMovableDrawTest, IconButtonsShowTheIconOfTheirState) {
  const uint32_t colours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
  // Four cells of one colour each, so the colour read back names the icon index: 0 red, 1 green, 2
  // blue, 3 white.
  std::vector<unsigned char> strip = Strip(64, 16, 16, 16, {colours[0], colours[1], colours[2], colours[3]});
  OGLIcons::Load(&icons_, strip.data(), strip.size(), 16, 16, nullptr, 0, 0);
  OGLMovableBars c;
  OGLMovableBar* bar = c.NewBar("I", nullptr, &icons_, 16, "Cam");
  for (int id = 1; id <= 4; ++id) OGLMovableBar::AddButton(bar, id, "", "", "", "");
  bar->iconOffset = POINT{0, 0};
  for (int i = 0; i < 4; ++i) {
    bar->buttons[i]->normalIcon = 0;
    bar->buttons[i]->hotIcon = 1;
    bar->buttons[i]->disabledIcon = 3;
  }
  bar->buttons[0]->hot = 1;        // green
  bar->buttons[1]->state = 0;      // disabled: white, even when hot
  bar->buttons[1]->hot = 1;
  bar->buttons[2]->checked = 1;    // no checked icon: nothing
  bar->buttons[3]->state = -1;     // nothing
  // Were overlays drawn regardless of the state, this button would show blue.
  bar->buttons[3]->overlayIcons.Append(2);
  bar->txtonly = 0;
  bar->location = POINT{0, 0};
  OGLMovableBar::Layout(bar);
  std::vector<unsigned char> px = Draw(bar);
  const uint32_t want[] = {0x00FF00, 0xFFFFFF, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const RECT& r = bar->buttons[i]->rect;
    EXPECT_EQ(Rgb(px, (r.left + r.right) / 2, (r.top + r.bottom) / 2), want[i]) << i;
  }
  EXPECT_EQ(Rgb(px, 2, 8), 0u);  // no panel under an icon bar's grip
}

}  // namespace
