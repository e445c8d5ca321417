/*
 * Works out how a shot's animation and frame range must move when its images are replaced, and
 * carries that out after asking. A ShotTiming snapshot describes one set of images, so the caller
 * needs one of the old and one of the new. PlanShotTiming compares the two without touching the
 * scene and returns a shift, a range and the text of the question. ReconcileShotTiming applies
 * that plan in an open hold, asks while the views show it, and then accepts or cancels.
 */
#include "scene/shots/shottiming.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/imgbuffer.h"
#include "image/reader.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shift.h"
#include "scene/shots/shotimages.h"

namespace {

// An optional sign and digits, saturating at the int range.
bool ReadInt(const char** p, long long* out) {
  const char* s = *p;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  // A failure returns before *p or *out is written, so the caller's position stays where it was.
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  long long v = 0;
  // Once v exceeds INT_MAX the remaining digits are consumed but no longer added, so the long long
  // cannot overflow however long the number is.
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) v = v > INT_MAX ? v : v * 10 + (*s - '0');
  if (v > INT_MAX) v = INT_MAX;
  *out = negative ? -v : v;
  *p = s;
  return true;
}

// Zero counts as added, so an unchanged end reads "0 frames added".
const char* Word(int n) { return n >= 0 ? "added" : "removed"; }

}  // namespace

bool TimecodeToFrame(const char* text, double rate, int* frame) {
  *frame = 0;
  if (!text) return false;
  const char* p = text;
  long long v[4];
  char sep[3];
  for (int i = 0; i < 4; ++i) {
    if (!ReadInt(&p, &v[i])) return false;
    if (i < 3) {
      if (!*p) return false;
      sep[i] = *p++;
    }
  }
  // The text must end right after the fourth number; even a trailing space refuses it.
  if (*p) return false;
  // 29.97 counts as 30 here; the drop-frame correction below makes up for the difference.
  long long r = std::llround(rate);
  long long hours = v[0] < 0 ? -v[0] : v[0];
  long long m = (hours * 60 + v[1]) * 60 * r + v[2] * r + v[3];
  // Drop-frame labels skip 00 and 01 at the start of each minute except every tenth, which makes
  // 18 labels in ten minutes. At 30, 00:10:00;00 counts as 18000 and becomes 17982.
  if (sep[0] != sep[1] || sep[1] != sep[2]) {
    long long T = 600 * r;
    if (T > 0) {
      long long o = m % T, q = o / (60 * r), k = o % (60 * r);
      long long correction = -18 * (m / T);
      if (o >= 2 && q > 0) {
        correction -= 2 * q;
        // The two skipped labels fall on the last frame of the minute before: at 30, 1800 and 1801
        // both become 1799, while 1802 becomes 1800.
        if (k < 2) correction += 1 - k;
      }
      m += correction;
    }
  }
  // A minus sign on the hours applies to the whole timecode, so -1:00:00:00 turns negative here
  // and is refused by the next test.
  if (v[0] < 0) m = -m;
  if (m < 0 || m > INT_MAX) return false;
  *frame = static_cast<int>(m);
  return true;
}

void GetShotTiming(ShotTiming* out, QilI* scene, int shot) {
  *out = ShotTiming();
  ShotImages* images = scene->GetShotImages(shot);
  Reader* reader = images ? images->reader : nullptr;
  if (reader && reader->FrameCount() > 0) {
    char* name = reader->GetFrameFileName(0);
    // Only the presence of a name matters here. It decides whether frame numbers can be compared
    // at all.
    out->hasFrameFiles = name != nullptr;
    std::free(name);
  }
  out->firstNumber = scene->GetShotFrameUIOffset(shot);
  out->start = scene->GetInt(A_SHOT, shot, ShotF::Start);
  out->stop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  out->rate = scene->GetDouble(A_SHOT, shot, ShotF::Rate);
  out->frames = reader ? reader->FrameCount() * scene->GetShotFieldFactor(shot) : 10;
  // Without a first frame the timecode stays empty, which rules out the timecode comparison but
  // not the one by frame numbers.
  ImgBuffer* img = scene->GetShotFrame(shot, 0, 0);
  if (!img) return;
  Str tc(img->MetaFind("timecode"));
  img->Release();
  int f = 0;
  // The text is kept only if it converts, so a non-empty timecode means that timecodeFrame is
  // valid.
  if (tc.Len() && TimecodeToFrame(tc.Text(), out->rate, &f)) {
    out->timecode = tc;
    out->timecodeFrame = f;
  }
}

void PlanShotTiming(const ShotTiming& o, const ShotTiming& n, int matchFrameNumbers, int mode, TimingPlan* plan) {
  *plan = TimingPlan();
  long long a, b;
  const char* label;
  if (mode == 0) {
    if (!matchFrameNumbers || !o.hasFrameFiles || !n.hasFrameFiles) return;
    a = o.firstNumber;
    b = n.firstNumber;
    label = "frame numbers";
  } else {
    if (o.timecode.IsEmpty() || n.timecode.IsEmpty()) return;
    a = o.timecodeFrame;
    b = n.timecodeFrame;
    label = "time codes";
  }
  char text[1200];
  // a and b are the places of the two first frames on a common scale, and each clip ends just
  // before its start plus its length. Old frames 1 to 100 and a new clip from 101 share nothing,
  // since 1 + 100 <= 101.
  if (a + o.frames <= b || b + n.frames <= a) {
    if (mode == 1)
      std::snprintf(text, sizeof text,
                    "The timecodes (old: %s for %df, new: %s for %df) indicate that these shots don't overlap. The "
                    "timecodes may be wrong or unhelpful. You should examine the situation and adjust the Time-Shift "
                    "Animation, Start Frame, and/or End Frame values on the Shot Settings panel, which that will "
                    "appear next.",
                    o.timecode.Text(), o.frames, n.timecode.Text(), n.frames);
    else
      std::snprintf(text, sizeof text,
                    "The frame numbers (old: %lld...%lld, new: %lld...%lld) indicate that these shots don't overlap. "
                    "You should examine the situation and adjust the Time-Shift Animation, Start Frame, and/or End "
                    "Frame values on the Shot Settings panel, which that will appear next.",
                    a, a + o.frames - 1, b, b + n.frames - 1);
    plan->result = -1;
    plan->message.Set(text);
    return;
  }
  // The overlap test bounds a - b by the clip lengths, so it fits an int. An old clip of 100
  // frames from 1001 and a new one of 120 from 991 give shift 10, d 20 and e 10: ten frames added
  // at each end.
  int shift = static_cast<int>(a - b), d = n.frames - o.frames, e = d - shift;
  plan->shift = shift;
  int S = 0, E = 0;
  Str msg;
  if (shift != 0) {
    bool whole = o.start == 0 && o.stop == o.frames - 1;
    std::snprintf(text, sizeof text,
                  whole ? "Based on the %s, the new shot has %d frames %s at the beginning, and %d frames %s at the "
                          "end. Since the shot previously included all frames, we'll time-shift the animation %d "
                          "frames to match, and adjust the frame range to include all frames of the new shot. "
                        : "Based on the %s, the new shot has %d frames %s at the beginning, and %d frames %s at the "
                          "end. We'll time-shift it %d frames to match. ",
                  label, std::abs(shift), Word(shift), std::abs(e), Word(e), shift);
    msg.Set(text);
    if (whole) {
      S = 0;
      E = n.frames - 1;
      plan->result = 2;
    } else {
      const char* endText;
      if (o.stop == o.frames - 1) {
        E = n.frames - 1;
        endText = "We'll keep the End Frame at the beginning of the shot. ";
      } else {
        // In new frame numbers the old Stop moves by the shift: with shift 10 and 120 new frames,
        // 49 becomes 59 and is kept, while 119 or more, or a negative value, becomes the last
        // frame.
        int x = o.stop + shift;
        if (x >= n.frames - 1 || x < 0) {
          E = n.frames - 1;
          endText = "We'll put the End Frame at the end of the shot. ";
        } else {
          E = x;
          endText = "The old End Frame falls inside the old and new shots; we'll leave it as-is for you to adjust "
                    "as needed. ";
        }
      }
      const char* startText;
      if (o.start == 0) {
        S = 0;
        startText = "We'll keep the Start Frame at the beginning of the shot. ";
      } else {
        int y = o.start + shift;
        // Start is tested against E, so the end has to be settled first.
        if (y > 0 && y < E) {
          S = y;
          startText = "The old Start Frame falls inside the old and new shots; we'll leave it as-is for you to "
                      "adjust as needed. ";
        } else {
          S = 0;
          startText = "We'll put the Start Frame at the beginning of the shot. ";
        }
      }
      msg.Append(startText);
      msg.Append(endText);
      // A partial range is a judgement for the user, so the result asks for the settings to be
      // shown even after OK.
      plan->result = 1;
    }
  } else {
    if (d == 0) {
      // The message stays empty here, and ReconcileShotTiming takes that as nothing to ask or
      // change.
      plan->result = 2;
      plan->start = o.start;
      plan->stop = o.stop;
      return;
    }
    S = o.start;
    if (d > 0) {
      // A Stop on the old last frame follows the clip: from 100 to 120 frames, 99 becomes 119. A
      // Stop of 49 stays, and the result is 1.
      if (o.stop == o.frames - 1) {
        std::snprintf(text, sizeof text,
                      "The %s line up on the first frame; the shot is extended at the end by %d frames. We'll extend "
                      "the shot range to include the new frames. ",
                      label, d);
        E = n.frames - 1;
        plan->result = 2;
      } else {
        std::snprintf(text, sizeof text,
                      "The %s line up on the first frame; the shot is extended at the end by %d frames; but the End "
                      "Frame was not at the end of the shot. We'll leave the End Frame setting for you to adjust. ",
                      label, d);
        E = o.stop;
        plan->result = 1;
      }
    } else if (o.stop != o.frames - 1 && o.stop < n.frames) {
      std::snprintf(text, sizeof text,
                    "The %s line up on the first frame; the shot is shortened by %d frames; but the End Frame was "
                    "not at the end of the shot. We'll leave the End Frame setting for you to adjust. ",
                    label, -d);
      E = o.stop;
      plan->result = 1;
    } else {
      // Reached when Stop was on the old last frame or lies past the new one: cutting 100 frames
      // to 80 turns both 99 and 85 into 79.
      std::snprintf(text, sizeof text,
                    "The %s line up on the first frame; the shot is shortened by %d frames. We'll reduce the shot "
                    "range to eliminate those frames. ",
                    label, -d);
      E = n.frames - 1;
      plan->result = 2;
    }
    msg.Set(text);
    if (o.start > E) {
      msg.Append("Also, the old start frame is past the end of the new shot, so we'll set it back to the beginning "
                 "of the shot. ");
      S = 0;
    }
  }
  msg.Append("\r\n \r\nTo do it differently, click Cancel then adjust the Time Shift Animation and Start/End frame "
             "controls on the upcoming Shot Settings panel.");
  plan->start = S;
  plan->stop = E;
  plan->message = msg;
}

void (*RefitShotViewsHook)(QilI* scene) = nullptr;

void RefitShotViews(QilI* scene) {
  if (RefitShotViewsHook) RefitShotViewsHook(scene);
}

int ReconcileShotTiming(QilI* scene, int shot, HWND owner, const ShotTiming& o, const ShotTiming& n, int* timeShift,
                        int mode) {
  TimingPlan plan;
  PlanShotTiming(o, n, scene->GetInt(A_SHOT, shot, ShotF::MatchFrameNumbers), mode, &plan);
  if (plan.result == 0) return 0;
  if (plan.result == -1) {
    // Nothing has been applied yet, so the warning needs no undoing.
    MessageBox(owner, plan.message.Text(), "Quillmere", MB_OK | MB_ICONWARNING);
    return 0;
  }
  if (plan.message.IsEmpty()) return plan.result;  // identical images
  int c = scene->currentFrame;
  // The plan goes in before the question is asked, and the hold stays open until the answer
  // accepts or cancels it. Each path out from here has to do one of the two.
  scene->Begin(QM_BEGIN_TAG);
  if (plan.shift != 0) ShiftShotFrames(scene, shot, plan.shift);
  if (scene->GetInt(A_SHOT, shot, ShotF::Start) != plan.start) scene->SetInt(plan.start, A_SHOT, shot, ShotF::Start);
  if (scene->GetInt(A_SHOT, shot, ShotF::Stop) != plan.stop) scene->SetInt(plan.stop, A_SHOT, shot, ShotF::Stop);
  int moved = c + plan.shift, now = plan.start;
  if (moved == o.stop)
    now = plan.stop;
  else if (moved != o.start && moved >= plan.start)
    now = moved < plan.stop ? moved : plan.stop;
  SetCurrentFrame(scene, now);
  RefitShotViews(scene);
  const char* caption =
      mode == 1 ? "Change Shot Images : Match Timecode" : "Change Shot Images : Match Frame Numbers";
  if (MessageBox(owner, plan.message.Text(), caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
    scene->Accept("Timing adjustments");
    return plan.result;
  }
  *timeShift = plan.shift;
  // Cancel is followed by putting the current frame back and refitting the views, as both were
  // moved to the proposed range for the question.
  scene->Cancel();
  SetCurrentFrame(scene, c);
  RefitShotViews(scene);
  return 0;
}
