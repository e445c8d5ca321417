// The camera view's hover text at a client point (CamView::GetTipText):
// the first of a toolbar button's tip, a note, the item under the point, a
// roto spline point and a blip trail's length. Sets the view's tipColor.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class CamView;

int CamViewTipText(CamView* view, POINT pt, Str* out);
