// Planted faults for tools/check-prefids; each line says which.
#pragma once

constexpr int PREF_COLOR = 0;               // list: the colours
constexpr int kPrefTrackerLineWidth = 30;   // "Tracker line width"
constexpr int kPrefSwitchSolve = 31;        // "switchSolve"
constexpr int kPrefTrackerFlags = 77;       // "Tracker appearance flags"
constexpr int kPrefLineWidth = 30;          // "Tracker line width": a second name for 30
constexpr int kPrefShadows = 45;            // "Tracker line width": the label of another row
constexpr int kPrefWriteIFL = 60;           // no row: but 60 has one
constexpr int kPrefAltLineWidth = 456;      // "Alternate width": 456 has no row
constexpr int kPrefBare = 46;
constexpr int kPrefAlias = kPrefShadows;
inline constexpr int kPrefInline = 30;  // "Tracker line width": another spelling, a second name for 30
