// Stand-in for the control panels' long-operation stopwatch until they are
// built: it keeps the start time and counts the requests; the completion
// sound is not played.
#pragma once

// 1 starts the stopwatch unless it runs; 0 stops it.
void LongOperationSound(int start);
// The requests so far (tests).
int LongOperationRequests();
bool LongOperationRunning();
