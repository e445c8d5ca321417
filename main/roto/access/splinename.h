// Names of roto splines: unique among the scene's splines, and the name an
// image-based layer takes from its alpha file.
#pragma once

#include "core/base/str.h"

class QilI;

// `base` itself when no spline has that name and no number is forced; else
// base followed by the smallest number 1, 2, ... that no spline has (empty
// when every number up to 2147483646 is taken).
Str MakeUniqueSplineName(QilI* scene, const char* base, bool forceNumber);
// The file name without folder, drive or extension (an all-digit extension
// is a frame number and stays), then without its trailing digits, at most 15
// characters; "Alpha" when nothing is left.
Str AlphaLayerName(const char* path);
