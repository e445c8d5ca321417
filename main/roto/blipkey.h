// The blip filter of a keyed shot: a feature candidate survives only where
// enough of the pixels around it are screen, so auto-tracking follows the
// markers on the screen and not the actors in front of it.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "scene/types/datatypes.h"

class QilI;

// Tests candidates [first, count) against the shot's key at the frame: a
// candidate is kept (moved towards the front) when at least bgCoverage
// percent of the box of half-size bgRadius around it (taller by the pixel
// aspect, clipped to the image) is screen; a candidate whose box lies
// wholly outside the image is dropped. A dropped one takes one from the
// histogram bucket of its amplitude >> shift (the last bucket for larger).
// The list's count becomes the number kept. Nothing is dropped when the
// frame cannot be read. The blip search and the neural feature detector
// both filter through it.
void FilterBlipsByGreenScreen(QilI* scene, int shot, int frame, Tab<Blip>* candidates, int first,
                              int32_t* histogram, int buckets, int shift);
