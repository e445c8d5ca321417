// Where the tracker popup goes beside a dragged tracker.
#pragma once

// One axis of the "Offset" placement, in screen pixels: the popup's new
// centre. `anchor` is the tracker's position, `plus` and `minus` its
// position moved out by the tracker's pattern and search sizes on either
// side; the popup keeps to the positive side until the tracker passes a
// sixth of the view beyond its centre, and goes back once it is a sixth
// before it, so it does not flip to and fro near the middle.
double PopupOffsetCentre(double anchor, double plus, double minus, double viewCentre,
                         double viewSize, double currentCentre, double popupSize);
