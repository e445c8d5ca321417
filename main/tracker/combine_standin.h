// Stand-in for combining the selected trackers into one, until the tracker
// tools land: it checks what a combine needs and merges nothing.
#pragma once

class QilI;

// 1 combined; -1 fewer than two selected trackers; -2 trackers of different
// kinds; 0 (could not be executed) otherwise, since merging is not here yet.
int CombineSelectedTrackers(QilI* scene);
