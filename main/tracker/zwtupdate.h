// Refreshing the 3-D position of a zero-weighted tracker over the scene as
// it is (the pass-through view of the solve's accessors): the observations
// of every usable frame are gathered from the tracker's track and its
// object's and camera's solved (else seed) paths, solved by zwtsolve.h and
// written to the tracker: solved position and state, error and "gotFar".
// Stereo pairs are solved together as one point seen by both cameras.
// The lens is taken as distortion-free until the lens engine is built.
#pragma once

class QilI;

// Perspective, stereo or 360-VR by the tracker and its shot. An object
// without a solved or seed path leaves the tracker untouched.
void UpdateZWT(QilI* scene, int tracker);
