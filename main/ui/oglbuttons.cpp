/*
 * Keeps the buttons of a cell grid, draws them, and turns a press and release on the same cell
 * into a command for the owner. Draw lays the list out by index, and ButtonAt inverts that layout
 * for HandleMessage. A press is remembered in pressedButton, pressedId and pressedIndex until a
 * button goes up, the capture is lost or Clear runs. The setters do not repaint; only the press
 * handling redraws the owner.
 */
#include "ui/oglbuttons.h"

#include <initializer_list>

#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"

namespace {

constexpr UINT kRedrawAllChildren = 0x0080;

// The first match wins, so the setters cannot reach a later button with a duplicate id.
OGLGridButton* ById(OGLButtonGrid* grid, int id) {
  for (auto& b : grid->buttons)
    if (b->id == id) return b.get();
  return nullptr;
}

void Redraw(const OGLButtonGrid* grid) {
  RedrawWindow(grid->owner, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | kRedrawAllChildren);
}

bool ModifierDown() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) || (GetAsyncKeyState(VK_CONTROL) & 0x8000); }

}  // namespace

// The disabled icon beats the pressed one, which beats on and off; a disabled button without an
// icon of its own falls through to the others.
int OGLGridButton::BaseIcon() const {
  if (enabled == 0 && iconDisabled >= 0) return iconDisabled;
  if (pressedLook && iconPressed >= 0) return iconPressed;
  int icon = on ? iconOn : iconOff;
  return icon >= 0 ? icon : -1;
}

int OGLGridButton::OverlayIcon() const {
  // A state outside the list or a negative entry draws no overlay: with icons {12, -1}, state 0
  // gives 12, states 1 and 2 give none.
  if (state < 0 || state >= static_cast<int>(stateIcons.size()) || stateIcons[state] < 0) return -1;
  // A disabled look of its own replaces a button's single state.
  if (enabled == 0 && iconDisabled >= 0 && stateIcons.size() == 1) return -1;
  return stateIcons[state];
}

void OGLButtonGrid::AddButton(OGLButtonGrid* grid, int id, int iconOn, int iconPressed, int iconDisabled,
                              int iconOff) {
  auto b = std::make_unique<OGLGridButton>();
  b->id = id;
  b->iconOn = iconOn;
  b->iconPressed = iconPressed;
  b->iconDisabled = iconDisabled;
  b->iconOff = iconOff;
  grid->buttons.push_back(std::move(b));
}

void OGLButtonGrid::AddStateIcon(OGLButtonGrid* grid, int id, int icon) {
  if (OGLGridButton* b = ById(grid, id)) b->stateIcons.push_back(icon);
}

void OGLButtonGrid::SetTip(OGLButtonGrid* grid, int id, const char* text, const char* extraText) {
  OGLGridButton* b = ById(grid, id);
  if (!b) return;
  b->tipText = text ? text : "";
  b->extraTipText = extraText ? extraText : "";
}

void OGLButtonGrid::SetState(OGLButtonGrid* grid, int id, int state) {
  if (OGLGridButton* b = ById(grid, id)) b->state = state;
}

void OGLButtonGrid::Clear(OGLButtonGrid* grid) {
  grid->buttons.clear();
  grid->pressedButton = 0;
  grid->pressedIndex = -1;
}

void OGLButtonGrid::Free(OGLButtonGrid* grid) {
  Clear(grid);
  grid->buttons.shrink_to_fit();
  OGLIcons::Free(&grid->icons);
}

int OGLButtonGrid::ButtonAt(const OGLButtonGrid* grid, int x, int y) {
  // Points left of or above the origin are refused before dividing, since division rounds toward
  // zero and would put them in column or row 0. With origin (10, 10), 20-pixel cells and 4
  // columns, (75, 35) is column 3, row 1, index 7.
  if (grid->cellWidth <= 0 || grid->cellHeight <= 0 || x < grid->originX || y < grid->originY) return -1;
  int row = (y - grid->originY) / grid->cellHeight, column = (x - grid->originX) / grid->cellWidth;
  if (row >= grid->rows || column >= grid->columns) return -1;
  int index = column + row * grid->columns;
  return index < static_cast<int>(grid->buttons.size()) ? index : -1;
}

void OGLButtonGrid::Draw(const OGLButtonGrid* grid) {
  OGLIcons::BeginBatch(grid->icons.texture);
  for (size_t i = 0; i < grid->buttons.size(); ++i) {
    const OGLGridButton& b = *grid->buttons[i];
    // A hidden button leaves its cell empty and the others keep their places; the columns test
    // guards the modulo below.
    if (b.enabled < 0 || grid->columns <= 0) continue;
    const int n = static_cast<int>(i);
    const double x = (n % grid->columns) * grid->cellWidth + grid->originX + grid->drawOffsetX;
    const double y = (n / grid->columns) * grid->cellHeight + grid->originY + grid->drawOffsetY;
    for (int icon : {b.BaseIcon(), b.OverlayIcon()})
      if (icon >= 0) OGLIcons::Draw(&grid->icons, icon, x, y, grid->scaleX, grid->scaleY);
  }
  OGLIcons::EndBatch();
}

int OGLButtonGrid::HandleMessage(OGLButtonGrid* grid, HWND window, UINT message, Str* text, LPARAM point) {
  // Sign-extended, because a captured mouse reports points left of or above the window: 0xFFFF is
  // -1.
  const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>((point >> 16) & 0xFFFF);
  const int at = ButtonAt(grid, x, y);
  OGLGridButton* pressed = grid->pressedButton && grid->pressedIndex >= 0 &&
                                   grid->pressedIndex < static_cast<int>(grid->buttons.size())
                               ? grid->buttons[grid->pressedIndex].get()
                               : nullptr;
  // The id is compared too, so a grid refilled during the press does not send a different id.
  const bool overPressed = pressed && at == grid->pressedIndex && pressed->id == grid->pressedId;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (at < 0 || grid->buttons[at]->enabled <= 0) return 0;
      OGLGridButton* b = grid->buttons[at].get();
      grid->pressedButton = message == WM_LBUTTONDOWN ? 1 : 2;
      grid->pressedId = b->id;
      grid->pressedIndex = at;
      b->pressedLook = 1;
      SetCapture(grid->owner);
      Redraw(grid);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (pressed && pressed->pressedLook != (overPressed ? 1 : 0)) {
        pressed->pressedLook = overPressed ? 1 : 0;
        Redraw(grid);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (!pressed) return 0;
      const int button = grid->pressedButton == 2 ? 1 : 0;
      // Cleared before anything is sent: ReleaseCapture brings WM_CAPTURECHANGED, which must find
      // no press. The command's handler may also refill the grid, so `pressed` is not used after
      // SendMessage.
      grid->pressedButton = 0;
      pressed->pressedLook = 0;
      if (overPressed) {
        // The button reported is the one that began the press: right on id 7 gives 1 << 16 | 7 =
        // 65543.
        SendMessage(grid->owner, WM_COMMAND, static_cast<WPARAM>(button) << 16 | static_cast<uint16_t>(pressed->id), 0);
      } else {
        Redraw(grid);
      }
      ReleaseCapture();
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (!pressed) return 0;
      grid->pressedButton = 0;
      pressed->pressedLook = 0;
      Redraw(grid);
      return 0;
    case kGridTipQuery:
      if (!text) return 0;
      text->Empty();
      if (at < 0) return 0;
      {
        const OGLGridButton& b = *grid->buttons[at];
        // The enabled state is not looked at, so a greyed button still has its tip.
        text->AppendStr(b.extraTipText.Len() && ModifierDown() ? b.extraTipText : b.tipText);
      }
      return text->Len() ? 1 : 0;
    default:
      return 0;
  }
}
