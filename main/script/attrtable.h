// The attribute tables of the scene's script objects: one record per name
// saying which field of the item's row it reads and writes and how the
// value converts between the scene database and the script.
#pragma once

struct TmsAttr {
  const char* name;  // null ends a table; compared exactly
  int flags;         // kAttr* bits
  int field;         // of the row, or of the scene settings (table 0)
  int element;       // -1 the field itself, -2 the current frame, n element n
  int sub;           // scene settings only: an index after the element (-1 none, -2 frame)
};

enum : int {
  kAttrReadOnly = 0x1,
  kAttrPoint = 0x2,      // an animated channel of points
  kAttrVector = 0x4,     // an animated channel of vectors (wins over kAttrPoint)
  kAttrAxes = 0x8,       // in scene coordinates: converted to the script's axes
  kAttrAngle = 0x10,     // radians stored, degrees seen
  kAttrFields = 0x20,    // the frame counts fields on interlaced shots
  kAttrLockGuard = 0x40  // a write to a done tracker is answered and dropped
};

// The user-extensible kinds: the scene table and the field of each row
// that holds the row's own values; 0 with no field for other tables.
int ExtraAttrField(int table);
