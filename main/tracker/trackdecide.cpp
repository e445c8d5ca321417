/*
 * Settles what one tracker holds at one frame by running down a fixed order of rules, where the
 * first that applies writes the record and returns its flags. Locked and planar trackers leave at
 * the top; the others are hand-animated or go through DecideSearch, and both ways end in the ZWT
 * refresh. The code keeps no state of its own: what it reads or writes goes through the host, and
 * the small geometric tests are plain functions of their arguments.
 */
#include "tracker/trackdecide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kDisabledFlags = kTrkVisited;
constexpr int kLostFlags = kTrkVisited | kTrkEnabled;
constexpr int kTrackedFlags = kTrkVisited | kTrkEnabled | kTrkValid;
constexpr int kKeyFlags = kTrackedFlags | kTrkKey;

// Returns the flags it wrote, so that a caller can write and leave in one statement and the record
// and the answer cannot differ.
int WriteEmpty(TrackFrameHost* host, int frame, int flags) {
  host->WriteRecord(frame, flags, 0, 0, 0);
  return flags;
}

}  // namespace

bool PatternReachesBorder(double pu, double pv, double sw, double sh, int width, int height,
                          const double valid[4]) {
  // At width 1920 the margin is 0.0015625, so a pattern of half-width 0.02 reaches a right edge of
  // 1 once pu exceeds 0.9784375.
  double mx = 3.0 / width, my = 3.0 / height;
  return valid[0] + mx > pu - sw || pu + sw > valid[2] - mx || valid[1] + my > pv - sh ||
         pv + sh > valid[3] - my;
}

double MixWeight(int frame, int keyAhead, int refFrame, int mixZone, int firstCode) {
  if (firstCode == 2) return 0;
  // For frame 18, key ahead 20, reference 10 and zone 4 the span is min(5, 10) = 5 and the weight
  // 2 / 5 = 0.4. A span of 0, both keys on one frame, gives 0 instead of a division by zero.
  int span = std::min(mixZone + 1, std::abs(keyAhead - refFrame));
  return span > 0 ? static_cast<double>(std::abs(frame - keyAhead)) / span : 0;
}

bool SearchesDisagree(const double a[2], const double b[2], int width, int height) {
  // Normalised positions run over 2 units across the image, hence the half: 0.004 apart at width
  // 1920 is 3.84 pixels, which is too far.
  const double dx = 0.5 * (a[0] - b[0]) * width, dy = 0.5 * (a[1] - b[1]) * height;
  return dx * dx + dy * dy > kSearchesApartPx * kSearchesApartPx;
}

namespace {

// Steps 4 to 14: every outcome that the ZWT refresh follows.
int DecideSearch(TrackFrameHost* host, int frame, int* keyCounter);

}  // namespace

int DecideTrackFrame(TrackFrameHost* host, int frame, int* keyCounter) {
  // A locked tracker is never written: its stored record stands.
  if (host->IsLocked()) return host->StoredFlags(frame);
  if (host->IsPlanar()) return host->PlanarTrack(frame, keyCounter);
  int flags;
  // HandAnimate has to fill flags whenever it returns true, as nothing else sets them on that
  // path.
  if (!host->HandAnimate(frame, &flags)) flags = DecideSearch(host, frame, keyCounter);
  host->RefreshZWT();
  return flags;
}

namespace {

int DecideSearch(TrackFrameHost* host, int frame, int* keyCounter) {
  double ku, kv;
  bool keyed = host->KeyAt(frame, &ku, &kv);
  // Switched off wins over a key at the frame.
  if (!host->IsEnabled(frame)) return WriteEmpty(host, frame, kDisabledFlags);
  if (keyed) {
    host->WriteRecord(frame, kKeyFlags, ku, kv, 0);
    return kKeyFlags;
  }

  int refFrame = host->ReferenceFrame(frame);
  double predicted[2];
  if (!host->Predict(frame, &predicted[0], &predicted[1]) || refFrame < 0 ||
      !std::isfinite(predicted[0]) || !std::isfinite(predicted[1]))
    return WriteEmpty(host, frame, kLostFlags);

  if (!host->IsCliffhanger()) {
    double half[2], valid[4];
    int width, height;
    host->Geometry(frame, half, &width, &height, valid);
    if (PatternReachesBorder(predicted[0], predicted[1], half[0], half[1], width, height, valid)) {
      host->SwitchOffFrom(frame);
      return WriteEmpty(host, frame, kDisabledFlags);
    }
  }

  double found[2], merit = 0;
  int code = host->Match(frame, refFrame, predicted, found, &merit);
  // The best candidate is always somewhere; too poor a one is not the feature.
  if (code == 0 || host->TooPoor(frame, false, found, predicted, code))
    return WriteEmpty(host, frame, kLostFlags);

  int zone = host->MixZone();
  if (zone != 0) {
    int ahead = host->KeyAhead(frame);
    if (ahead >= 0 && std::abs(frame - ahead) <= zone &&
        host->OffsetActive(ahead) == host->OffsetActive(frame)) {
      double second[2], secondMerit = 0;
      // A second search that ended on its border (code 2) is not blended in; the first result then
      // stands alone.
      if (host->MatchAhead(frame, ahead, predicted, second, &secondMerit) == 1 &&
          !host->TooPoor(frame, true, second, predicted, 1)) {
        double half[2], valid[4];
        int width, height;
        host->Geometry(frame, half, &width, &height, valid);
        if (SearchesDisagree(found, second, width, height))
          return WriteEmpty(host, frame, kLostFlags);
        double t = MixWeight(frame, ahead, refFrame, zone, code);
        // t = 1 keeps the first search and t = 0 takes the second, so the track runs into the key
        // ahead without a step.
        for (int i = 0; i < 2; ++i) found[i] = second[i] + t * (found[i] - second[i]);
        merit = secondMerit + t * (merit - secondMerit);
      }
    }
  }

  int spacing = host->AutoKeySpacing();
  // With spacing 10 and the reference at 20, frame 30 becomes a key.
  if (spacing != 0 && std::abs(frame - refFrame) >= spacing) {
    host->WriteRecord(frame, kKeyFlags, found[0], found[1], 0);
    host->SetKey(frame, found[0], found[1]);
    if (keyCounter) ++*keyCounter;
    return kKeyFlags;
  }
  int flags = code == 2 ? kTrackedFlags | kTrkJumped : kTrackedFlags;
  host->WriteRecord(frame, flags, found[0], found[1], merit);
  return flags;
}

}  // namespace
