// The winding number of a closed polygon about a point: how often the
// polygon's outline goes around it, counter-clockwise positive in a y-up
// frame. Non-zero means inside, for self-intersecting outlines too.
#pragma once

// `xy` holds n + 1 points as (x, y) pairs, the last repeating the first;
// n is the number of edges.
int PolygonWindingNumber(const double* xy, int n, double x, double y);
