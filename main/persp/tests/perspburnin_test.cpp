// The perspective view's burn-in drawn into an offscreen OpenGL view: where
// the label lands and when it is drawn at all.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "persp/burn/burnin.h"
#include "persp/perspect.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/oglicons.h"
#include "ui/tests/offscreengl.h"

namespace {

// Each test gets a fresh scene and an unlocked view sized to the offscreen picture, so only the
// destination bits, the frame and the preview strip vary.
class PerspBurnIn : public OffscreenGLTest {
protected:
  PerspBurnIn() : scene(1) {}
  void SetUp() override {
    OffscreenGLTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&cam, &scene);
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->lockObject = -1;
    view->clientWidth = w_, view->clientHeight = h_;
    scene.burnWhat = kBurnFrameNumber;
  }
  void TearDown() override {
    // The strip is reached through the view, so it must be freed and deleted before view.reset()
    // drops the pointer.
    if (view->burnStrip) {
      OGLIcons::Free(view->burnStrip);
      delete view->burnStrip;
    }
    view.reset();
    OffscreenGLTest::TearDown();
  }
  // The view's frame over a mid-grey picture, read back.
  std::vector<unsigned char> Draw(int frame) {
    BeginFrame();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    view->DrawBurnIn(frame, 0);
    return ReadBack();
  }
  // Counts the pixels of a half-open rectangle that differ from pixel (0, 0). That corner stands
  // for the background, so nothing may be drawn over it.
  int Changed(const std::vector<unsigned char>& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Rgb(px, x, y) != Rgb(px, 0, 0);
    return n;
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};

TEST_F(PerspBurnIn, LabelSitsAtTheBottomRightOnlyWhenTheViewIsADestination) {
  ASSERT_EQ(Rgb(Draw(0), 0, 0), 0x808080u);
  scene.burnWhere = kBurnInPreview | kBurnInCamera | kBurnInSequence;
  EXPECT_EQ(Changed(Draw(5), 0, 0, w_, h_), 0) << "the screen bit is off";
  scene.burnWhere = kBurnInPerspective;
  const std::vector<unsigned char> px = Draw(5);
  // Glyphs 21 x 32 centred 2 glyph heights above the bottom; the label's
  // right end 2.5 glyph heights left of the right edge.
  const int n = 2 + Str().Printf("%d", 5 + scene.GetShotFrameUIOffset(0));
  // 11 is half a glyph's width rounded up, 64 is two glyph heights and 16 is half of one. A
  // one-digit label has n = 3 and so spans 63 pixels.
  const int left = BurnInLabelX(w_, n, 21, 32) - 11, right = left + n * 21, top = h_ - 64 - 16;
  // More changed pixels than one 21 x 32 cell holds means that at least two glyphs were drawn.
  EXPECT_GT(Changed(px, left, top, right, top + 32), 21 * 32) << "the label is drawn";
  // The four bands round the label each leave one row or column free next to it, as slack for
  // rounding.
  EXPECT_EQ(Changed(px, 0, 0, w_, top - 1), 0) << "above the label";
  EXPECT_EQ(Changed(px, 0, top + 33, w_, h_), 0) << "below the label";
  EXPECT_EQ(Changed(px, right + 1, 0, w_, h_), 0) << "right of the label";
  EXPECT_EQ(Changed(px, 0, 0, left - 1, h_), 0) << "left of the label";
}

TEST_F(PerspBurnIn, EachPassAnswersToItsOwnDestinationBit) {
  const BurnInStrip& small = BurnInStripOf(kBurnStripSmall);
  OGLIcons preview{};
  // The first and third rows differ only in the strip: the offscreen pass draws nothing without
  // one, while the fourth row's screen pass does not need it.
  struct {
    int bits, offscreen;
    bool withPreviewStrip, drawn;
  } cases[] = {{kBurnInPreview, 1, true, true},        {kBurnInPerspective, 1, true, false},
               {kBurnInPreview, 1, false, false},      {kBurnInPerspective, 0, false, true},
               {kBurnInPreview, 0, false, false}};
  OGLIcons::Load(&preview, small.bmp, small.size, small.Width() / kBurnInGlyphCount, small.Height(), nullptr, 0, 0);
  for (const auto& c : cases) {
    scene.burnWhere = c.bits;
    // The view only borrows this local strip, so the pointer is cleared before the strip is freed
    // below.
    view->previewBurnStrip = c.withPreviewStrip ? &preview : nullptr;
    BeginFrame();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    view->DrawBurnIn(3, c.offscreen);
    const std::vector<unsigned char> px = ReadBack();
    EXPECT_EQ(Changed(px, 0, 0, w_, h_) > 0, c.drawn) << c.bits << " offscreen " << c.offscreen;
  }
  view->previewBurnStrip = nullptr;
  OGLIcons::Free(&preview);
}

}  // namespace
