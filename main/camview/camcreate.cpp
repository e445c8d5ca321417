// A tracker created by a click in the camera view takes the values the
// tracker panel shows; the screen-matte pick takes the keying colour from
// the image under the click.
#include "camview/camcreate.h"

#include <algorithm>
#include <cmath>

#include "camview/camhooks.h"
#include "camview/camview.h"
#include "image/imgbuffer.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/viewrefresh.h"

namespace {

// Gives a click in the view two uses: making a tracker and picking a matte colour.
// CreateTrackerAtMouse copies the panel's settings field by field into a new row, tracks the
// current frame and leaves that row as the sole selection. CamScreenMattePick turns the click into
// normalised coordinates, has SampleMatteColor average the pixels there and stores the result as a
// key between Begin and Accept. CreateTrackerAtMouse opens no such bracket itself.
// FindUnpairedStereoTracker changes nothing and answers with a row or -1.
constexpr int kColourTrackers = 10, kColourZwtTrackers = 114, kColourAutoTrackers = 115;

}  // namespace

int FindUnpairedStereoTracker(QilI* scene, int obj) {
  const ObjRef active = scene->activeObject;
  if (obj == active.row) return -1;
  const ObjRef partner = scene->GetStereoPartnerObj(active);
  // GetSelected(0) is read only once exactly one tracker is known to be selected.
  if (!partner.Ok() || partner.row != obj || scene->SelectedCount() != 1) return -1;
  const int s = scene->GetSelected(0);
  return scene->GetOpposite(s) < 0 ? s : -1;
}

void CamView::CreateTrackerAtMouse(double x, double y) {
  NewTrackerSettings panel;
  const auto& hooks = TheCamViewHooks();
  // Without the tracker panel there are no settings to create from.
  if (!hooks.trackerPanelSettings || !hooks.trackerPanelSettings(scene, &panel)) return;
  QilI* s = scene;
  const int f = s->currentFrame;
  const int t = s->CreateTracker(objRow);
  // A negative playback rate gives direction 1; zero or a positive rate gives 0.
  s->SetDirection(t, s->ui.pbRate < 0 ? 1 : 0);
  const bool survey = shotRow >= 0 && s->GetInt(A_SHOT, shotRow, ShotF::IsSurvey) != 0;
  if (survey)
    s->SetEnableTracked(t, f, true);
  else
    s->SetEnable(t, f, true);
  // Planar trackers are made by the planar tool, never by a click.
  const int type =
      panel.type < 0 || panel.type == 4 ? PrefInt(kPrefDefaultTrackerType) : panel.type;
  s->SetType(t, type);
  if (type == 5 && !panel.nnModel.empty())
    s->SetString(panel.nnModel.c_str(), A_TRACKER, t, TrkF::NnModel);
  // Channel values below 1, negative ones included, are stored as 0.
  s->SetInt(panel.channel < 1 ? 0 : panel.channel, A_TRACKER, t, TrkF::Channel);
  s->SetKey(t, f, x, y, false);
  s->SetSizeAndAspect(t, f, panel.size, panel.aspect);
  s->SetSearchSize(t, f, panel.searchX, panel.searchY);
  // This is 2 to the power of -gain: a panel gain of 1 stores 0.5, 0 stores 1 and -1 stores 2.
  s->SetDouble(std::exp(panel.gain * -std::log(2.0)), A_TRACKER, t, TrkF::Gain);
  s->SetDouble(panel.brightness, A_TRACKER, t, TrkF::Brightness);
  s->SetInt(static_cast<int>(std::lround(panel.autokey)), A_TRACKER, t, TrkF::AutoKey);
  s->SetSmooth(t, static_cast<int>(std::lround(panel.mix)));
  s->SetInt(panel.zwt ? 1 : 0, A_TRACKER, t, TrkF::ZeroWeighted);
  // The weight key goes on frame 0, unlike the position and size keys, which go on the clicked
  // frame.
  s->SetWeightKey(t, 0, panel.weight);
  const int mode = s->GetInt(A_OBJ, objRow, ObjF::SolverMode);
  if (mode == 2 || mode == 3) s->SetInt(1, A_TRACKER, t, TrkF::FarRequest);  // tripod solves
  // A colour equal to one of the three preference colours is not stored, so the tracker gets a
  // colour of its own only when the panel shows a different one. Bit 8 of the view flags chooses
  // which of the two colour fields takes it.
  if (panel.colour != PrefColor(kColourTrackers) && panel.colour != PrefColor(kColourZwtTrackers) &&
      panel.colour != PrefColor(kColourAutoTrackers)) {
    const int field = (s->trackerViewFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color;
    s->SetInt(panel.colour, A_TRACKER, t, field);
  }
  // Tracking comes last among the settings because type, key, sizes and channel must be in place
  // by then.
  s->TrackFrame(t, f);
  s->DeselectAll();
  s->SetSelected(t, 1);
}

bool SampleMatteColor(ImgBuffer* image, double rgb[3], double x, double y) {
  const int w = image->Wid(), h = image->Hei();
  // Maps -1..1 to pixel indices. The result can fall just outside: with w = 100, x = 1 gives 99.5,
  // rounded to 100, and the clipping below brings the window back into the image.
  const int cx = static_cast<int>(std::lround((1 + x) / 2 * w - 0.5));
  const int cy = static_cast<int>(std::lround((1 + y) / 2 * h - 0.5));
  const int x0 = std::max(0, cx - 7), x1 = std::min(w - 1, cx + 7);
  const int y0 = std::max(0, cy - 7), y1 = std::min(h - 1, cy + 7);
  if (x0 > x1 || y0 > y1) return false;
  // The weights centre on the clipped window, not on the click: cx = 3 gives columns 0 to 10 and m
  // = 5.
  const double m = (x1 - x0) / 2.0, n = (y1 - y0) / 2.0;
  double sum[3] = {0, 0, 0}, total = 0;
  // Fifteen RGB pixels is the widest span that cx - 7 to cx + 7 can give; widening the window
  // needs a larger buffer.
  float row[3 * 15];
  for (int j = y0; j <= y1; ++j) {
    image->GetRowFloat(x0, j, x1 - x0 + 1, row);
    for (int i = x0; i <= x1; ++i) {
      // Adding 1 avoids a division by zero for a window one pixel wide and keeps the middle of
      // each edge above zero weight: with m = 7 the edge lies at 7/8. Full-window corners lie
      // beyond 1, where the negative cosine is cut to 0.
      const double a = (i - x0 - m) / (m + 1), b = (j - y0 - n) / (n + 1);
      const double weight = std::max(0.0, std::cos(M_PI / 2 * std::sqrt(a * a + b * b)));
      for (int c = 0; c < 3; ++c) sum[c] += weight * row[3 * (i - x0) + c];
      total += weight;
    }
  }
  if (!(total > 0)) return false;
  for (int c = 0; c < 3; ++c) rgb[c] = sum[c] / total;
  return true;
}

bool CamScreenMattePick(CamView* view, POINT pt) {
  QilI* s = view->scene;
  ShotImages* images = s->GetShotImages(view->shotRow);
  ImgBuffer* frame = images ? images->GetFrame(s->currentFrame, 0) : nullptr;
  if (!frame) return false;  // the pick stays pending
  double ndc[2], rgb[3];
  view->ClientToNDC(pt.x, pt.y, ndc);
  const bool taken = SampleMatteColor(frame, rgb, ndc[0], ndc[1]);
  // Released before the result is tested, so both outcomes give the frame back.
  frame->Release();
  if (!taken) return false;
  auto byte = [](double v) {
    return static_cast<int>(std::clamp(std::lround(v * 255), 0L, 255L));
  };
  // Red goes in the low byte: (1, 0.5, 0) becomes 0x0080FF. Values outside 0 to 1 were clamped
  // first, so no channel spills into its neighbour.
  const uint32_t colour = static_cast<uint32_t>(byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16);
  // Begin comes after the last early return, so a failed pick leaves no open edit.
  s->Begin(QM_BEGIN_TAG);
  CamSetKeyFromColor(s, s->activeShot, colour);
  s->Accept("Set screen matte color");
  s->camDrag.mattePickPending = 0;
  UpdateAllViews(s, 0);
  return true;
}
