// What the 3-D object panel's files share.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;
class Thing;
struct HexKey;

namespace xyzpanel {

QilI* SceneOfPanel(HWND hwnd);
void EnableItem(HWND hwnd, int id, bool on);
void SetDown(HWND hwnd, int id, bool down);
bool IsDown(HWND hwnd, int id);
int MeshCount(QilI* s);
int ListedMesh(QilI* s, int i);
// The camera or moving object the selection is, -1 for none.
int ObjectOf(Thing* item);
bool IsGeoH(QilI* s, int row);
// The unkeyed bit of a spinner's channel in Move (mode 0) or Rotate mode.
int ChannelBit(QilI* s, int mode, int spinner);
// The path entry at the frame from the path the view shows, and back with
// the path re-interpolated.
void ReadViewEntry(QilI* s, int row, int frame, HexKey* key);
void WriteViewEntry(QilI* s, int row, int frame, const HexKey& key);
// The colour the swatch was given at the last refresh.
int& ShownSwatch();
void Command(QilI* s, HWND hwnd, int id, int code);

}  // namespace xyzpanel
