// The control gallery as the X server shows it: each control drawn in its
// place with the colours of the preferences.
#include "ui/panels/gallery.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/base/folders.h"
#include "platform/controls.h"
#include "platform/tests/shot.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"
#include "ui/dingbat.h"

namespace {

// Preference colours hold red in the lowest byte and blue in the third, so 0x4040FF unpacks to red
// 255, green 64, blue 64.
Rgb Colour(int number) {
  const int c = PrefColor(number);
  return Rgb{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
}

// The bound holds for each channel separately and includes 2: 200 matches 202 but not 203.
bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// An id that is not in kGalleryItems yields the first item, so the ids probed below must be ones
// the table holds.
const GalleryItem& Item(int id) {
  for (int i = 0; i < kGalleryItemCount; ++i) {
    if (kGalleryItems[i].id == id) return kGalleryItems[i];
  }
  return kGalleryItems[0];
}

class Gallery : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // The string from MakeTempDir dies at the end of this statement, so the global pointer gets a
    // heap copy. It is set before the preference store is created.
    SupportFolder = strdup(MakeTempDir("support").c_str());
    // Preferences that already exist in this process are kept and reused.
    if (!TheWFPrefs) WFPStore::Create();
  }
};

struct Probe {
  int id;
  int dx, dy;  // from the control's top left; negative from its right or bottom
  // A minus sign is dropped before the lookup, so -88 asks for the same colour as 88.
  int colour;  // preference colour number
  const char* what;
};

TEST_F(Gallery, EveryControlStandsInItsPlaceInItsColours) {
  HWND owner = Top(40, 40, 200, 100, WS_OVERLAPPEDWINDOW, "owner");
  HWND gallery = Make(OpenControlGallery(owner));
  ASSERT_TRUE(gallery);
  for (int i = 0; i < kGalleryItemCount; ++i) {
    EXPECT_TRUE(GetDlgItem(gallery, kGalleryItems[i].id)) << kGalleryItems[i].className;
  }
  // A different setting stops the test here, before the body colours in the table are compared.
  ASSERT_EQ(PrefInt(439), 0) << "flat button bodies by default";
  static const Probe kProbes[] = {
      {100, 0, 12, 356, "button frame"},
      {100, 3, 3, 234, "button body"},
      {102, 3, 3, 0, "checked button body"},
      {103, 0, 12, 235, "disabled button frame"},
      {110, 1, 4, 352, "ticked box interior"},
      {113, -1, 4, 351, "box at the right with the text left"},
      {111, 6, 10, 351, "indeterminate centre square"},
      {111, 3, 10, -88, "inside an indeterminate box"},
      {112, 6, 10, 354, "disabled box"},
      {114, 6, 10, 350, "radio dot"},
      {115, 6, 10, -88, "inside an empty ring"},
      {115, 1, 10, 348, "radio ring"},
      {110, 16, 1, 88, "background beside a glyph"},
      {120, 0, 60, 358, "list frame"},
      {120, 4, -4, 93, "list background"},
      {120, -20, 7, 286, "list selection"},
      {106, 2, 2, 88, "icon button background"},
      {130, 0, 11, 356, "drop-down frame"},
      {130, 3, 3, 234, "drop-down body"},
  };
  // The icon button shows its first cell, red, in its middle.
  const GalleryItem& icon = Item(106);
  const Rgb kRed{200, 40, 40};
  std::string failures;
  // Each pass takes a fresh shot and clears the messages first, so a final failure reports the
  // last shot and not those taken before drawing was done.
  bool drawn = RunUntil([&] {
    failures.clear();
    Shot s(gallery, kGalleryWidth, kGalleryHeight);
    if (!s.Valid()) return false;
    for (const Probe& p : kProbes) {
      const GalleryItem& it = Item(p.id);
      // A negative offset counts back from the far side: dx -1 is the last pixel column, x + w -
      // 1, and dy -4 is the fourth row from the bottom.
      const int x = it.x + (p.dx >= 0 ? p.dx : it.w + p.dx),
                y = it.y + (p.dy >= 0 ? p.dy : it.h + p.dy);
      const Rgb want = Colour(p.colour < 0 ? -p.colour : p.colour), got = s.At(x, y);
      if (!Near(want, got)) {
        std::ostringstream o;
        o << p.what << " at " << x << "," << y << ": " << got << " not " << want << "\n";
        failures += o.str();
      }
    }
    const Rgb mid = s.At(icon.x + icon.w / 2, icon.y + icon.h / 2);
    if (!Near(mid, kRed)) {
      std::ostringstream o;
      o << "icon cell " << mid << " not " << kRed << "\n";
      failures += o.str();
    }
    // The wrapped caption stands in lines inside the button, clear of its
    // edges.
    const GalleryItem& wrap = Item(104);
    const Rgb ink = Colour(74);
    // Lines of text are counted as runs of pixel rows that hold ink. Ink in rows 5 to 9 and 14 to
    // 18, with blank rows between, makes two bands.
    int bands = 0;
    bool inBand = false, atEdge = false;
    for (int y = wrap.y + 1; y < wrap.y + wrap.h - 1; ++y) {
      bool any = false;
      for (int x = wrap.x + 1; x < wrap.x + wrap.w - 1; ++x) {
        if (!Near(s.At(x, y), ink)) continue;
        any = true;
        // The scan already skips the outermost pixel on each side; ink in the next two columns at
        // the left or right counts as touching the edge.
        if (x < wrap.x + 3 || x > wrap.x + wrap.w - 4) atEdge = true;
      }
      // A band is counted at its first inked row, where the row above had none.
      if (any && !inBand) ++bands;
      inBand = any;
    }
    if (bands < 2 || atEdge) {
      std::ostringstream o;
      o << "wrapped caption: " << bands << " lines" << (atEdge ? ", touching the edge" : "")
        << "\n";
      failures += o.str();
    }
    return failures.empty();
  });
  EXPECT_TRUE(drawn) << failures;
}

}  // namespace

namespace {

// Update answers 1 when it renders the glyph and 2 when the last rendering still fits the size and
// the colours of the slots.
TEST_F(Gallery, AGlyphRendersAgainWhenOneOfItsColoursChanges) {
  static const int kSlots[] = {351, 352, 353};
  Chexbox box(0, kSlots);
  EXPECT_EQ(box.Update(13, 13), 1);
  EXPECT_EQ(box.Update(13, 13), 2) << "same size and colours";
  const int old = PrefColor(352);
  // The colour is written inside a Begin and Accept pair, so each change is one complete step of
  // the store. The callers flip all the green bits, which gives a different colour whatever the
  // preference held, and then put the old one back.
  auto set = [](int rgb) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(rgb, PREF_COLOR, 352);
    TheWFPStore->Accept("Test colour");
  };
  set(old ^ 0x00FF00);
  EXPECT_EQ(box.Update(13, 13), 1) << "one slot's colour changed";
  set(old);
  // Going back to the old colour is a change from the last rendering too, so it renders once more
  // before the result is reused.
  EXPECT_EQ(box.Update(13, 13), 1);
  EXPECT_EQ(box.Update(13, 13), 2);
}

}  // namespace
