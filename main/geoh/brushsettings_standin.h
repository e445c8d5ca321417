// Stand-in for the program-wide brush settings of the GeoH brushes: only the
// Thru switch, which the lasso selection's face rule reads. Off (brushes
// act on the visible surface) until the brush settings are built.
#pragma once

inline int TheGeoHBrushThru = 0;
