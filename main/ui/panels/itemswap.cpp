/*
 * Swaps the top-left corners of two child controls. Both corners are read before either control
 * moves, then turned from screen into parent coordinates, which SetWindowPos expects for a child.
 */
#include "ui/panels/itemswap.h"

#include "platform/geometry.h"
#include "platform/window.h"

void SwapDlgItemPlaces(HWND parent, int idA, int idB) {
  HWND a = GetDlgItem(parent, idA), b = GetDlgItem(parent, idB);
  if (!a || !b) return;
  RECT ra{}, rb{};
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  POINT pa{ra.left, ra.top}, pb{rb.left, rb.top};
  ScreenToClient(parent, &pa);
  ScreenToClient(parent, &pb);
  // The zero width and height are ignored because of SWP_NOSIZE, and the tab order stays because
  // of SWP_NOZORDER.
  SetWindowPos(a, nullptr, pb.x, pb.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(b, nullptr, pa.x, pa.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
