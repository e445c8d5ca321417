// Stand-ins for two tracker edits the tracker view calls after a key or
// offset change, until the tracker operations are built: the Key Smooth
// mixing of the frames before a key, and carrying an offset to the
// neighbouring frame. Both change nothing.
#pragma once

class QilI;

void UpdateTrackerMixing(QilI* scene, int tracker, int frame);
void CarryTrackerOffset(QilI* scene, int tracker, int frame);
