#include "ui/panels/iconsheet.h"

#include <cstdint>

#include "platform/window.h"
#include "ui/buttimage.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconpaint.h"

namespace {

constexpr int kCells = 57;
// Light on the panels' dark ground; dimmer while a button is disabled.
constexpr uint8_t kGrey = 215, kDisabledGrey = 105;

const IconCell* Cells() {
  static IconCell cells[kCells] = {};
  static bool made = false;
  if (made) return cells;
  constexpr uint32_t kRed = 0xFF5050, kGreen = 0x50E050, kBlue = 0x6080FF;
  const IconCell rgb = {{{'|', 2, 6, 3, 13, kRed}, {'|', 6, 10, 3, 13, kGreen}, {'|', 10, 14, 3, 13, kBlue}}, 3};
  cells[kIconBackwards] = {{{'<', 3, 12, 3, 13}}, 1};
  cells[kIconForwards] = {{{'>', 4, 13, 3, 13}}, 1};
  // A disk with its shutter and label; arrows turning back and on.
  cells[kIconSave] = {{{'s', 2, 14, 2, 14}, {'|', 5, 10, 2, 6}, {'|', 5, 11, 9, 12}}, 3};
  cells[kIconUndo] = {{{'<', 1, 7, 2, 10}, {'|', 6, 12, 5, 7}, {'|', 10, 12, 5, 13}}, 3};
  cells[kIconRedo] = {{{'>', 9, 15, 2, 10}, {'|', 4, 10, 5, 7}, {'|', 4, 6, 5, 13}}, 3};
  cells[kIconCreate] = {{{'s', 2, 14}, {'+', 5, 11, 5, 11}}, 2};
  cells[kIconDelete] = {{{'x', 3, 13, 3, 13}}, 1};
  cells[kIconUp] = {{{'^', 3, 13, 4, 12}}, 1};
  cells[kIconDown] = {{{'v', 3, 13, 4, 12}}, 1};
  cells[kIconBox] = {{{'s', 3, 13, 3, 13}}, 1};
  cells[kIconCircle] = {{{'o', 2, 14}}, 1};
  // A padlock: its shackle closed over the body, or lifted to one side.
  cells[kIconLocked] = {{{'o', 5, 11, 2, 10}, {'|', 4, 12, 8, 14}}, 2};
  cells[kIconUnlocked] = {{{'o', 8, 14, 0, 8}, {'|', 2, 10, 8, 14}}, 2};
  cells[kIconOn] = {{{'O', 3, 13, 3, 13}}, 1};
  cells[kIconOff] = {{{'o', 3, 13, 3, 13}}, 1};
  cells[kIconRgb] = rgb;
  cells[kIconRed] = {{{'|', 4, 12, 3, 13, kRed}}, 1};
  cells[kIconGreen] = {{{'|', 4, 12, 3, 13, kGreen}}, 1};
  cells[kIconBlue] = {{{'|', 4, 12, 3, 13, kBlue}}, 1};
  cells[kIconLuma] = {{{'|', 4, 12, 3, 13}}, 1};
  cells[kIconPlus] = {{{'+', 3, 13, 3, 13}}, 1};
  cells[kIconMinus] = {{{'-', 3, 13, 3, 13}}, 1};
  cells[kIconOneChannel] = {{{'s', 3, 13, 3, 13}, {'|', 6, 10, 6, 10}}, 2};
  cells[kIconAllChannels] = rgb;
  // The figure masked out: none, a disc, a disc over the colours.
  cells[kIconMaskOff] = {{{'o', 3, 13, 3, 13}, {'x', 4, 12, 4, 12}}, 2};
  cells[kIconMaskOn] = {{{'O', 4, 12, 2, 10}, {'|', 3, 13, 11, 14}}, 2};
  cells[kIconMaskRgb] = {{{'|', 2, 14, 11, 14, kRed}, {'O', 4, 12, 2, 10}, {'|', 2, 14, 13, 14, kBlue}}, 3};
  cells[kIconMore] = {{{'>', 2, 8, 4, 12}, {'>', 8, 14, 4, 12}}, 2};
  cells[kIconAlpha] = {{{'s', 2, 14}, {'|', 2, 8, 2, 8}, {'|', 8, 14, 8, 14}}, 3};
  // Two patterns compared; a dark and a bright spot; a symmetric feature; a
  // flat plane; three nodes of a network.
  constexpr uint32_t kWhite = 0xFFFFFF, kDark = 0x202020;
  cells[kIconMatch] = {{{'s', 1, 10, 1, 10}, {'s', 6, 15, 6, 15}}, 2};
  cells[kIconDarkSpot] = {{{'|', 2, 14, 2, 14}, {'O', 5, 11, 5, 11, kDark}}, 2};
  cells[kIconBrightSpot] = {{{'s', 2, 14, 2, 14}, {'O', 5, 11, 5, 11, kWhite}}, 2};
  cells[kIconSymmetric] = {{{'s', 2, 14, 2, 14}, {'x', 5, 11, 5, 11}}, 2};
  cells[kIconPlanar] = {{{'s', 1, 15, 4, 12}, {'|', 7, 9, 4, 12}}, 2};
  cells[kIconNeural] = {{{'O', 1, 7, 2, 8}, {'O', 9, 15, 2, 8}, {'O', 5, 11, 9, 15}}, 3};
  // A gap between two pieces, bridged.
  cells[kIconFinalize] = {{{'|', 1, 5, 5, 11}, {'|', 11, 15, 5, 11}, {'-', 5, 11, 5, 11, kWhite}}, 3};
  // A key on the time line; two keys joined by the hand-drawn curve; a
  // spot on the frame's edge; a nudge beside the tracker; the tracker and
  // its offset point; a tracker and a new one; a key in the crosshair; a
  // tracker with an empty ring for its weight.
  cells[kIconKeyNow] = {{{'|', 7, 9, 1, 15}, {'O', 4, 12, 4, 12}}, 2};
  cells[kIconByHand] = {{{'O', 1, 6, 5, 11}, {'-', 4, 12, 5, 11}, {'O', 10, 15, 5, 11}}, 3};
  cells[kIconCliff] = {{{'s', 1, 12, 2, 14}, {'O', 8, 16, 4, 12}}, 2};
  cells[kIconEditOffset] = {{{'o', 1, 8, 1, 8}, {'+', 7, 15, 7, 15}}, 2};
  cells[kIconOffset] = {{{'o', 1, 8, 1, 8}, {'-', 6, 12, 8, 10}, {'O', 10, 15, 9, 14}}, 3};
  cells[kIconNewOffset] = {{{'s', 1, 10, 6, 15}, {'+', 9, 15, 1, 7}}, 2};
  cells[kIconExact] = {{{'o', 1, 15, 1, 15}, {'+', 4, 12, 4, 12}}, 2};
  cells[kIconZwt] = {{{'s', 1, 15, 1, 15}, {'o', 5, 11, 5, 11}}, 2};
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
