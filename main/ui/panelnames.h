// The control panels' names, by panel number: the carrier's window titles
// and room lookups, and the names activity notes give untitled panels.
#pragma once

inline constexpr const char* kControlPanelNames[] = {
    "Tracker", "Lifetimes", "Coordinates", "Lens",   "Solver", "3-D Object",     "Lights",    "Features",
    "Roto",    "Summary",   "Flex",        "Phase",  "Planar", "Planar Options", "GeoHTrack", "Hierarchy"};
