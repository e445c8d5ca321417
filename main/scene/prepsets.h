// Prep sets: named, stored copies of a shot's image-preprocessor settings
// and colour curves (rows of table 10, tied to their shot by field 0). One
// of a shot's prep sets may be active. They can be written to a file of
// their own (a scene file holding only the writer's version and the rows)
// and read back into any scene. Every change is recorded in the caller's
// hold; only the export of an active prep set opens (and cancels) a hold
// of its own.
#pragma once

namespace PrepSetF {
enum : int { Shot = 0, Name = 1, Active = 2, UniqueId = 3, Flags = 4, Kind = 5, Notes = 6, Selected = 7 };
}

// Groups of PrepSetF::Flags, in the order ApplyPrepSet copies them.
enum : int {
  PSG_REZ = 0x1,
  PSG_COLOR = 0x2,
  PSG_FILTER = 0x4,
  PSG_LENS = 0x8,
  PSG_STABILIZE = 0x10,
  PSG_ROI = 0x20,
};
