// The start of a tripod (nodal pan) solve: every tracker of the camera made
// far, a start frame (two for a perspective shot), the field of view from
// the lens mode or from trials, the rotation between the start frames by
// the far-point objective (solver/tripodfar.h), the usable trackers placed
// as far points seen from the first start frame, and that frame anchored
// so the solve grows from it. Messages go to the solver output and the
// debug trace; on failure they say why.
#pragma once

struct Crank;
struct CrankObject;

// Sets the far flag (and "wantFar" through the phase) of every tracker of
// the object that lacks it, fillers aside; returns how many, after the
// debug line when there were some.
int ConvertTrackersToFar(Crank* crank, CrankObject* o);

// Seeds object index `obj` (a camera in tripod mode); false on failure.
bool TripodSolveStart(Crank* crank, int obj);

// Gap filling: every stretch of frame transitions that only one tracker
// links gets a temporary copy of that tracker, then the roll and lens
// advice. Returns the number of copies (0 for an object not in a tripod
// mode, a moving object, or fewer than two frames).
int FillTripodGaps(Crank* crank, int obj);
