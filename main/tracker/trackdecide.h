// The per-frame decision of tracking one tracker at one frame: the state
// rules (locked, disabled, keyed), the lost and border cases, the search and
// the auto-key, and the flag word each of them writes:
//   1  visited: disabled at the frame, or the pattern reached the border
//   3  visited, enabled: lost (no reference, no prediction, search failed,
//      a match too poor to show the feature, the two searches of the mix
//      zone apart)
//   7  visited, enabled, valid: tracked
//   23 7 plus jumped: tracked, best match on the border of the search area
//   15 visited, enabled, valid, key: a key stands there or an auto-key
// The tracker record is reached through TrackFrameHost, so the rules are
// one piece of code whatever stores the tracker.
#pragma once

// What the decision reads from and writes into one tracker. Positions are
// normalised and raw (without the animated offset).
class TrackFrameHost {
 public:
  virtual ~TrackFrameHost() = default;
  virtual bool IsLocked() = 0;
  virtual int StoredFlags(int frame) = 0;  // the record's flags as they are
  virtual bool IsEnabled(int frame) = 0;
  virtual bool KeyAt(int frame, double* u, double* v) = 0;
  // The frame the pattern comes from, negative when there is none.
  virtual int ReferenceFrame(int frame) = 0;
  virtual bool Predict(int frame, double* u, double* v) = 0;  // offset removed
  virtual bool IsCliffhanger() = 0;
  // Pattern half-size at the frame (normalised), image size and the valid
  // image area (normalised left, top, right, bottom).
  virtual void Geometry(int frame, double patternHalf[2], int* width, int* height,
                        double valid[4]) = 0;
  // The pattern search: code 0 failed, 1 sub-pixel, 2 on the border.
  virtual int Match(int frame, int refFrame, const double predicted[2], double found[2],
                    double* merit) = 0;
  // Whether what the last Match (ahead: MatchAhead) of this frame found at
  // `found`, searching about `predicted`, with result `code`, is too poor a
  // match of its pattern to show the feature there.
  virtual bool TooPoor(int frame, bool ahead, const double found[2], const double predicted[2],
                       int code) {
    return false;
  }
  virtual int AutoKeySpacing() = 0;
  // Writes; each is one locked write sequence of the host.
  virtual void WriteRecord(int frame, int flags, double u, double v, double merit) = 0;
  virtual void SwitchOffFrom(int frame) = 0;
  virtual void SetKey(int frame, double u, double v) = 0;

  // Settled before any search (the ZWT refresh still follows): a planar
  // tracker answers its own flags; a hand-animated frame is re-derived from
  // the keys and answers the flags it then holds.
  virtual bool IsPlanar() { return false; }
  virtual int PlanarTrack(int frame, int* keyCounter) { return StoredFlags(frame); }
  virtual bool HandAnimate(int frame, int* flags) { return false; }
  // Mixing with the key ahead (Pattern Match with a key smooth m): the key
  // ahead, negative without one; whether the animated offset is active at a
  // frame; and the second search with the key ahead's pattern.
  virtual int MixZone() { return 0; }
  virtual int KeyAhead(int frame) { return -1; }
  virtual bool OffsetActive(int frame) { return false; }
  virtual int MatchAhead(int frame, int keyFrame, const double predicted[2], double found[2],
                         double* merit) {
    return 0;
  }
  // The 3-D refresh of a zero-weighted tracker.
  virtual void RefreshZWT() {}
};

// True when a pattern of half-size (sw, sh) at (pu, pv), all normalised,
// comes within 3 / W (3 / H) normalised, 1.5 pixels, of the edge of the
// valid area (x0, y0, x1, y1): x0 + 3/W > pu - sw, pu + sw > x1 - 3/W, and
// likewise vertically.
bool PatternReachesBorder(double pu, double pv, double sw, double sh, int width, int height,
                          const double valid[4]);

// The blend of the search from the reference key (first) with the search
// from the key ahead P (second): t = 0 when the first search ended on its
// border, else |frame - P| / min(m + 1, |P - reference|); the result is
// second + t (first - second), position and merit alike.
double MixWeight(int frame, int keyAhead, int refFrame, int mixZone, int firstCode);

// Whether the searches from the key behind (a) and the key ahead (b) of a
// frame of the mix zone, normalised positions in a width x height frame,
// land more than kSearchesApartPx image pixels apart: both track the same
// feature, so one of them has lost it.
constexpr double kSearchesApartPx = 3.0;
bool SearchesDisagree(const double a[2], const double b[2], int width, int height);

// Decides and writes the frame; returns the flag word. `keyCounter` (may be
// null) goes up by one for each auto-key made.
int DecideTrackFrame(TrackFrameHost* host, int frame, int* keyCounter);
