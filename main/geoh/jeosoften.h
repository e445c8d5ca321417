// Softening a GeoH object's painted weights: each weight near a painted
// vertex becomes the falloff-weighted average of the painting around it
// along the surface, so a hard painted edge turns into a ramp.
#pragma once

class Perspect;

// The view command: softens the selected object's weights over the brush
// range (a camera or anything else selected does nothing). In the caller's
// hold.
void SoftenSelectedGeoH(Perspect* view);
