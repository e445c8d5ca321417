// The phases' share of shifting a shot's frames (scene/shift.h): their
// animated parameters and frame numbers, and the per-object channels of the
// objects on the shot.
#pragma once

class QilI;

// Every phase row: run state cleared; when the scene has one shot or the
// phase targets an object on `shot`, animated parameters shifted and frame
// parameters moved by n (not below 0); per-object channel columns of the
// objects on `shot` shifted.
void ShiftPhaseFrames(QilI* scene, int shot, int n);
