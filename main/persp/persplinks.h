// The perspective view's "Add links to selected": ties the edit mesh's
// selected vertices, or the selected trackers, to each other through what
// the view's locked camera sees at the view's frame. Explains in a message
// box what is missing, and changes nothing then.
#pragma once

class Perspect;
class QilI;

// `lockObject` is the view's locked object (-1 unlocked), `frame` its frame.
void AddLinksToSelected(QilI* scene, int lockObject, int frame);
void PerspectAddLinks(Perspect* view);
