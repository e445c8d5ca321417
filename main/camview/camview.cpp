// The camera view object: construction, the shown object, the geometry of
// image, normalised and client coordinates, zoom, pan and the saved state.
#include "camview/camview.h"
#include "camview/camtips.h"
#include "camview/camtoolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/cursor.h"
#include "platform/drawdib.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/oglmovable.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 64;

int64_t ObjUid(QilI* s, int row) {
  int64_t uid = 0;
  s->Get(DT_LONG, &uid, 8, A_OBJ, row, ObjF::UniqueId);
  return uid;
}

// Object rows are kept in ascending unique-id order; -1 when none has it.
int FindObjRowByUid(QilI* s, int64_t uid) {
  // With no objects hi starts at -1, so the loop is skipped and the result is -1.
  int lo = 0, hi = s->GetCount(A_OBJ) - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int64_t at = ObjUid(s, mid);
    if (at == uid) return mid;
    if (at < uid)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// The vector is allocated once and never deleted, so a view destroyed late in program exit can
// still take itself off the list.
std::vector<CamView*>& Views() {
  static auto& views = *new std::vector<CamView*>();
  return views;
}

}  // namespace

const std::vector<CamView*>& LiveCamViews() { return Views(); }

// The view joins the live list last, when it already has its object, zoom and pan.
CamView::CamView(QilI* scene, HWND hwnd, int instance)
    : scene(scene), hwnd(hwnd), floating(instance >= kFirstFloatingCamView), instance(instance) {
  hDrawDib = DrawDibOpen();
  rotoAlpha = PrefDouble(kPrefRotoOverlayAlpha);
  AttachToActiveObject();
  Views().push_back(this);
}

// Leaving the live list comes first, so a walk over LiveCamViews does not meet a half-destroyed
// view. pixelBuffer comes from malloc and needs free, and the offscreen is ended before it is
// deleted.
CamView::~CamView() {
  auto& views = Views();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  free(pixelBuffer);
  if (offscreen) {
    offscreen->End();
    delete offscreen;
  }
  DrawDibClose(hDrawDib);
  FreeCamViewToolbars(this);
  delete barSettings;
  if (burnBitmap) DeleteObject(burnBitmap);
}

int CamView::GetTipText(HWND, POINT pt, Str* out) { return CamViewTipText(this, pt, out); }

int CamView::GetFrame() { return scene->currentFrame; }
void CamView::SetFrame(int frame) { SetCurrentFrame(scene, frame); }
void CamView::Refresh() { UpdateAllViews(scene, 0); }

void CamView::AttachToActiveObject() {
  ObjRef shown = scene->activeObject;
  ObjRef partner = scene->GetCount(A_OBJ) > 0 ? scene->GetStereoPartnerObj(shown) : ObjRef{-1};
  // Stereo pairs spread over the docked panes. If the active object's shot has role 2, instances 1
  // and 2 switch to the partner while 3 stays; with role 1, instances 1 and 3 switch and 2 stays.
  // Other instances show the active object.
  if (partner.Ok()) {
    int role =
        scene->GetInt(A_SHOT, scene->GetInt(A_OBJ, shown.row, ObjF::Shot), ShotF::StereoType);
    if (instance == 1) shown = partner;
    if (instance == 2 && role != 1) shown = partner;
    if (instance == 3 && role != 2) shown = partner;
  }
  objRow = shown.row;
  // Without a valid row, objRuid and shotRow keep their earlier values; zoom and pan are reset
  // either way.
  if (objRow >= 0 && objRow < scene->GetCount(A_OBJ)) {
    objRuid = ObjUid(scene, objRow);
    shotRow = scene->GetInt(A_OBJ, objRow, ObjF::Shot);
  }
  zoom = 1;
  panX = panY = 0;
}

// The row must be valid, as it is not checked here. Zoom and pan are kept.
void CamView::SetObject(const int* row) {
  objRow = *row;
  objRuid = ObjUid(scene, objRow);
  shotRow = scene->GetInt(A_OBJ, objRow, ObjF::Shot);
  // Zeroed first, so a shot without images does not keep the previous shot's size.
  // UpdateImageGeometry then sees an empty image.
  imgW = imgH = 0;
  if (ShotImages* images = scene->GetShotImages(shotRow)) images->GetSize(&imgW, &imgH);
}

// Rows shift when objects come or go, so the unique id is the view's real link. If the object sat
// in row 3 and row 1 was deleted, row 3 no longer matches and the search finds it in row 2. If the
// object itself is gone, the view falls back to the active one and loses its zoom and pan.
void CamView::UpdateShotInfo() {
  int count = scene->GetCount(A_OBJ);
  if (objRow >= 0 && objRow < count && ObjUid(scene, objRow) == objRuid) {
    shotRow = scene->GetInt(A_OBJ, objRow, ObjF::Shot);
    return;
  }
  int row = FindObjRowByUid(scene, objRuid);
  if (row >= 0)
    SetObject(&row);
  else
    AttachToActiveObject();
}

void CamView::MakeShotActive() {
  if (objRow == scene->activeObject.row) return;
  int oldShot = scene->activeShot;
  // Read before SetActiveObject so the playback range can be put back. It is put back when the new
  // shot is the old one or its stereo partner's, so changing eyes keeps the range.
  int start = scene->playStart, stop = scene->playStop;
  ObjRef o{objRow};
  SetActiveObject(scene, &o, 0);
  int partnerShot = -1;
  ObjRef partner = scene->GetStereoPartnerObj(o);
  if (partner.Ok()) partnerShot = scene->GetInt(A_OBJ, partner.row, ObjF::Shot);
  if (shotRow == oldShot || partnerShot == oldShot) {
    scene->playStart = start;
    scene->playStop = stop;
  }
}

void CamView::UpdateImageGeometry(int width, int height) {
  double a = shotRow >= 0 ? scene->GetDouble(A_SHOT, shotRow, ShotF::ImageAspect) : 0;
  if (hwnd) {  // a view without a window keeps the client size it was given
    RECT rc{0, 0, 0, 0};
    GetClientRect(hwnd, &rc);
    clientW = rc.right - rc.left;
    clientH = rc.bottom - rc.top;
  }
  if (width != 0) {
    imgW = width;
    imgH = height;
  } else if (ShotImages* images = scene->GetShotImages(shotRow)) {
    imgW = images->GetWidth();
    imgH = images->GetHeight();
  }
  // The scales are left at their last values rather than zeroed, because other methods divide by
  // them.
  if (imgW <= 0 || imgH <= 0 || clientW <= 0 || clientH <= 0) {
    visX0 = visY0 = visX1 = visY1 = 0;
    visRect[0] = visRect[1] = visRect[2] = visRect[3] = 0;
    return;
  }
  if (!(a > 0)) a = static_cast<double>(imgW) / imgH;  // an unset aspect: square pixels
  const double imageRatio = static_cast<double>(imgW) / imgH;
  // Zoom 1 fits the whole image, and the tighter side decides. A 1440x1080 image of aspect 1.778
  // in an 800x600 client is limited by width (1.333 < 1.778): scaleX is 800/1440 = 0.556, scaleY
  // 0.556 * 1.333 / 1.778 = 0.417, and the picture covers 800x450.
  if (static_cast<double>(clientW) / clientH < a) {
    scaleX = zoom * clientW / imgW;
    scaleY = scaleX * imageRatio / a;
  } else {
    scaleY = zoom * clientH / imgH;
    scaleX = a * scaleY / imageRatio;
  }
  // Only pixels wholly inside the client count. With panX -10 and scaleX 4 the left edge falls at
  // 2.5, so visX0 is 3, drawn from client x 2. An image panned out of sight gives an end at or
  // below its start, which users of the range must treat as empty.
  visX0 = std::max(0, static_cast<int>(std::ceil((0 - panX) / scaleX)));
  visX1 = std::min(imgW, static_cast<int>(std::floor((clientW - panX) / scaleX)));
  visY0 = std::max(0, static_cast<int>(std::ceil((0 - panY) / scaleY)));
  visY1 = std::min(imgH, static_cast<int>(std::floor((clientH - panY) / scaleY)));
  visRect[0] = static_cast<int>(std::lround(panX + visX0 * scaleX));
  visRect[1] = static_cast<int>(std::lround(panY + visY0 * scaleY));
  visRect[2] = static_cast<int>(std::lround(panX + visX1 * scaleX));
  visRect[3] = static_cast<int>(std::lround(panY + visY1 * scaleY));
}

void CamView::ZoomStatusText(Str* out) const {
  char text[96];
  if (std::fabs(scaleX - scaleY) < 0.001) {
    CFormat(text, sizeof text, "Zoom: %.1lf%%", 100 * scaleX);
  } else {
    CFormat(text, sizeof text, "X Zoom: %.1lf%%   Y Zoom: %.1lf%%", 100 * scaleX, 100 * scaleY);
  }
  *out = text;
}

void CamView::ZoomAt(int delta, int x, int y) {
  // A delta of 240 doubles the zoom, so a standard wheel notch of 120 multiplies it by about 1.41.
  zoom = std::clamp(zoom * std::exp(delta * std::log(2.0) / 240), kMinZoom, kMaxZoom);
  // Taken with the old scales, before the update changes them. At x 400 with panX 0 and scaleX
  // 0.5, ex is 800; once the scale is 1, panX becomes -400 and the same image point stays under
  // the pointer.
  const double ex = (x - panX) / scaleX, ey = (y - panY) / scaleY;
  UpdateImageGeometry(0, 0);
  panX = x - ex * scaleX;
  panY = y - ey * scaleY;
  // The first update gives the new scales that the pan needs, the second the visible range that
  // depends on the pan.
  UpdateImageGeometry(0, 0);
  if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Str text;
  ZoomStatusText(&text);
  ErrorLog::ShowStatus(TheErrorLog, text.Text());
}

void CamView::NDCToClient(const double ndc[2], double* x, double* y) const {
  *x = panX + scaleX * ((ndc[0] + 1) / 2 * imgW);
  *y = panY + scaleY * ((ndc[1] + 1) / 2 * imgH);
}

// The inverse of NDCToClient. Without an image it yields 0, the centre, instead of dividing by
// zero.
void CamView::ClientToNDC(double x, double y, double ndc[2]) const {
  ndc[0] = imgW ? 2 * ((x - panX) / scaleX) / imgW - 1 : 0;
  ndc[1] = imgH ? 2 * ((y - panY) / scaleY) / imgH - 1 : 0;
}

void CamView::PanToCentre(const double ndc[2]) {
  double x, y;
  NDCToClient(ndc, &x, &y);
  panX += clientW / 2.0 - x;
  panY += clientH / 2.0 - y;
  UpdateImageGeometry(0, 0);
}

void CamView::RecreateOffscreen() {
  if (!offscreen) return;
  offscreen->End();
  offscreen->Begin(hwnd);
}

void CamView::OnResize(int newClientW, int newClientH) {
  // The image point at the old centre must be taken before the client size and scales change.
  const double ex = (clientW / 2.0 - panX) / scaleX, ey = (clientH / 2.0 - panY) / scaleY;
  const int oldW = imgW, oldH = imgH;
  clientW = newClientW;  // a window's own client rectangle overrides these
  clientH = newClientH;
  RecreateOffscreen();
  UpdateImageGeometry(0, 0);
  if (oldW > 0 && oldH > 0) {
    // The point is carried over as a fraction of the image, counted from pixel centres. For ex
    // 960.5 in a 1920 wide image the fraction is 0.5; if the image is now 960 wide, the point is
    // 480.5.
    panX = clientW / 2.0 - ((ex - 0.5) / oldW * imgW + 0.5) * scaleX;
    panY = clientH / 2.0 - ((ey - 0.5) / oldH * imgH + 0.5) * scaleY;
  }
  UpdateImageGeometry(0, 0);
}

void CamView::SaveState() {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  state.SetI64("vu_ruid", objRuid);
  state.SetDouble("zoom", zoom);
  state.SetDouble("rador_gamma", gamma);
  state.SetDouble("rador_expose", exposure);
  state.SetInt("rador_channel", channel);
  state.SetInt("rador_roto", rotoMode);
  state.SetDouble("rador_roto_alpha", rotoAlpha);
  if (imgW != 0 && imgH != 0) {
    // Stores the centre as a fraction, so it survives another window or image size. RestoreState
    // inverts it with imgW * cx + 0.5, and the half pixel must stay the same in both.
    state.SetDoublePoint("sicenter", ((clientW / 2.0 - panX) / scaleX - 0.5) / imgW,
                         ((clientH / 2.0 - panY) / scaleY - 0.5) / imgH);
    // The bars' arrangement travels with the rest of the view.
    if (bars) OGLMovableBars::SaveSettings(bars, &barSettings);
    if (barSettings && state.preset) OGLMovableBars::StoreSettings(barSettings, state.preset);
  }
}

void CamView::RestoreState() {
  VuState state;
  if (!VuCache::UpdateWindowState(&TheVuCache, &state, hwnd)) return;
  int64_t ruid = 0;
  if (!state.GetI64("vu_ruid", &ruid, 0) || ruid == 0) return;
  int row = FindObjRowByUid(scene, ruid);
  // An unknown object ends the restore before zoom, pan or display settings are touched.
  if (row < 0) return;
  SetObject(&row);
  double cx = 0.5, cy = 0.5;
  state.GetDouble("zoom", &zoom, zoom);
  state.GetDoublePoint("sicenter", &cx, &cy, 0.5, 0.5);
  state.GetDouble("rador_gamma", &gamma, gamma);
  state.GetDouble("rador_expose", &exposure, exposure);
  state.GetInt("rador_channel", &channel, channel);
  state.GetInt("rador_roto", &rotoMode, rotoMode);
  state.GetDouble("rador_roto_alpha", &rotoAlpha, PrefDouble(kPrefRotoOverlayAlpha));
  if (state.preset) OGLMovableBars::ReadSettings(state.preset, &barSettings);
  // The restored zoom has to reach the scales before the pan is worked out from them; the second
  // update then sets the visible range.
  UpdateImageGeometry(0, 0);
  panX = clientW / 2.0 - (imgW * cx + 0.5) * scaleX;
  panY = clientH / 2.0 - (imgH * cy + 0.5) * scaleY;
  UpdateImageGeometry(0, 0);
}
