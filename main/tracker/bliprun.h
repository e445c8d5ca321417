// The blip run: the blip search and linking of a frame range of the
// current shot on a worker thread, while the modal progress window
// "Computing Blips" (dialog 142) shows the frame in work and offers Stop.
// The caller opens a whole-scene change around it, so the run is one undo
// step; the views paint only their background while it runs.
#pragma once

class QilI;

constexpr int kBlipProgressDialog = 142;
constexpr int kBlipProgressText = 1298;
constexpr int kBlipProgressBar = 1326;

// 1 when the run ended normally; 0 when it was stopped, when the search
// failed (the status line says so and why, in place of the times), or when
// last < first (nothing is shown then).
int RunBlipThread(QilI* scene, int first, int last);

// The progress window's text for progress frame f of [first, last], shown
// with the display offset; *percent receives the bar's value.
void BlipProgressText(int f, int offset, int first, int last, char* out, int size, double* percent);
