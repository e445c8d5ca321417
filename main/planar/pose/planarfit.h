// Refits of a 3-D planar tracker's corners to a wanted field of view,
// rectangle aspect or pyramid apex, moving the corners as little as
// possible (bounded Gauss-Newton fits on the pose of planarpose.h). Each
// runs on the calling thread and writes only its in/out arguments; the
// callers key the corners. Every pass goes to the developer debug log.
//
// Corners are eight doubles, image (u, v) of TL, TR, BL, BR; a is the shot's
// image aspect. A field of view (horizontal, radians) or aspect argument
// above 0 is a target, below 0 keeps the current value, 0 sets no condition.
#pragma once

struct PlanarPose;

// The pose refitted with the field of view and aspect approached in three
// stages; the corners become the fitted pose's. 1 when the corners had a pose.
int PlanarSetFOVAspect(double* corners, double fov, double aspect, double a);

// Moves only corner k until the pose meets the conditions. 1 when the
// corners had a pose.
int PlanarAdjustFOVByCorner(int k, double* corners, double fov, double aspect, double a);

// Refits all eight pose values to the corners and the conditions, with the
// apex drawn towards `apex` (image u, v); recaspect stays in [0.01, 100],
// rscale in [0.001, 10]. Starts from `pose`, which receives the fit. 0 (and
// corners remade from the unchanged pose) when the fit fails.
int PlanarMoveApex(const double* apex, double* corners, PlanarPose* pose, double fov, double aspect,
                   double a);
// The same without the apex term.
int PlanarRefitPose(double* corners, PlanarPose* pose, double fov, double aspect, double a);
