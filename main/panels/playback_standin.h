// Stand-in for the play bar's playback thread until the play bar is built:
// the least that plays, stepping one frame at a time in the direction of
// `pbrate` as fast as the main thread draws.
#pragma once

class QilI;

// Starts playback when stopped: PlayState 1 and a detached thread that sends
// the main window WMU_PLAYSTEP (the first step of 0 frames), waits on the
// playback event after each, and at a stop request sets PlayState 0 and sends
// the end of playback. A wait that times out (5 s) also ends it.
void StartPlayback(QilI* scene);
