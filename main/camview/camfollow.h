// The camera views following the active object when it changes: which view
// turns to it, and every view's shot kept in step with its object. Main
// thread only.
#pragma once

class CamView;
class QilI;

// Unless some view of the scene shows the active object already, the view
// of its shot that has the keyboard focus (else the first such view) turns
// to it, and the views that showed the stereo partner of that view's old
// object turn to the partner of the new one; with no view of its shot, the
// first docked view (else the first view) turns to it.
void CamViewsFollowActiveObject(QilI* scene);
// A camera view just made, its saved state restored: when the active
// object changed while the scene had no camera view to follow it, the
// views follow it now.
void CamViewMade(CamView* view);
// Every camera view of the scene re-reads its object's shot (an object gone
// from the scene leaves the view on the active object).
void UpdateCamViewShots(QilI* scene);
