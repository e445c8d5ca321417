// Spinner edits of the preprocessor window: each drag (or single change)
// becomes one hold with the setting's undo name, every step of a drag
// replacing the one before, keyed at the window's key frame.
#include <cmath>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/spinner.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/stabilizer.h"
#include "scene/viewstate.h"
#include "ui/viewrefresh.h"

namespace {

// The first three are bits and may come together, as in the 7 sent by OnDeleteKeys. Cancel is
// compared as a whole code and is expected alone.
enum : int { kBegin = 1, kChange = 2, kEnd = 4, kCancel = 8 };

enum : int {
  kLeftCrop = 1358, kWidthUsed = 1360, kRightCrop = 1362, kTopCrop = 1364, kHeightUsed = 1366,
  kBottomCrop = 1368, kCentreX = 1370, kCentreY = 1372, kRoiX = 1374, kRoiY = 1376, kRoiW = 1378,
  kRoiH = 1380, kHigh = 1382, kMid = 1384, kLow = 1386, kGamma = 1388, kNewHeight = 1536,
  kNewAspect = 1541, kNewWidth = 1544, kFocal = 1553,
};

// The spinners listed here get the size check and the revalidation records in SpinnerChanged. A
// new setting that alters the padded or output size has to be added here to get them.
bool IsFormatSpinner(int id) {
  switch (id) {
    case kLeftCrop: case kWidthUsed: case kRightCrop: case kTopCrop: case kHeightUsed: case kBottomCrop:
    case kCentreX: case kCentreY: case kNewHeight: case kNewAspect: case kNewWidth:
      return true;
    default:
      return false;
  }
}

// Keyed single channels: id, field, whether keyed at the whole frame, undo name.
struct ChannelEdit {
  int id;
  int field;
  bool whole;
  const char* name;
};
// WriteSetting searches this table before its switch, so an id listed here never reaches a case
// there. The flag picks the key frame: KeyFrame(0) when true, KeyFrame(1) when false.
constexpr ChannelEdit kChannels[] = {
    {1027, ShotF::Exposure, false, "Set exposure adj"},  {1390, ShotF::Color, false, "Set color level"},
    {1392, ShotF::Hue, false, "Set hue gain"},           {1402, ShotF::Distort, false, "Predistortion"},
    {1405, ShotF::Scale, false, "image scaling"},        {1424, ShotF::Blur, false, "Pre-blur"},
    {1537, ShotF::AdjustRotation, true, "stabilizer rotation"},
    {1542, ShotF::AdjustScale, true, "stabilizer scale"}, {1551, ShotF::StabFov, true, "field of view"},
    {1804, ShotF::Hipass, false, "Pre-hi-pass"},         {1883, ShotF::Cubic, false, "PreCubic"},
    {2194, ShotF::LumaBlur, false, "Pre-luma-blur"},     {2195, ShotF::ChromaBlur, false, "Pre-chroma-blur"},
    {2248, ShotF::Denoise, false, "Pre-denoise"},        {2263, ShotF::Quartic, false, "PreQuartic"},
    {2309, ShotF::VertScale, false, "vertical scaling"}, {2310, ShotF::Eccentricity, false, "eccentricity"},
};

const ChannelEdit* FindChannel(int id) {
  for (const ChannelEdit& c : kChannels)
    if (c.id == id) return &c;
  return nullptr;
}

// One axis of the crop: the two crops and the used share in the spinners
// of the tab, the pad fields they make.
struct CropAxis {
  int before, used, after, centre;
};
constexpr CropAxis kHorizontal{kLeftCrop, kWidthUsed, kRightCrop, kCentreX};
constexpr CropAxis kVertical{kTopCrop, kHeightUsed, kBottomCrop, kCentreY};

// The axis is recognised by its address, so callers must pass kHorizontal or kVertical themselves:
// a copy of kHorizontal would be taken as vertical. All four pads are read first, so that the
// other axis is written back unchanged. Horizontal uses slots 0 and 2, vertical 1 and 3.
void StorePads(PrepUI* ui, const CropAxis& axis, double before, double after) {
  double pads[4];
  ui->scene->GetShotPadding(ui->shot, &pads[0], &pads[1], &pads[2], &pads[3]);
  const int first = &axis == &kHorizontal ? 0 : 1;
  pads[first] = before;
  pads[first + 2] = after;
  ui->scene->SetShotPadding(ui->shot, pads[0], pads[1], pads[2], pads[3]);
  ui->scene->SyncAspects(ui->shot, 0);
}

// The spinners hold crops, the scene holds pads as shares of the used part. Crops of 0.2 and 0
// around a used 0.8 store pads of 0.25 and 0, and the centre becomes (0.5 - 0.2) / 0.8 * 2 - 1 =
// -0.25. A used part of 0 is left alone because it is the divisor.
void WritePadding(PrepUI* ui, HWND dlg, const CropAxis& axis) {
  const double l = ui->SpinnerValue(dlg, axis.before), wu = ui->SpinnerValue(dlg, axis.used),
               r = ui->SpinnerValue(dlg, axis.after);
  if (wu == 0) return;
  StorePads(ui, axis, l / wu, r / wu);
  ui->SetSpinner(dlg, axis.centre, ((l + wu + r) * 0.5 - l) / wu * 2 - 1);
}

// A new centre moves one crop, the other staying, unless that would need a
// negative crop.
void WriteCentre(PrepUI* ui, HWND dlg, const CropAxis& axis, double c) {
  const double l = ui->SpinnerValue(dlg, axis.before), wu = ui->SpinnerValue(dlg, axis.used),
               r = ui->SpinnerValue(dlg, axis.after);
  if (wu == 0) return;
  // t is the present centre and t2 the wanted one, both with 0.5 as the middle. The crop that has
  // to shrink is tried first. From crops of 0.1 around a used 0.8, a centre of 0.25 gives t2 =
  // 0.625 and a first crop of 0.1 - 0.2 = -0.1; that is negative, so the first stays 0.1 and the
  // second grows to 0.3. The used part is not changed.
  const double t = ((l + wu + r) * 0.5 - l) / wu, t2 = (c + 1) * 0.5;
  double nl = l, nr = r;
  if (t > t2) {
    nr = l + wu * (2 * t2 - 1);
    if (nr < 0) nr = r, nl = r + wu * (1 - 2 * t2);
  } else {
    nl = r + wu * (1 - 2 * t2);
    if (nl < 0) nl = l, nr = l + wu * (2 * t2 - 1);
  }
  StorePads(ui, axis, nl / wu, nr / wu);
  ui->SetSpinner(dlg, axis.before, nl);
  ui->SetSpinner(dlg, axis.after, nr);
}

// Mid and gamma are two views of one value, and whichever was not edited is recomputed. Between 0
// and 1, a mid of 0.25 gives gamma 2, and a gamma of 1 gives mid 0.5. Moving high or low holds
// gamma and shifts mid: with gamma 1, raising high from 1 to 2 takes mid from 0.5 to 1.
void WriteLevels(PrepUI* ui, HWND dlg, int id, int frame) {
  const double high = ui->SpinnerValue(dlg, kHigh), low = ui->SpinnerValue(dlg, kLow);
  double mid = ui->SpinnerValue(dlg, kMid);
  if (id == kMid) {
    ui->scene->SetShotLevelsKey(ui->shot, frame, low, mid, high);
    ui->SetSpinner(dlg, kGamma, -std::log2((mid - low) / (high - low)));
  } else {
    // The constant is minus the natural logarithm of 2, so the exponential is 2 to the power of
    // minus gamma, the inverse of the log2 above.
    mid = low + (high - low) * std::exp(ui->SpinnerValue(dlg, kGamma) * -0.6931471805599453);
    ui->scene->SetShotLevelsKey(ui->shot, frame, low, mid, high);
    ui->SetSpinner(dlg, kMid, mid);
  }
}

// The focal length is not stored itself. With a plate width of 36, a length of 18 is keyed as a
// field of view of 2 * atan(1), or 90 degrees in radians. For lens types 9 to 12 parameter 4 is
// keyed instead: 0.5 for types 9 and 11, 1 for 10 and 12.
void WriteFocalLength(PrepUI* ui, double v, int frame) {
  QilI* s = ui->scene;
  const double b = s->GetShotBackPlateWidth(ui->shot);
  const int type = s->GetInt(A_SHOT, ui->shot, ShotF::PreLensType);
  if (type >= 9 && type <= 12)
    s->SetShotPreLensParamKey(4, ui->shot, frame, b * (type == 9 || type == 11 ? 0.25 : 0.5) / v);
  else
    s->SetShotFOVKey(ui->shot, frame, 2 * std::atan(b * 0.5 / v));
}

// Writes the spinner's setting; the undo name, or null for a control that
// changes no setting.
const char* WriteSetting(PrepUI* ui, HWND dlg, int id, double v) {
  QilI* s = ui->scene;
  const int shot = ui->shot;
  const int F = ui->KeyFrame(1), W = ui->KeyFrame(0);
  if (const ChannelEdit* c = FindChannel(id)) {
    s->SetShotChannelKey(c->field, shot, c->whole ? W : F, v);
    return c->name;
  }
  switch (id) {
    case kLeftCrop: case kWidthUsed: case kRightCrop:
      WritePadding(ui, dlg, kHorizontal);
      return "horizontal padding";
    case kTopCrop: case kHeightUsed: case kBottomCrop:
      WritePadding(ui, dlg, kVertical);
      return "vertical padding";
    // With the aspect maintained, ApplyEffectiveCentre takes over and v is not used here.
    case kCentreX: case kCentreY:
      if (MaintainAspect)
        ui->ApplyEffectiveCentre(dlg);
      else
        WriteCentre(ui, dlg, id == kCentreX ? kHorizontal : kVertical, v);
      return id == kCentreX ? "Horizontal center" : "Vertical center";
    case kRoiX: case kRoiY: case kRoiW: case kRoiH: {
      // One key holds the whole region, so all four spinners are read whichever of them moved.
      const double region[4] = {ui->SpinnerValue(dlg, kRoiX), ui->SpinnerValue(dlg, kRoiY),
                                ui->SpinnerValue(dlg, kRoiW), ui->SpinnerValue(dlg, kRoiH)};
      s->SetShotROIKey(shot, F, region);
      return "Region of interest";
    }
    case kHigh: case kMid: case kLow: case kGamma:
      WriteLevels(ui, dlg, id, F);
      return "Set levels";
    case 1524:
      s->SetShotFrequencyKey(shot, W, v);
      UpdateShotStabilizer(s, shot);
      return "stabilize frequency";
    case 1528: case 1533: {
      double uv[2];
      // The pair is keyed together, so the present value is fetched first to keep the other
      // component.
      s->GetShotAdjustMotion(shot, W, uv);
      uv[id == 1528 ? 0 : 1] = v;
      s->SetShotAdjustMotionKey(shot, W, uv[0], uv[1]);
      return id == 1528 ? "stabilizer motion u" : "stabilizer motion v";
    }
    case 1532:
      s->SetDouble(v, A_SHOT, shot, ShotF::MaxScale);
      return "Maximum zoom";
    case kNewHeight:
      s->SetInt(static_cast<int>(std::nearbyint(v)), A_SHOT, shot, ShotF::OutVRes);
      return "stab. output width";
    case kNewWidth:
      s->SetInt(static_cast<int>(std::nearbyint(v)), A_SHOT, shot, ShotF::OutHRes);
      return "stab. output width";
    case kNewAspect:
      s->SetDouble(v, A_SHOT, shot, ShotF::OutAspect);
      s->SyncAspects(shot, 0);
      return "stab. output aspect";
    case kFocal:
      WriteFocalLength(ui, v, W);
      return "focal length";
    default:
      return nullptr;
  }
}

}  // namespace

// A reference into the tool settings, so a change through either name is seen by both.
int& MaintainAspect = TheToolSettings.maintainAspect;

// Checks both the padded and the output size of the map, which it owns and deletes. A width of
// 4000 with pads of 0.25 on both sides counts as 6000.
bool PrepFrameTooLarge(QilI* scene, int shot, int frame) {
  WarpMap* map = NewPrepShotWarp(scene, shot, frame, 0);
  // The padded size from the pads themselves: the map leaves its sizes at 0
  // for pads it cannot size.
  const double padded[2] = {double(map->scaledWidth) * (1 + map->padLeft + map->padRight),
                            double(map->scaledHeight) * (1 + map->padTop + map->padBottom)};
  const double out[2] = {double(map->outWidth), double(map->outHeight)};
  delete map;
  auto over = [](const double size[2]) {
    const double side = double(kPrepMaxSide), pixels = double(kPrepMaxPixels);
    // Written as a negated pass so that a NaN size, which fails any comparison, counts as too
    // large. The product is taken in doubles, where it cannot overflow an int. A frame of 20000 by
    // 20000 passes on its sides but fails on its pixels.
    return !(size[0] <= side && size[1] <= side && size[0] * size[1] <= pixels);
  };
  return over(padded) || over(out);
}

// Begin opens the hold, change writes into it, and end accepts or cancels it. The frame and margin
// spinners bypass the hold, as they change no undoable setting.
void PrepUI::SpinnerChanged(HWND dialog, int id, int code) {
  const bool isFrame = id == kPrepFrameSpinner, isMargin = id == kPrepMarginSpinner;
  const bool format = IsFormatSpinner(id);
  const bool shotOk = shot >= 0 && shot < scene->shotImages.Count();
  if (code == kCancel) {
    if (isFrame) {
      liveEdit = 0;
      SetCurrentFrame(scene, GetFrame());
    } else if (!isMargin && scene->holding) {
      scene->Cancel();
      if (shotOk) RevalidatePrepShot(scene, shot);
    }
  } else {
    if (code & kBegin) {
      undoLabel = nullptr;
      if (isFrame) {
        liveEdit = 1;
      } else if (!isMargin) {
        scene->Begin(QM_BEGIN_TAG);
        // One validation record goes in ahead of the edits and another after them, further down.
        // SetSubStart comes after this one, so reverting a step keeps it.
        if (format) PutPrepRecord(scene, new UndoValidateShot(scene, shot, 0, 1, 0));
        scene->SetSubStart();
      }
    }
    if (code & kChange) {
      const double v = SpinnerValue(dialog, id);
      if (isMargin) {
        margin = v;
        undoLabel = nullptr;
      } else if (isFrame) {
        // With updateMode 2 the scene's frame follows the drag; otherwise it waits for the end
        // notice.
        if (updateMode == 2 || !liveEdit) SetCurrentFrame(scene, static_cast<int>(std::nearbyint(v)));
      } else if (scene->holding) {
        // Takes back the previous step of the drag, so that the hold ends up with the last value
        // alone.
        if (!liveEdit) scene->RevertToSubStart();
        undoLabel = WriteSetting(this, dialog, id, v);
        // The size can be judged only once the setting is written. A refused step is reverted and
        // leaves no label, so ending the drag there cancels the hold, while a later step that fits
        // sets the label again.
        if (format && PrepFrameTooLarge(scene, shot, KeyFrame(0))) {
          scene->RevertToSubStart();
          undoLabel = nullptr;
          ErrorLog::ShowStatus(TheErrorLog, "The preprocessed frame would be too large (over 32768 pixels a side "
                                            "or 268435456 pixels); the change is refused.");
        }
      }
    }
    if ((code & (kChange | kEnd)) && format && !liveEdit && scene->holding) {
      PutPrepRecord(scene, new UndoValidateShot(scene, shot, 1, 1, 0));
      if (shotOk) RevalidatePrepShot(scene, shot);
    }
    if (code & kEnd) {
      if (isFrame) {
        liveEdit = 0;
        SetCurrentFrame(scene, GetFrame());
      } else if (!isMargin && scene->holding) {
        if (undoLabel)
          scene->Accept(undoLabel);
        else
          scene->Cancel();
      }
    }
  }
  RefreshPrepSetList();
  RedrawView();
  if (zazidePane) SendMessage(zazidePane, WMU_PANELREFRESH, 0, 0);
  // In the other modes, notices that carry a change are skipped, as is everything during a frame
  // drag.
  if (updateMode == 2 || (!(code & kChange) && !liveEdit)) UpdateAllViews(scene, 0);
}
