// The perspective view's movable toolbars: where their definitions come
// from, which buttons drag which mouse mode, and the "Toolbars" popup's
// preset commands and show/hide items.
#pragma once

class Perspect;
class PerspectMode;

// The preset child and file holding the view's toolbar definitions.
inline constexpr char kPerspBarsName[] = "Perspective View Toolbars";
inline constexpr char kPerspBarsFile[] = "pertool14.xml";

// The mode and navigation modifier (-1 keeps the view's) a button of this
// command drags; false for a plain button.
bool PerspectToolbarBinding(int command, PerspectMode** mode, int* argument);
// The toolbar preset commands (40377, 40660, 40658) and the show/hide items
// (51300 + n); false for any other id.
bool PerspectToolbarCommand(Perspect* view, int id);
// Sends mouse messages to the visible bars, top-most first; true when a
// bar took the message.
bool PerspectToolbarMouse(Perspect* view, unsigned msg, unsigned long wParam, long lParam);
void DrawPerspectToolbars(Perspect* view);
// The drag-mode adapters of a view, freed with its toolbars.
void FreePerspectToolbarModes(Perspect* view);
