#include "ui/panels/iconsheet.h"

#include "platform/window.h"
#include "ui/buttimage.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconpaint.h"

namespace {

constexpr int kCells = 42;
// Light on the panels' dark ground; dimmer while a button is disabled.
constexpr uint8_t kGrey = 215, kDisabledGrey = 105;

const IconCell* Cells() {
  static IconCell cells[kCells] = {};
  static bool made = false;
  if (made) return cells;
  cells[kIconCreate] = {{{'s', 2, 14}, {'+', 5, 11, 5, 11}}, 2};
  cells[kIconDelete] = {{{'x', 3, 13, 3, 13}}, 1};
  cells[kIconUp] = {{{'^', 3, 13, 4, 12}}, 1};
  cells[kIconDown] = {{{'v', 3, 13, 4, 12}}, 1};
  cells[kIconCircle] = {{{'o', 2, 14}}, 1};
  cells[kIconPlus] = {{{'+', 3, 13, 3, 13}}, 1};
  cells[kIconMinus] = {{{'-', 3, 13, 3, 13}}, 1};
  made = true;
  return cells;
}

}  // namespace

ButtImageSet PanelIconSheet() {
  static ButtBitmap normal, disabled;
  ButtImageSet set;
  set.normal = PaintIconStrip(&normal, Cells(), kCells, kGrey);
  set.disabled = PaintIconStrip(&disabled, Cells(), kCells, kDisabledGrey);
  set.cellWidth = set.cellHeight = kIconCell;
  return set;
}

void GivePanelIcon(HWND window, int id, int cell) {
  Butt* b = ButtOf(GetDlgItem(window, id));
  const ButtImageSet set = PanelIconSheet();
  if (b && set.normal) Butt::SetImages(b, set, cell);
}
