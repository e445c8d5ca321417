// Rows in the real table's shape, for tools/check-prefids.
const PrefTableRow kPrefTable[5] = {
    {0, {-1, -1, -1}, PK_HEADER, -1, "", " *** APPEARANCE *** ", "", "", "", "Appearance"},
    {0, {-1, -1, -1}, PK_INT, 30, "thicker", "Tracker line width", "0 100000", "2",
     "Width in pixels of the lines that draw trackers.", "Appearance"},
    {0, {-1, -1, -1}, PK_CHECK, 31, "switchSolve", "Change to Solve room for solves", "", "1",
     "Open the Solve room when a solve starts.", "Appearance"},
    {0, {-1, -1, -1}, PK_CHECK, 60, "writeIFL", "Write .IFL files", "", "0", "", "Image Input"},
    {0, {-1, -1, -1}, PK_CHECK, 45, "shadowena", "Enable shadows", "", "1", "", "Perspective"},
};
// Id 77 has no row in kPrefTable and is described here instead. Its label matches the one quoted
// beside kPrefTrackerFlags in the header. The array bound is written out, so adding an entry means
// raising it too.
const PrefExtraDef kPrefExtraDefs[1] = {
    {77, "Tracker appearance flags", "User Interface", PK_INT, "Flags of tracker appearance."},
};
