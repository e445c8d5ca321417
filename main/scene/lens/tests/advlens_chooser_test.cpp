// The lens model chooser: the twelve names in display order, the box emptied
// first, reached through its dialog item id or directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/tests/wintest.h"
#include "scene/lens/advlens.h"

namespace {

class Chooser : public WindowTest {
protected:
  // Reads the entries back by list index, so the vector has the order the user sees. CB_GETLBTEXT
  // takes no buffer size: text must have room for the longest name and its terminator.
  std::vector<std::string> Items(HWND box) {
    std::vector<std::string> items;
    const int n = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++) {
      char text[64] = {};
      SendMessage(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
};

TEST_F(Chooser, DisplayOrderAfterEmptying) {
  HWND top = Top();
  HWND box = Child(top, 10, 10, 200, 200, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, "COMBOBOX", 31);
  // The box has no CBS_SORT style, so this entry would stay first in the list if the fill did not
  // empty it.
  SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
  FillAdvLensTypeChooser(top, 31);
  // Not the order of the model numbers: Radial+Squash is model 4 but comes second.
  const std::vector<std::string> want = {"Classic",
                                         "Radial+Squash",
                                         "Radial 4th-order",
                                         "Std. Radial 4th-order",
                                         "Anamorphic 6th-order",
                                         "Anamorphic, Merged 6th-order",
                                         "Std. Anamorphic 6th-order",
                                         "Std. Anamorphic, Merged 6th-order",
                                         "Fisheye, Stereographic",
                                         "Fisheye, Equidistant",
                                         "Fisheye, Equisolid",
                                         "Fisheye, Orthographic"};
  EXPECT_EQ(Items(box), want);
  // Here the box itself is passed, with id 0. Comparing the whole list also shows that a second
  // fill replaces the twelve entries instead of appending to them.
  FillAdvLensTypeChooser(box, 0);
  EXPECT_EQ(Items(box), want);
  FillAdvLensTypeChooser(top, 99);  // no such item: nothing happens
  EXPECT_EQ(Items(box), want);
}

}  // namespace
