// Frames of the shot: frame values from numbers and back, lists and ranges
// of frames, the main program's current frame and playback, and the
// evaluation of an expression or a sentence at a frame (the main program
// answers the assistant's reads for the frame on top of the session's
// frame stack) or once for each frame of a list. Every frame and resolver
// pushed here is popped again on every way out.
#pragma once

#include "assistant/procs/atom.h"

#define QM_FRAME_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_FRAME_PROC(FRMnum);
QM_FRAME_PROC(FRMnumlis);
QM_FRAME_PROC(FRMfrmrng);
QM_FRAME_PROC(FRMtonum);
QM_FRAME_PROC(FRMsay);
QM_FRAME_PROC(FRMcur);
QM_FRAME_PROC(FRMgoto);
QM_FRAME_PROC(FRMstartplay);
QM_FRAME_PROC(FRMstopplay);
QM_FRAME_PROC(FRMplaying);
QM_FRAME_PROC(FRMstopped);
QM_FRAME_PROC(FRMplayrate);
QM_FRAME_PROC(FRMsetplayrate);
// These four receive their call unevaluated.
QM_FRAME_PROC(FRMget);
QM_FRAME_PROC(FRMsent1);
QM_FRAME_PROC(FRMsent2);
QM_FRAME_PROC(FRMadj1);
#undef QM_FRAME_PROC

// A frame number: a whole, non-negative 32-bit value exactly.
bool FrameNumber(double value, int32_t* out);
