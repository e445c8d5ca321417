// The scripts' roto-spline test of an image point: which object's roto
// layer holds it. The roto membership lives with the panels, above the
// scripts: the application installs it at start-up.
#pragma once

class QilI;

// The object row whose topmost active roto layer of the shot holds (u, v)
// at the frame; -2 when none does (and before the hook is installed).
int AskRotoObjectAtPoint(QilI* scene, int shot, int frame, double u, double v);

using RotoObjectAtPointFn = int (*)(QilI* scene, int shot, int frame, double u, double v);
// Null uninstalls.
void SetRotoObjectAtPointHook(RotoObjectAtPointFn fn);
