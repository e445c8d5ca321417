/*
 * Runs the edit of a shot's settings, from choosing new images to the undo records that close it.
 * EditShot fills a ShotSettings record on its stack and opens the full or simplified dialog on it.
 * There, OnCommand and OnSpinner write each change straight to the scene as its own labelled undo
 * step, then RefreshShotSettings reloads the controls from the scene. Only the display unit and
 * the time shift wait in the record. Cancel therefore takes nothing back itself: EditShot returns
 * false and leaves the rollback to its caller.
 */
#include "scene/dialogs/shotdlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/usagerecord.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/framecache.h"
#include "image/reader.h"
#include "mesh/data/gmcache.h"
#include "image/readerpool.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/dialogs/lensworkflowdlg.h"
#include "scene/dialogs/shotsetupdlg.h"
#include "scene/qili.h"
#include "scene/shift.h"
#include "scene/shots/shotimages.h"
#include "scene/shotsetup.h"
#include "scene/shots/shottiming.h"
#include "ui/alphaattach.h"
#include "ui/panels/butt.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

// Each hook is tested where it is used. Without fill, select or chosen, the code here works the
// list of shot setups itself.
ShotPresetListHooks TheShotPresetList;

namespace {

// The order is a contract: entry 0 is off, 1 to 4 are factor 4 and 5 to 8 factor 8, each group
// with the filters in the same order. OnCommand and RefreshShotSettings convert between entry and
// fields by position.
const char* const kResampling[] = {"No resampling", "Linear x 4", "Lanczos2 x 4", "Lanczos3 x 4", "Mitchell2 x 4",
                                   "Linear x 8", "Lanczos2 x 8", "Lanczos3 x 8", "Mitchell2 x 8"};
const char* const kVrModes[] = {"None", "Present", "Remove", "Apply"};
// Undo labels, indexed by the format number like kStoreLabels, so both must keep the order 8 bit,
// 16 bit, half, float.
const char* const kProcessLabels[] = {"Set 8bit shot", "Set 16bit shot", "Set half shot", "Set float shot"};
const char* const kStoreLabels[] = {"Set 8bit-out shot", "Set 16bit-out shot", "Set half-out shot",
                                    "Set float-out shot"};

const ToolTipRow kSimpleShotTips[] = {
    {kShotPrep, "Open the image preprocessor to modify the images. "},
    {kShotMore, "Switch to a larger panel with more settings. See Image Input preferences to always skip this panel."},
    {kShotStereo, "If part of a stereo shot, set to Left or Right. Always open Left first!"},
    {kShotRateList, "Frame rate for this shot. Click More... to select other rates. Modify this list in preferences."},
    {kShotDepthList, "Set the #bits/channel for processing and storage. Asterisk marks suggested formats. Click More... "
                     "to set processing and storage independently."},
    {kShotSetupList, "Select an existing camera preset"},
    {kShotDetails, "Shows a description of image size and the shot's overall memory requirements"},
    {kShotVrMode, "Declare that the footage is a 360 VR shot or is to be converted to/from a 360 VR shot."},
    {0, nullptr},
};

const ToolTipRow kFullShotTips[] = {
    {kShotPrep, "Open the image preprocessor to modify the images"},
    {kShotStart, "First frame of the shot to be solved for"},
    {kShotEnd, "Last frame of the shot to be solved for"},
    {kShotStereo, "If part of a stereo shot, set to Left or Right. Always open Left first!"},
    {kShotFilm, "Standard film rate. Beware of near-film rates from digital cameras, see ~Film button"},
    {kShotNearFilm, "Near-film 23.976 rate for digital cameras that use a 4:5 pulldown from 29.97 fps"},
    {kShotPal, "Exact 25 fps for film cameras"},
    {kShotNtsc, "NTSC 29.97 frame rate. "},
    {kShotRate, "Exact frame rate. You can adjust this, but for non-integer rates, be sure to enter the EXACT value, "
                "not an approximate rate."},
    {kShotInterlaceFirst, "Progressive, non-interlaced"},
    {kShotInterlaceFirst + 1, "Interlaced, starting with even line #'s. Discouraged."},
    {kShotInterlaceFirst + 2, "Interlaced, starting with odd line #'s. Discouraged."},
    {kShotInterlaceFirst + 3,
     "Interlaced, but instead of processing both fields as separate frames, process only the first fields."},
    {kShotInterlaceFirst + 4,
     "Interlaced, but instead of processing both fields as separate frames, process only the second fields."},
    {kShotProcessFirst, "Process image processor effects with 8 bit per channel"},
    {kShotProcessFirst + 1, "Process image processor effects with 16 bits per channel"},
    {kShotProcessFirst + 2, "Process image processor effects with half-float channel data"},
    {kShotProcessFirst + 3, "Process image processor effects with floating-point channel data"},
    {kShotStoreFirst, "Store images in RAM cache with 8 bits per channel"},
    {kShotStoreFirst + 1, "Store images in RAM cache with 16 bits per channel"},
    {kShotStoreFirst + 2, "Store images in RAM cache with half-floats per channel"},
    {kShotStoreFirst + 3, "Store images in RAM cache with floats per channel"},
    {kShotAlpha, "Add a separate alpha-channel sequence to the shot, or remove an existing one by canceling the file "
                 "dialog and clicking Yes."},
    {kShotKeepAlpha, "Preserve any alpha channel. Required if it will be output, or for alpha-keying. Otherwise alpha "
                     "channels are dropped."},
    {kShotMatchFrames,
     "Whether to adjust the frame numbers to correspond to theimage numbers in a frame sequence for this shot, when "
     "it is the active shot. Its bias will temporarily affect frame numbers simultaneously displayed from other "
     "shots. Initialized from a preference."},
    {kShotSetupList, "Select an existing camera preset"},
    {kShotAspect43, "Set aspect to 4:3"},
    {kShotAspect169, "Set aspect to 16:9"},
    {kShotAspect235, "Set aspect to 2.35"},
    {kShotSquarePix, "Set aspect for square pixels"},
    {kShotPixel2, "Set the pixel aspect ratio and squeeze factor to 2.0, for anamorphic shots. Click again to toggle "
                  "both between 1.0 and 2.0."},
    {kShotAspect, "You can set the initial aspect EXACTLY here. Subject to override in the image preprocessor."},
    {kShotPixelAspect, "Set the aspect via the pixel aspect. For anamorphic footage, set the squeeze factor first! "
                       "Subject to override in the image preprocessor."},
    {kShotSensorWidth, "Set the sensor (plate) width. Must correspond to the *used* image pixels, not the raw sensor "
                       "size. Locked to sensor height by the sensor aspect"},
    {kShotSensorHeight, "Set the sensor (plate) height. Must correspond to the *used* image pixels, not the raw "
                        "sensor size. Locked to sensor width by the sensor aspect"},
    {kShotUnits, "Select millimeters or inches for sensor (plate) size"},
    {kShotSqueeze, "Specify the anamorphic squeeze applied by the lens---increasing the overall aspect. Typically "
                   "1.33 or 2.0. Set this *before* setting the pixel aspect."},
    {kShotSensorAspect, "Set the aspect of the sensor, indirectly affecting the other aspects."},
    {kShotTimeShift, "Set to the number of frames added(+number) or removed(-number) from the BEGINNING of the shot, "
                     "to shift existing tracking and animation to continue to match up."},
    {kShotRangeAdjust, "Exposure scaling adjustment for floating-point data"},
    {kShotResampling, "Filtering and subsampling applied *inside* a tracker as part of supervised or automatic "
                      "tracking. Also on Track menu."},
    {kShotDetails, "Shows a description of image size and the shot's overall memory requirements"},
    {kShotRolling, "Enable or disable rolling-shutter compensation (CMOS cameras) in the solve for this camera and "
                   "any moving-objects attached to it"},
    {kShotReadout, "Rolling shutter readout time as a fraction of the frame time. Ex: 0.3 for a 5 msec readout @ 60 "
                   "fps (5/16.67msec)."},
    {kShotVrMode, "Declare that the footage is a 360 VR shot, that it is a 360 VR shot but it is to be converted to "
                  "linear or from linear, or that it is not a 360 VR shot."},
    {0, nullptr},
};

// Null until WM_INITDIALOG has stored the record. Windows sends a dialog some messages before that
// one, so the procedure tests the pointer.
ShotSettings* RecordOf(HWND dlg) { return reinterpret_cast<ShotSettings*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

int Get(ShotSettings* r, int field) { return r->scene->GetInt(A_SHOT, r->shot, field); }
double GetD(ShotSettings* r, int field) { return r->scene->GetDouble(A_SHOT, r->shot, field); }

// One undoable change with its label.
template <typename F>
void Change(ShotSettings* r, const char* label, F body) {
  // A body that returns early leaves only its lambda, so Accept still closes the step with
  // whatever was written up to then.
  r->scene->Begin(QM_BEGIN_TAG);
  body(r->scene, r->shot);
  r->scene->Accept(label);
}

// Callers run this once their own change has been accepted, so the Cancel below ends just the
// transaction opened here and leaves the new setting in place.
void Reprobe(ShotSettings* r) {
  r->scene->Begin(QM_BEGIN_TAG);
  ProbeShotImages(r, false);
  r->scene->Cancel();  // the probe writes nothing without initial
}

void SetSpinner(HWND dlg, int id, double value, double lo, double hi, double step) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  // A control that is absent or is no spinner is skipped.
  if (!s) return;
  // The range is in place before the value is set, so the value meets the new limits and not those
  // of the last refresh.
  s->minimum = lo;
  s->maximum = hi;
  s->step = step;
  SpinnerSetValue(s, value);
}

double SpinnerValue(HWND control) {
  Spinner* s = SpinnerOf(control);
  return s ? s->value : 0;
}

void Check(HWND dlg, int id, bool on) { SendDlgItemMessage(dlg, id, BM_SETCHECK, on ? BST_CHECKED : 0, 0); }
bool Checked(HWND dlg, int id) { return SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool HasAlphaName(ShotSettings* r) {
  if (r->scene->GetSafeType(A_SHOT, r->shot, ShotF::AlphaName) != DT_STR) return false;
  Str name;
  r->scene->GetString(&name, A_SHOT, r->shot, ShotF::AlphaName);
  return !name.IsEmpty();
}

void SetTitle(ShotSettings* r, HWND dlg) {
  char title[600];
  // A path too long for the buffer is cut off by snprintf, which still ends the string.
  std::snprintf(title, sizeof title, r->full ? "%s Settings (%d Frames)" : "%s Simplified Settings (%d Frames)",
                r->path.Text(), r->frames);
  SetWindowText(dlg, title);
}

// A squeeze of 0 means leave the squeeze alone. The aspects are synchronised inside the same
// change, so one undo takes back the aspect and what followed from it.
void SetAspect(ShotSettings* r, double aspect, double squeeze, const char* label) {
  Change(r, label, [&](QilI* scene, int shot) {
    scene->SetDouble(aspect, A_SHOT, shot, ShotF::ReferenceAspect);
    if (squeeze > 0) scene->SetDouble(squeeze, A_SHOT, shot, ShotF::Squeeze);
    scene->SyncAspects(shot, 0);
  });
}

// OK asks before the new settings flush more than three cached frames.
bool ConfirmFlush(ShotSettings* r, HWND dlg) {
  // Passes 0 while the user can still back out; EditShot makes the call with 1 after confirmation.
  int stale = r->scene->InvalidateShotFrames(r->shot, 0);
  // Up to three stale frames, or a set preference, skip the question.
  if (stale <= 3 || PrefInt(kPrefNoFlushQuestion) != 0) return true;
  char text[300];
  std::snprintf(text, sizeof text,
                "%d frames will be flushed from the cache. Proceed?\r(To hide this popup, see the preference in the "
                "'Image Input' section)",
                stale);
  // Anything but OK returns false, which keeps the settings dialog open for further changes.
  return MessageBox(dlg, text, "Quillmere", MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

void FillSetupList(HWND dlg) {
  if (TheShotPresetList.fill) return TheShotPresetList.fill(GetDlgItem(dlg, kShotSetupList));
  SendDlgItemMessage(dlg, kShotSetupList, CB_RESETCONTENT, 0, 0);
  std::vector<Str> names;
  FillShotSetupList(&names);
  for (const Str& name : names)
    SendDlgItemMessage(dlg, kShotSetupList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
}

// Turns a button or list event into a scene change. Branches that reach the end share one refresh;
// an unknown id, or a list without a selection, returns before it.
void OnCommand(ShotSettings* r, HWND dlg, int id, int code) {
  // The rate is picked by id - kShotFilm, so the four button ids must be consecutive and in this
  // order.
  static const double kRates[] = {24, 23.976, 25, 29.97};
  if (id >= kShotFilm && id <= kShotNtsc) {
    Change(r, "Set rate", [&](QilI* s, int shot) { s->SetDouble(kRates[id - kShotFilm], A_SHOT, shot, ShotF::Rate); });
  } else if (id >= kShotInterlaceFirst && id < kShotInterlaceFirst + 5) {
    // Refreshes the controls once by itself; the refresh at the end then shows what the new probe
    // found.
    OnInterlaceChanged(r, dlg, id - kShotInterlaceFirst);
    Reprobe(r);
  } else if (id >= kShotProcessFirst && id < kShotProcessFirst + 4) {
    int v = id - kShotProcessFirst;
    Change(r, kProcessLabels[v], [&](QilI* s, int shot) {
      s->SetInt(v, A_SHOT, shot, ShotF::ProcessFormat);
      // A processing depth below the storage depth drops an explicit storage format to -1, which
      // means follow the processing format. Going from float to 8 bit with 16 bit storage gives 0
      // < 1, so storage becomes -1 and images are kept at 8 bit. A storage format that is already
      // -1 stays.
      if (v < s->GetShotStoreFormat(shot) && s->GetInt(A_SHOT, shot, ShotF::StoreFormat) >= 0)
        s->SetInt(-1, A_SHOT, shot, ShotF::StoreFormat);
    });
    Reprobe(r);
  } else if (id >= kShotStoreFirst && id < kShotStoreFirst + 4) {
    int v = id - kShotStoreFirst;
    Change(r, kStoreLabels[v], [&](QilI* s, int shot) { s->SetInt(v, A_SHOT, shot, ShotF::StoreFormat); });
    Reprobe(r);
  } else if (id == kShotAspect43 || id == kShotAspect169 || id == kShotAspect235) {
    // The fixed aspects also put the squeeze back to 1.0, so no anamorphic factor is left from an
    // earlier setting.
    SetAspect(r, id == kShotAspect43 ? 4.0 / 3 : id == kShotAspect169 ? 16.0 / 9 : 2.35, 1.0, "Set aspect");
  } else if (id == kShotSquarePix) {
    // Width over height gives a pixel aspect of 1: 1920 x 1080 becomes 1.778. The squeeze is kept.
    SetAspect(r, double(r->width) / r->height, 0, "Set aspect");
  } else if (id == kShotPixel2) {
    // Recovers the pixel aspect from the image aspect to see which way to toggle. At 1920 x 1080
    // and 1.778 it is 1, so the click sets 3.556 with squeeze 2. The next click finds 2, within
    // the tolerance for rounding, and goes back to 1.778 with squeeze 1.
    double pixel = GetD(r, ShotF::ReferenceAspect) / r->width * r->height;
    bool two = std::fabs(pixel - 2) < 0.0001;
    SetAspect(r, (two ? 1.0 : 2.0) * r->width / r->height, two ? 1.0 : 2.0, "Set 2.0 pixel aspect");
  } else if (id == kShotKeepAlpha) {
    // Relies on the box having toggled itself before the command arrives, so the state read here
    // is the new one.
    bool on = Checked(dlg, id);
    Change(r, "Set keep-alpha status", [&](QilI* s, int shot) { s->SetInt(on, A_SHOT, shot, ShotF::KeepAlpha); });
    Reprobe(r);
  } else if (id == kShotAlpha) {
    SetAlphaSequence(r->scene, dlg, r->shot);
    Reprobe(r);
  } else if (id == kShotMatchFrames) {
    bool on = Checked(dlg, id);
    Change(r, "Set match-frame status",
           [&](QilI* s, int shot) { s->SetInt(on, A_SHOT, shot, ShotF::MatchFrameNumbers); });
    // Comes after the accepted change, so the frame number offset is worked out from the new
    // setting.
    r->scene->UpdateFrameUIOffset(r->shot);
  } else if (id == kShotRolling) {
    bool on = Checked(dlg, id);
    Change(r, "Set rolling-shutter enable",
           [&](QilI* s, int shot) { s->SetInt(on, A_SHOT, shot, ShotF::EnableRolling); });
  } else if (id == kShotStereo) {
    Change(r, "Stereo Mode", [&](QilI* s, int shot) {
      int now = s->GetInt(A_SHOT, shot, ShotF::StereoType);
      // Any stereo state goes to off. From off, a shot becomes Right (2) when the shot just before
      // it is Left (1), otherwise Left. With shot 0 set to Left, clicking on shot 1 gives 2, and
      // clicking again gives 0. Shot 0 has no predecessor and becomes Left.
      int next = now != 0 ? 0 : shot >= 1 && s->GetInt(A_SHOT, shot - 1, ShotF::StereoType) == 1 ? 2 : 1;
      s->SetInt(next, A_SHOT, shot, ShotF::StereoType);
    });
    Reprobe(r);
  } else if (id == kShotResampling && code == CBN_SELCHANGE) {
    int i = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
    if (i < 0) return;
    // Splits the list entry into factor and filter. Entry 6, "Lanczos2 x 8", gives factor 8 and
    // filter 1. RefreshShotSettings holds the inverse, so the two must change together.
    static const int kFactor[] = {1, 4, 4, 4, 4, 8, 8, 8, 8}, kFilter[] = {0, 0, 1, 2, 3, 0, 1, 2, 3};
    Change(r, "Set supv filtering", [&](QilI* s, int shot) {
      s->SetInt(i > 8 ? 1 : kFactor[i], A_SHOT, shot, ShotF::HiRezFactor);
      s->SetInt(i > 8 ? 0 : kFilter[i], A_SHOT, shot, ShotF::TrackerFilterType);
    });
  } else if (id == kShotSetupList && code == CBN_SELCHANGE && TheShotPresetList.chosen) {
    TheShotPresetList.chosen(r->scene, r->shot, GetDlgItem(dlg, id), dlg);
  } else if (id == kShotSetupList && code == CBN_SELCHANGE) {
    // Entries 1..n apply a shot setup, then come load, update and save.
    WFPreset* folder = FindShotSetupsFolder(1);
    // With three setups, entries 1 to 3 apply one, 4 loads, 5 updates and 6 saves. Entry 0 or no
    // selection does nothing here, but the refresh below still puts the list back to the shot's
    // own setup. The folder must match the list as it was filled, since only positions link them.
    const int i = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
    const int n = folder ? folder->ChildCount() : 0;
    if (folder && i >= 1 && i <= n) {
      const WFPreset* preset = folder->Child(i - 1);
      Change(r, "Preset configuration", [&](QilI* s, int shot) { ApplyShotSetup(s, shot, preset); });
    } else if (folder && i == n + 1) {
      LoadShotSetup(r);
    } else if (folder && i == n + 2) {
      UpdateShotSetup(r);
    } else if (folder && i == n + 3) {
      SaveShotSetupAs(r);
    }
    // Loading or saving can change the setups, so the list is rebuilt before the refresh selects
    // an entry in it.
    FillSetupList(dlg);
    RefreshShotSettings(r, dlg);
    UpdateAllViews(r->scene, 0);
    return;
  } else if (id == kShotUnits) {
    // The button shows the other unit once clicked; inches are 25.4 mm.
    char shown[8] = "";
    GetDlgItemText(dlg, id, shown, sizeof shown);
    // Changes the display only. The scene keeps the plate width in millimetres: a stored 25.4
    // shows as 1 with the factor 25.4, and entering 1 writes 25.4 back.
    r->unitFactor = std::strcmp(shown, "mm") == 0 ? 25.4 : 1.0;
  } else if (id == kShotRateList && code == CBN_SELCHANGE) {
    int i = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
    char text[64] = "";
    if (i >= 0) SendDlgItemMessage(dlg, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    // The rate is read back from the entry's text, where parsing stops at the first character
    // after the number, so "24 fps" and "24 fps*" both give 24. A result of 0 changes nothing.
    double rate = CAtof(text);
    if (rate > 0) Change(r, "Set frame rate", [&](QilI* s, int shot) { s->SetDouble(rate, A_SHOT, shot, ShotF::Rate); });
  } else if (id == kShotDepthList && code == CBN_SELCHANGE) {
    int v = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
    if (v < 0) return;
    Change(r, "Set bits per channel", [&](QilI* s, int shot) {
      s->SetInt(v, A_SHOT, shot, ShotF::ProcessFormat);
      if (v < s->GetShotStoreFormat(shot) && s->GetInt(A_SHOT, shot, ShotF::StoreFormat) >= 0)
        s->SetInt(-1, A_SHOT, shot, ShotF::StoreFormat);
    });
    Reprobe(r);
  } else if (id == kShotVrMode && code == CBN_SELCHANGE) {
    int i = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
    if (i < 0) return;
    Change(r, "Change VR Mode", [&](QilI* s, int shot) { s->SetInt(i, A_SHOT, shot, ShotF::VrMode); });
  } else {
    return;
  }
  // Safe from recursion: selecting a list entry or setting a check by message does not send the
  // notifications that lead here.
  RefreshShotSettings(r, dlg);
}

// Applies a spinner's new value. Several spinners show the same few fields in different forms, so
// nearly every case ends in a full refresh that brings the others into line.
void OnSpinner(ShotSettings* r, HWND dlg, int id, double value) {
  QilI* scene = r->scene;
  int shot = r->shot;
  switch (id) {
    case kShotStart: {
      int s = static_cast<int>(std::lround(value));
      // Negative input becomes 0, and a start past the end is pulled back to the end: with the
      // last frame at 99, entering 150 gives 99.
      if (s < 1) s = 0;
      int stop = Get(r, ShotF::Stop);
      if (s > stop) s = stop;
      Change(r, "Start frame", [&](QilI* q, int sh) {
        q->SetInt(s, A_SHOT, sh, ShotF::Start);
        // The stereo partner gets the same start within the same change, so the pair stays aligned
        // through undo as well.
        int partner = q->GetStereoPartner(sh);
        if (partner >= 0) q->SetInt(s, A_SHOT, partner, ShotF::Start);
      });
      break;
    }
    case kShotEnd: {
      int e = static_cast<int>(std::lround(value));
      int start = Get(r, ShotF::Start);
      if (e < start) e = start;
      // The length limit comes last and so wins over the start frame. In a shot of 100 frames,
      // entering 120 gives 99. The count is in fields when the shot is processed as two fields per
      // frame.
      if (e > r->frames - 1) e = r->frames - 1;
      Change(r, "End frame", [&](QilI* q, int sh) {
        int partner = q->GetStereoPartner(sh);
        q->SetInt(e, A_SHOT, sh, ShotF::Stop);
        if (partner >= 0) q->SetInt(e, A_SHOT, partner, ShotF::Stop);
      });
      break;
    }
    case kShotRate:
      Change(r, "Frame rate", [&](QilI* q, int sh) { q->SetDouble(value, A_SHOT, sh, ShotF::Rate); });
      break;
    case kShotAspect:
      SetAspect(r, value, 0, "Aspect");
      break;
    case kShotPixelAspect:
      // The image aspect is width times pixel aspect over height: 2 at 1920 x 1080 gives 3.556.
      SetAspect(r, r->width * value / r->height, 0, "Pixel aspect");
      break;
    case kShotSensorWidth:
      Change(r, "Plate width", [&](QilI* q, int sh) { q->SetDouble(value * r->unitFactor, A_SHOT, sh, ShotF::RawBackPlateWidth); });
      break;
    case kShotSensorHeight: {
      // The height isn't stored; it is turned into the width that goes with it. With an image
      // aspect of 3.0 and squeeze 2 the sensor aspect is 1.5, so a height of 24 mm is stored as a
      // width of 36.
      double plate = value * r->unitFactor * GetD(r, ShotF::ReferenceAspect) / GetD(r, ShotF::Squeeze);
      Change(r, "Plate height", [&](QilI* q, int sh) { q->SetDouble(plate, A_SHOT, sh, ShotF::RawBackPlateWidth); });
      break;
    }
    case kShotSqueeze: {
      // Changing the squeeze holds the sensor aspect and moves the image aspect: 1.5 with a
      // squeeze of 2 gives 3.0. The sensor aspect comes from its spinner, which still shows the
      // value from before the change.
      double sensorAspect = SpinnerValue(GetDlgItem(dlg, kShotSensorAspect));
      Change(r, "Anamorphic squeeze", [&](QilI* q, int sh) {
        q->SetDouble(value, A_SHOT, sh, ShotF::Squeeze);
        q->SetDouble(sensorAspect * value, A_SHOT, sh, ShotF::ReferenceAspect);
        q->SyncAspects(sh, 0);
      });
      break;
    }
    case kShotSensorAspect:
      // The counterpart of the squeeze case: here the squeeze stays and the image aspect follows
      // the sensor aspect.
      SetAspect(r, value * SpinnerValue(GetDlgItem(dlg, kShotSqueeze)), 0, "Sensor aspect");
      break;
    case kShotTimeShift:
      r->timeShift = static_cast<int>(std::lround(value));  // the scene is not touched
      return;
    case kShotRangeAdjust:
      // An unchanged value leaves no undo step and drops no frame.
      if (value == GetD(r, ShotF::RangeAdjust)) break;
      Change(r, "Range Adjust", [&](QilI* q, int sh) { q->SetDouble(value, A_SHOT, sh, ShotF::RangeAdjust); });
      // Drops the frame on screen so that it is fetched again with the new scaling. Scene frames
      // count fields when the factor is 2, hence the division: field 7 belongs to image 3.
      if (ShotImages* images = scene->GetShotImages(shot))
        if (Fetcher* f = images->GetFetcher()) f->DropFrame(scene->currentFrame / r->fieldFactor);
      break;
    case kShotReadout:
      Change(r, "Rolling Shutter", [&](QilI* q, int sh) { q->SetDouble(value, A_SHOT, sh, ShotF::RollingShutter); });
      break;
    default:
      return;
  }
  (void)scene;
  (void)shot;
  RefreshShotSettings(r, dlg);
}

}  // namespace

// Builds the summary of size, length and memory. Either destination may be null: a caller can take
// the text without a dialog, or fill the dialog without taking the text.
void UpdateShotDetails(ShotSettings* r, HWND dlg, Str* out) {
  int f = r->scene->GetShotFieldFactor(r->shot);
  // Counts whole images, not fields: a range of 0 to 199 with two fields per image gives 100.
  int n = (Get(r, ShotF::Stop) - Get(r, ShotF::Start) + 1) / f;
  double aspect = GetD(r, ShotF::ImageAspect);
  // Before an output size is known the pixel aspect counts as 1, which adds no suffix.
  double p = r->outWidth > 0 ? aspect / r->outWidth * r->outHeight : 1;
  char suffix[40] = "";
  if (std::fabs(p - 2) < 1e-6)
    std::snprintf(suffix, sizeof suffix, " pa 2");
  else if (std::fabs(p - 1) > 1e-6)
    CFormat(suffix, sizeof suffix, " pa %.3f", p);
  double mb = r->frameBytes / 1048576.0;
  // Example: 240 frames of 8294400 bytes are 7.91 MB each and 1898 MB together. With 1000 MB of
  // cache the text reports 1000 * 1048576 / 8294400 = 126 frames that fit.
  long images = std::lround(n * mb);
  long cache = std::lround((FrameCacheList::Limit() - FrameCacheList::Reserve()) / 1048576.0);
  char fit[60];
  // Compares rounded megabytes, so equal totals give a frame count and not "all frames fit".
  if (images < cache)
    std::snprintf(fit, sizeof fit, " (all frames fit)");
  else
    std::snprintf(fit, sizeof fit, " (%ld frames fit)",
                  r->frameBytes > 0 ? static_cast<long>(cache * 1048576.0 / r->frameBytes) : 0L);
  char text[600];
  CFormat(text, sizeof text, "Images %d x %d, aspect %.3f%s\r%d frames, %.1lf MB each, %g fps\rImages %ld MB; Cache %ld MB%s",
                r->outWidth, r->outHeight, aspect, suffix, n, mb, GetD(r, ShotF::Rate), images, cache, fit);
  Str details(text), stats;
  if (r->scene->GetShotDiskCacheStats(r->shot, &stats)) details.AppendMany("\r", stats.Text());
  if (out) out->Set(details.Text());
  if (dlg) SetDlgItemText(dlg, kShotDetails, details.Text());
}

void OnInterlaceChanged(ShotSettings* r, HWND dlg, int mode) {
  if (mode == Get(r, ShotF::Interlace)) return;
  Change(r, "Shot interlace", [&](QilI* s, int shot) {
    s->SetInt(mode, A_SHOT, shot, ShotF::Interlace);
    // Modes 1 and 2 treat both fields as separate frames, so range, rate and frame count double;
    // the other modes count one frame per image.
    int factor = mode == 1 || mode == 2 ? 2 : 1;
    // Leaves only the lambda: the new mode is still accepted, for instance when going from mode 1
    // to 2, where the numbering stays the same.
    if (factor == r->fieldFactor) return;
    int start = s->GetInt(A_SHOT, shot, ShotF::Start), stop = s->GetInt(A_SHOT, shot, ShotF::Stop);
    double rate = s->GetDouble(A_SHOT, shot, ShotF::Rate);
    if (factor == 2) {
      r->frames *= 2;
      s->SetInt(2 * start, A_SHOT, shot, ShotF::Start);
      // The last frame becomes the second field of its image: 10 to 19 at 25 fps turns into 20 to
      // 39 at 50. Going back, integer division gives 10 to 19 again, and an odd start rounds down
      // to its image.
      s->SetInt(2 * stop + 1, A_SHOT, shot, ShotF::Stop);
      s->SetDouble(rate * 2, A_SHOT, shot, ShotF::Rate);
    } else {
      r->frames /= 2;
      s->SetInt(start / 2, A_SHOT, shot, ShotF::Start);
      s->SetInt(stop / 2, A_SHOT, shot, ShotF::Stop);
      s->SetDouble(rate * 0.5, A_SHOT, shot, ShotF::Rate);
    }
  });
  // Updated only now, because the change above compares the new factor with the old one.
  r->fieldFactor = r->scene->GetShotFieldFactor(r->shot);
  if (dlg) RefreshShotSettings(r, dlg);
}

// Rebuilds the rate list from the preference text and selects the shot's rate. The dialog's
// OnCommand reads the chosen rate back from the entry text, so each entry must begin with its
// number.
void FillRateList(ShotSettings* r, HWND dlg) {
  SendDlgItemMessage(dlg, kShotRateList, CB_RESETCONTENT, 0, 0);
  Str rates;
  if (TheWFPrefs) TheWFPrefs->GetString(&rates, 441);
  double rate = GetD(r, ShotF::Rate);
  int selected = -1, count = 0;
  const char* p = rates.Text();
  while (*p) {
    char* end = nullptr;
    double v = CStrtod(p, &end);
    // A character that can't begin a number is stepped over, so any separator works: "24,
    // 25;29.97" gives three entries.
    if (end == p) {
      ++p;
      continue;
    }
    p = end;
    if (v < 0) continue;
    char text[64];
    CFormat(text, sizeof text, "%lg fps", v);
    SendDlgItemMessage(dlg, kShotRateList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The tolerance accepts a rate stored with more digits, such as 23.97602 for 23.976. If two
    // entries match, the later one is selected. The counter moves only for entries that were
    // added, so it equals the list index.
    if (std::fabs(v - rate) < 0.001) selected = count;
    ++count;
  }
  // A rate that isn't in the preferences gets an entry of its own, marked with an asterisk, so the
  // list can still show what the shot uses.
  if (selected < 0) {
    char text[64];
    CFormat(text, sizeof text, "%lg fps*", rate);
    SendDlgItemMessage(dlg, kShotRateList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    selected = count;
  }
  SendDlgItemMessage(dlg, kShotRateList, CB_SETCURSEL, selected, 0);
}

void FillDepthList(ShotSettings* r, HWND dlg) {
  static const char* const kDepths[] = {"8 bit", "16 bit", "Half", "Float"};
  SendDlgItemMessage(dlg, kShotDepthList, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < 4; ++i) {
    char text[32];
    // The asterisk marks the depth of the source images. Entries stand in format order, so a list
    // index can be written to the scene as the format number.
    std::snprintf(text, sizeof text, "%s%s", kDepths[i], i == r->sourceDepth ? "*" : "");
    SendDlgItemMessage(dlg, kShotDepthList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessage(dlg, kShotDepthList, CB_SETCURSEL, Get(r, ShotF::ProcessFormat), 0);
}

// Loads the controls from the scene and the record. It runs on opening and after each change, so a
// value shared by several controls needs no separate update.
void RefreshShotSettings(ShotSettings* r, HWND dlg) {
  SetTitle(r, dlg);
  static const char* const kStereo[] = {"Stereo off", "Left", "Right"};
  int stereo = Get(r, ShotF::StereoType);
  // A stored value outside 0 to 2 shows as off and doesn't index past the labels.
  SetDlgItemText(dlg, kShotStereo, kStereo[stereo >= 0 && stereo <= 2 ? stereo : 0]);
  if (TheShotPresetList.select)
    TheShotPresetList.select(r->scene, r->shot, GetDlgItem(dlg, kShotSetupList));
  else
    SendDlgItemMessage(dlg, kShotSetupList, CB_SETCURSEL, ShotSetupSelection(r->scene, r->shot), 0);
  SendDlgItemMessage(dlg, kShotVrMode, CB_SETCURSEL, Get(r, ShotF::VrMode), 0);
  // The simplified dialog is done after the two lists and the summary; what follows belongs to the
  // full dialog.
  if (!r->full) {
    FillRateList(r, dlg);
    FillDepthList(r, dlg);
    UpdateShotDetails(r, dlg);
    return;
  }
  int interlace = Get(r, ShotF::Interlace);
  for (int i = 0; i < 5; ++i) Check(dlg, kShotInterlaceFirst + i, i == interlace);
  // Storage shows the format in effect, not the raw field, so a field of -1 still lights one of
  // the four buttons.
  int process = Get(r, ShotF::ProcessFormat), store = r->scene->GetShotStoreFormat(r->shot);
  for (int i = 0; i < 4; ++i) {
    Check(dlg, kShotProcessFirst + i, i == process);
    Check(dlg, kShotStoreFirst + i, i == store);
  }
  Check(dlg, kShotKeepAlpha, Get(r, ShotF::KeepAlpha) != 0);
  SetButtLatched(dlg, kShotAlpha, HasAlphaName(r));
  Check(dlg, kShotMatchFrames, Get(r, ShotF::MatchFrameNumbers) != 0);
  Check(dlg, kShotRolling, Get(r, ShotF::EnableRolling) != 0);
  int factor = Get(r, ShotF::HiRezFactor), filter = Get(r, ShotF::TrackerFilterType);
  // The inverse of the tables in OnCommand: factor 8 with filter 2 gives entry 7, "Lanczos3 x 8".
  // A filter of 4 or more, or another factor, shows as no resampling.
  int sel = filter >= 4 ? 0 : factor == 8 ? 5 + filter : factor == 4 ? 1 + filter : 0;
  SendDlgItemMessage(dlg, kShotResampling, CB_SETCURSEL, sel, 0);
  SetSpinner(dlg, kShotRate, GetD(r, ShotF::Rate), 1, 500, 1);
  SetSpinner(dlg, kShotAspect, GetD(r, ShotF::ReferenceAspect), 0.05, 20, 0.001);
  SetSpinner(dlg, kShotStart, Get(r, ShotF::Start), 0, r->frames - 1, 1);
  SetSpinner(dlg, kShotEnd, Get(r, ShotF::Stop), 0, r->frames - 1, 1);
  double aspect = GetD(r, ShotF::ReferenceAspect), squeeze = GetD(r, ShotF::Squeeze);
  // A squeeze of 0 would divide by zero, so the image aspect then stands in for the sensor aspect.
  double sensorAspect = squeeze != 0 ? aspect / squeeze : aspect;
  double plate = GetD(r, ShotF::RawBackPlateWidth) / r->unitFactor;
  if (r->width > 0) SetSpinner(dlg, kShotPixelAspect, aspect / r->width * r->height, 0.05, 20, 0.001);
  SetSpinner(dlg, kShotSqueeze, squeeze, 0.1, 10, 0.001);
  SetSpinner(dlg, kShotSensorAspect, sensorAspect, 0.05, 20, 0.001);
  SetSpinner(dlg, kShotSensorWidth, plate, 0.001, 1000, 0.02);
  // Mirrors the conversion in OnSpinner: a width of 36 with a sensor aspect of 1.5 shows a height
  // of 24.
  SetSpinner(dlg, kShotSensorHeight, sensorAspect != 0 ? plate / sensorAspect : plate, 0.001, 1000, 0.02);
  // Range adjust and readout time may be missing or of another type in the scene, so each type is
  // tested first and the spinner shows 0 without a number.
  SetSpinner(dlg, kShotRangeAdjust,
             r->scene->GetSafeType(A_SHOT, r->shot, ShotF::RangeAdjust) == DT_DBL ? GetD(r, ShotF::RangeAdjust) : 0,
             -20, 20, 0.1);
  SetSpinner(dlg, kShotReadout,
             r->scene->GetSafeType(A_SHOT, r->shot, ShotF::RollingShutter) == DT_DBL ? GetD(r, ShotF::RollingShutter) : 0,
             -1.25, 1.25, 0.0005);
  SetDlgItemText(dlg, kShotUnits, r->unitFactor > 10 ? "in" : "mm");
  SetSpinner(dlg, kShotTimeShift, r->timeShift, -10000, 10000, 1);
  // The time shift is open only when the images are being changed, which is also the only case in
  // which EditShot applies it.
  EnableWindow(GetDlgItem(dlg, kShotTimeShift), r->timeShiftEnabled ? TRUE : FALSE);
  UpdateShotDetails(r, dlg);
}

void FillResamplingList(HWND dlg, int control) {
  for (const char* t : kResampling) SendDlgItemMessage(dlg, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
}

// Serves both templates, told apart by the record's full flag. It ends with 1 for OK, 0 for Cancel
// and 2 for a switch to the full dialog, and EditShot acts on these results.
INT_PTR ShotSettingsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  ShotSettings* r = RecordOf(dlg);
  switch (msg) {
    case WM_INITDIALOG: {
      r = reinterpret_cast<ShotSettings*>(lParam);
      SetWindowLongPtr(dlg, GWLP_USERDATA, static_cast<intptr_t>(lParam));
      r->dialog = dlg;
      AdjustDialogOnOpen(dlg, r->full ? kShotSettingsDialog : kSimpleShotDialog);
      FillResamplingList(dlg, kShotResampling);
      for (const char* t : kVrModes) SendDlgItemMessage(dlg, kShotVrMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      if (TheShotPresetList.open) TheShotPresetList.open(dlg);
      FillSetupList(dlg);
      for (int id : {kShotStart, kShotEnd, kShotTimeShift})
        if (Spinner* s = SpinnerOf(GetDlgItem(dlg, id))) s->kind = 1;
      r->tooltips = CreateDialogToolTips(r->scene, r->full ? kFullShotTips : kSimpleShotTips, dlg, 0);
      // Has to follow the filling of the lists, since it selects entries in them.
      RefreshShotSettings(r, dlg);
      UIEventNotes::Post(r->full ? kShotSettingsDialog : kSimpleShotDialog, dlg, 4);
      return 1;
    }
    case WM_COMMAND: {
      if (!r) return 0;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      if (id == IDOK) {
        // Takes the value the spinner holds now, even if no notification has delivered it. The
        // simplified dialog is left out because a missing spinner would read as 0.
        if (r->full) r->timeShift = static_cast<int>(std::lround(SpinnerValue(GetDlgItem(dlg, kShotTimeShift))));
        if (ConfirmFlush(r, dlg)) {
          // Cleared before the dialog ends, so the record doesn't keep a handle to a window that
          // is going away.
          r->dialog = nullptr;
          EndDialog(dlg, 1);
        }
      } else if (id == IDCANCEL) {
        r->dialog = nullptr;
        // Changes made in the dialog are already accepted in the scene and stay there for the
        // moment; the 0 makes EditShot return false.
        EndDialog(dlg, 0);
      } else if (id == kShotMore) {
        r->dialog = nullptr;
        // The record and the changes so far carry over, as EditShot opens the full dialog on the
        // same record.
        EndDialog(dlg, 2);
      } else {
        OnCommand(r, dlg, id, code);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WMU_SPINNERNOTIFY:
      if (r) OnSpinner(r, dlg, static_cast<int>(wParam & 0xFFFF), SpinnerValue(reinterpret_cast<HWND>(lParam)));
      return 1;
    case WM_DESTROY:
      // The record may be null if the window goes before WM_INITDIALOG; the note then names the
      // full dialog.
      UIEventNotes::Post(r && !r->full ? kSimpleShotDialog : kShotSettingsDialog, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      break;
    }
  }
  return 0;
}

void RegisterShotTooltipTables() {
  // Built on the first call only, so a second call does not add the tables again.
  static ToolTipTable simple("simpleshot", kSimpleShotTips);
  static ToolTipTable full("fullshot", kFullShotTips);
  RegisterLensWorkflowTooltipTable();
}

// Gives the output the images' own size and aspect, but only while it still has the 1920 x 1080,
// 16:9 setting; any other output counts as chosen and is kept. For 4096 x 2160 images the output
// becomes 4096 x 2160.
void UpdateDefaultResampling(QilI* scene, int shot) {
  if (scene->GetInt(A_SHOT, shot, ShotF::StabilizeMode) & 0x80 || PrefInt(kPrefInitResample) != 1) return;
  if (scene->GetInt(A_SHOT, shot, ShotF::OutHRes) != 1920 || scene->GetInt(A_SHOT, shot, ShotF::OutVRes) != 1080 ||
      scene->GetDouble(A_SHOT, shot, ShotF::OutAspect) != 16.0 / 9)
    return;
  int w, h;
  scene->GetShotImageSize(shot, &w, &h);
  double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  // The images already have that format, so no empty undo step is left behind.
  if (w == 1920 && h == 1080 && aspect == 16.0 / 9) return;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(w, A_SHOT, shot, ShotF::OutHRes);
  scene->SetInt(h, A_SHOT, shot, ShotF::OutVRes);
  scene->SetDouble(aspect, A_SHOT, shot, ShotF::OutAspect);
  scene->Accept("Update default resampling");
}

namespace {

// The usage record of confirmed shot settings.
void RecordEditShot(const ShotSettings& r) {
  QilI* scene = r.scene;
  const int shot = r.shot;
  auto i = [&](int field) { return scene->GetInt(A_SHOT, shot, field); };
  auto d = [&](int field) { return scene->GetDouble(A_SHOT, shot, field); };
  Str type;
  type.ExtensionOf(r.path.Text(), 1);
  // A one-character string: codes from 1 to 127 are used as they are, others become "?".
  const char reader[2] = {static_cast<char>(r.typeCode > 0 && r.typeCode < 128 ? r.typeCode : '?'), 0};
  int width = 0, height = 0;
  if (ShotImages* images = scene->GetShotImages(shot)) images->GetSize(&width, &height);
  // A negative storage format follows the processing format, so that one is reported in its place.
  const int output = i(ShotF::StoreFormat) < 0 ? i(ShotF::ProcessFormat) : i(ShotF::StoreFormat);
  AnalyticsFields f;
  f.AddText("ShotFileType", type.Text());
  f.AddText("ReaderType", reader);
  f.AddInt("SrcWidth", r.srcWidth);
  f.AddInt("SrcHeight", r.srcHeight);
  f.AddInt("OutWidth", r.outWidth);
  f.AddInt("OutHeight", r.outHeight);
  f.Add("Aspect", "%.10g", d(ShotF::ImageAspect));
  // Height times aspect over width, 1 for 1920 x 1080 at 16:9. A shot without images leaves the
  // width at 0 and reports 0.
  f.Add("PixelAspect", "%.10g", width > 0 ? height * d(ShotF::ImageAspect) / width : 0.0);
  f.Add("FrameRate", "%.10g", d(ShotF::Rate));
  f.AddInt("Length", r.frames);
  f.AddInt("VRmode", i(ShotF::VrMode));
  f.AddInt("Stereo", i(ShotF::StereoType));
  f.AddInt("Interlace", i(ShotF::Interlace));
  f.AddText("SourceBits", DepthCodeName(i(ShotF::ProcessFormat)));
  f.AddText("OutputBits", DepthCodeName(output));
  f.AddInt("KeepAlpha", i(ShotF::KeepAlpha));
  f.AddInt("SeparateAlpha", r.separateAlpha);
  f.AddInt("MatchFrame", i(ShotF::MatchFrameNumbers));
  f.Add("Squeeze", "%.10g", d(ShotF::Squeeze));
  f.Add("OriginalAspect", "%.10g", r.aspectBefore);
  f.AddInt("TimeShift", r.timeShift);
  RecordUsage("EditShot", f);
}

}  // namespace

// Returns true only when the edit was confirmed or the timing was settled without a dialog. A
// false after the first accepted change leaves earlier steps in the scene, so the caller has to
// hold the rollback.
bool EditShot(QilI* scene, int shot, HWND owner, int changeImages, int forceFull) {
  ShotSettings r;
  r.scene = scene;
  r.owner = owner;
  r.shot = shot;
  double unit = PrefDouble(kPrefPlateUnits);
  // The factor divides the plate width on display, so a preference that isn't positive is replaced
  // by 1.
  r.unitFactor = unit > 0 ? unit : 1.0;
  Str path;
  scene->GetString(&path, A_SHOT, shot, ShotF::Name);
  ShotTiming before;
  // Must be read before the new name and length go in, since the reconciliation below compares old
  // and new timing.
  GetShotTiming(&before, scene, shot);

  if (changeImages) {
    // Without an installed file chooser, images can't be changed and the edit ends here.
    if (!ChooseShotFileHook || !ChooseShotFileHook(owner, &path)) return false;
    if (Reader* reader = scene->OpenShotReader(shot, path)) {
      // The check may rewrite the path, which is why the record copies it only afterwards. The
      // reader is disposed of once on either branch: deleted on refusal, otherwise given back.
      if (reader->CheckRelocated(owner, &path) < 0) {
        delete reader;
        return false;
      }
      GiveBackReader(reader);
    }
  }
  r.path = path;
  r.fieldFactor = scene->GetShotFieldFactor(shot);
  r.aspectBefore = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  r.timeShiftEnabled = changeImages;
  scene->Begin(QM_BEGIN_TAG);
  bool probed = ProbeShotImages(&r, false);
  scene->Cancel();
  // Up to this point no change has been accepted here, so a failed probe leaves the settings as
  // they were.
  if (!probed) return false;

  // Armed only once the user confirmed, so a cancelled edit rolled back by
  // the caller does not revalidate the shot on the way.
  // While undo recording is suspended a record is deleted at once, so it is
  // kept for arming only when it is recorded.
  UndoValidateShot* first = nullptr;
  scene->Begin(QM_BEGIN_TAG);
  if (scene->mondoDepth == 0) {
    first = new UndoValidateShot(scene, shot, 0, 0, changeImages);
    scene->Put(first);
  }
  scene->Accept("Validate shot");
  if (changeImages) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(path.Text(), A_SHOT, shot, ShotF::Name);
    scene->Accept("Setting shot name");
    // Reopens under the name just stored; the other order would open the old images again.
    scene->ReopenShot(shot);
  }
  scene->UpdateFrameUIOffset(shot);
  // The stored count is in images while the record counts fields: 200 fields with a factor of 2
  // are stored as 100.
  if (r.frames != scene->GetShotLength(shot)) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(r.frames / r.fieldFactor, A_SHOT, shot, ShotF::FrameCount);
    scene->Accept("Change shot length");
  }
  int reconciled = 0;
  if (changeImages) {
    ShotTiming after;
    GetShotTiming(&after, scene, shot);
    reconciled = ReconcileShotTiming(scene, shot, owner, before, after, &r.timeShift, 0);
    // The second pass runs only if the first gave 0. A result of 2 settles the timing and skips
    // the dialog; another nonzero result skips just the length question below.
    if (reconciled == 0) reconciled = ReconcileShotTiming(scene, shot, owner, before, after, &r.timeShift, 1);
  }
  bool settled = reconciled == 2;
  int frames = scene->GetShotLength(shot);
  if (reconciled == 0 && frames != before.frames) {
    UpdateAllViews(scene, 0);
    char text[300];
    std::snprintf(text, sizeof text,
                  "Shot length changing from %df to %df.\rYou may need to adjust the Time-Shift Animation, Start "
                  "Frame, and/or End Frame settings, depending on what is happening.",
                  before.frames, frames);
    // The new name and length are already in the scene here, so this refusal also depends on the
    // caller's rollback.
    if (MessageBox(owner, text, "Quillmere", MB_OKCANCEL) != IDOK) return false;
    scene->Begin(QM_BEGIN_TAG);
    // Example: a shot cut from 100 to 80 frames with a range of 90 to 99 gets 0 to 79. An empty
    // shot ends at frame 0.
    if (scene->GetInt(A_SHOT, shot, ShotF::Start) >= frames) scene->SetInt(0, A_SHOT, shot, ShotF::Start);
    if (scene->GetInt(A_SHOT, shot, ShotF::Stop) >= frames)
      scene->SetInt(frames < 1 ? 0 : frames - 1, A_SHOT, shot, ShotF::Stop);
    scene->Accept("Update Start/End Frames");
  }
  scene->UpdateFrameUIOffset(shot);
  RefitShotViews(scene);
  if (!settled) {
    INT_PTR answer;
    if (forceFull || changeImages || PrefInt(kPrefSimpleFirst) == 0) {
      answer = DialogBoxParam(AppInstance, kShotSettingsDialog, owner, ShotSettingsDlgProc, reinterpret_cast<LPARAM>(&r));
    } else {
      r.full = 0;
      answer = DialogBoxParam(AppInstance, kSimpleShotDialog, owner, ShotSettingsDlgProc, reinterpret_cast<LPARAM>(&r));
      // Set back before the full dialog can open, because the dialog procedure picks its tooltips,
      // title and controls by this flag.
      r.full = 1;
      if (answer == 2)
        answer = DialogBoxParam(AppInstance, kShotSettingsDialog, owner, ShotSettingsDlgProc, reinterpret_cast<LPARAM>(&r));
    }
    // Covers Cancel and also a dialog that could not be opened, which returns -1.
    if (answer != 1) return false;
  }
  scene->UpdateFrameUIOffset(shot);
  // Keyed roto vertices were placed for the old image aspect.
  scene->Begin(QM_BEGIN_TAG);
  scene->RescaleShotSplines(shot, r.aspectBefore);
  scene->Accept("Aspect change");
  // Playback takes over the final range, after the dialog or the reconciliation may have moved it.
  scene->playStart = scene->GetInt(A_SHOT, shot, ShotF::Start);
  scene->playStop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  RecordEditShot(r);
  // The shift may come from the dialog or from the reconciliation, so it is applied even when the
  // dialog was skipped.
  if (r.timeShiftEnabled && r.timeShift != 0) {
    scene->Begin(QM_BEGIN_TAG);
    ShiftShotFrames(scene, shot, r.timeShift);
    scene->Accept("Time shift");
  }
  UpdateDefaultResampling(scene, shot);
  if (first) first->Arm();
  scene->Begin(QM_BEGIN_TAG);
  scene->SyncAspects(shot, 0);
  // Closes the bracket opened by the first record: undo reaches that one last, when the old
  // settings are back, and redo reaches this one last. No pointer is kept, so recording needn't be
  // tested here.
  scene->Put(new UndoValidateShot(scene, shot, 1, 1, changeImages));
  scene->Accept("Validate shot");
  // Flushes with 1, now that the settings are final and any question about it has been answered.
  if (scene->GetShotImages(shot)) scene->InvalidateShotFrames(shot, 1);
  // Textures taken from the shot's frames were read from the old images.
  FlushMeshGLCaches(scene);
  return true;
}
