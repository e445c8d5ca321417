// The trail scan: each chain of linked blips of the object, walked from its
// first blip into a path of one sample per frame, cleaned (head and tail
// spikes and drops cut, single displaced samples moved back, the path cut
// where its velocity jumps) and, when long enough, kept as a candidate
// trail. Cuts and repairs go back into the blip records.
//
// With pool threads the chains are walked in parallel (reading only) and
// then cleaned on the calling thread in the serial scan's order, frame by
// frame and in list order, the remainders of cut chains in their places:
// the candidates are exactly those of the serial scan. Inside a whole-scene
// change each chain is walked and cleaned on the pool with its remainders,
// reading and writing the blip lists in place, and the trails and lines
// are put in that order afterwards.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/megapeel.h"

namespace {

struct Vel {
  float u, v;
};

Vel Velocity(const PeelContext& c, const std::vector<TrailSample>& p, int k) {
  const int f = p[k].frame;
  const float mu = f >= 0 && 2 * f + 1 < static_cast<int>(c.motion.size()) ? c.motion[2 * f] : 0;
  const float mv = f >= 0 && 2 * f + 1 < static_cast<int>(c.motion.size()) ? c.motion[2 * f + 1] : 0;
  return {(p[k].u - p[k - 1].u) - mu, (p[k].v - p[k - 1].v) - mv};
}

bool Valid(const std::vector<TrailSample>& p, int k) { return k > 0 && k < static_cast<int>(p.size()); }

float Axis(const Vel& v, int axis) { return axis ? v.v : v.u; }

void DropTable(PeelContext& c) {
  c.scanBlips.clear();
  c.scanCounts.clear();
  c.scanSkipped.clear();
}

// Frame f's slot in the scan's table of lists, -1 when the scene is read.
int ScanSlot(const PeelContext& c, int f) {
  const int k = f - c.first;
  return k >= 0 && k < static_cast<int>(c.scanBlips.size()) ? k : -1;
}

Blip ScanBlip(const PeelContext& c, int f, int i) {
  const int k = ScanSlot(c, f);
  if (k < 0) return ReadBlip(c.scene, c.shot, f, i);
  return i >= 0 && i < c.scanCounts[k] ? c.scanBlips[k][i] : kDefaultBlip;
}

int ScanCount(const PeelContext& c, int f) {
  const int k = ScanSlot(c, f);
  return k < 0 ? BlipCount(c.scene, c.shot, f) : c.scanCounts[k];
}

// The table of every frame's list, left empty where a frame's list does not
// hold blip records (the scene's reads report those).
void TableLists(PeelContext& c) {
  const int frames = c.last - c.first + 1;
  if (frames <= 0) return;
  c.scanBlips.assign(frames, nullptr);
  c.scanCounts.assign(frames, 0);
  c.scanSkipped.assign(frames, 0);
  for (int k = 0; k < frames; ++k) {
    const int f = c.first + k;
    c.scanBlips[k] = FrameBlipArray(c.scene, c.shot, f, &c.scanCounts[k]);
    c.scanSkipped[k] = c.scene->IsShotFrameSkipped(c.shot, f);
    if (!c.scanBlips[k] && BlipCount(c.scene, c.shot, f) > 0) {
      DropTable(c);
      return;
    }
  }
}

bool Skipped(const PeelContext& c, int f) {
  const int k = ScanSlot(c, f);
  return k < 0 ? c.scene->IsShotFrameSkipped(c.shot, f) : c.scanSkipped[k] != 0;
}

bool StartsChain(const PeelContext& c, const Blip& b) { return b.obj == c.object && b.previous < 0; }

// Whether walks reaching frame f, the next after frame `from` not skipped
// (-1 none), would share a blip there: a blip named by two links, a link
// naming a chain's own start, or blips on a skip frame (a walk from there
// reads the next frame). The pooled scans walk or clean chains apart, which
// gives the serial scan's result only when no blip is on two chains.
// `named` is the caller's scratch.
bool FrameSharesBlips(const PeelContext& c, int f, int from, std::vector<uint8_t>* named) {
  const int n = ScanCount(c, f);
  if (Skipped(c, f)) return n > 0;
  if (from < 0) return false;
  named->assign(n, 0);
  for (int i = 0, m = ScanCount(c, from); i < m; ++i) {
    const int j = ScanBlip(c, from, i).following;
    if (j < 0 || j >= n) continue;
    if ((*named)[j]++ || StartsChain(c, ScanBlip(c, f, j))) return true;
  }
  return false;
}

// The table is kept while cleaning only inside a whole-scene change, where
// writing in place is what the change's undo expects.
void WriteBlip(const PeelContext& c, int frame, int i, const Blip& b) {
  const int k = ScanSlot(c, frame);
  if (k >= 0 && i >= 0 && i < c.scanCounts[k]) {
    c.scanBlips[k][i] = b;
    return;
  }
  QilI* scene = c.scene;
  const int shot = c.shot;
  if (scene->GetSafeType(A_BLIP, shot) == DT_NOD &&
      (frame >= scene->GetCount(A_BLIP, shot) || scene->GetSafeType(A_BLIP, shot, frame) != DT_LIS))
    scene->NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, shot, frame);
  scene->Set(DT_BLIP, &b, sizeof b, A_BLIP, shot, frame, i);
}

// The chain from blip i of frame a, filled over skip frames, into *out:
// a caller walking many chains keeps one path's blocks for them all.
void Walk(const PeelContext& c, int a, int i, std::vector<TrailSample>* out) {
  std::vector<TrailSample>& path = *out;
  path.clear();
  int f = a, cur = i, gap = 0;
  for (; f <= c.last; ++f) {
    if (Skipped(c, f)) {
      ++gap;
      continue;
    }
    // A link past the end of the frame's list names no blip: the chain ends
    // there, rather than take the empty element as a sample and have a cut
    // write it back, growing the list under the table's pointers.
    if (cur >= ScanCount(c, f)) break;
    const Blip b = ScanBlip(c, f, cur);
    if (gap > 0 && !path.empty()) {
      const TrailSample prev = path.back();
      for (int j = 1; j <= gap; ++j) {
        const double t = double(j) / (gap + 1);
        path.push_back({f, -1, static_cast<float>(prev.u + t * (b.u - prev.u)),
                        static_cast<float>(prev.v + t * (b.v - prev.v))});
      }
    }
    path.push_back({f, cur, b.u, b.v});
    gap = 0;
    if (b.following < 0) {
      ++f;
      break;
    }
    cur = b.following;
  }
}

void PositionSpikes(PeelContext& c, std::vector<TrailSample>* path) {
  std::vector<TrailSample>& p = *path;
  const int count = static_cast<int>(p.size());
  for (int k = 2; k <= count - 3; ++k) {
    bool hold = false;
    for (int axis = 0; axis < 2 && !hold; ++axis) {
      const double a = Axis(Velocity(c, p, k - 1), axis), b = Axis(Velocity(c, p, k), axis);
      const double d = Axis(Velocity(c, p, k + 1), axis), e = Axis(Velocity(c, p, k + 2), axis);
      double d1 = b - a, d2 = e - d;
      if (d1 < 0 && d2 < 0) d1 = -d1, d2 = -d2;
      if (!(d1 > 0 && d2 > 0)) continue;
      const double m = std::min(d1, d2);
      hold = m >= c.posSpike && std::fabs(a - e) <= m / 2 && std::fabs(d1 - d2) <= m / 2;
    }
    if (!hold) continue;
    const float nu = (p[k - 1].u + p[k + 1].u) / 2, nv = (p[k - 1].v + p[k + 1].v) / 2;
    DebugLog("Pos spike %df from %f,%f to %f,%f\n", p[k].frame, p[k].u, p[k].v, nu, nv);
    p[k].u = nu;
    p[k].v = nv;
    if (p[k].blip >= 0) {
      Blip b = ScanBlip(c, p[k].frame, p[k].blip);
      b.u = nu;
      b.v = nv;
      WriteBlip(c, p[k].frame, p[k].blip, b);
    }
  }
}

void VelocitySpikes(PeelContext& c, std::vector<TrailSample>* path) {
  for (int k = static_cast<int>(path->size()) - 2; k >= 2;) {
    const std::vector<TrailSample>& p = *path;
    bool hold = false;
    for (int axis = 0; axis < 2 && !hold; ++axis) {
      const double l = Axis(Velocity(c, p, k - 1), axis), h = Axis(Velocity(c, p, k + 1), axis);
      double m = Axis(Velocity(c, p, k), axis);
      double x = m - h, y = m - l;
      if (x < 0 && y < 0) x = -x, y = -y, m = -m;
      if (!(x > 0 && y > 0) || m < 0) continue;
      hold = std::min(x, y) >= c.spike;
      if (hold) DebugLog("l/m/h %lf, %lf, %lf\n", l, Axis(Velocity(c, p, k), axis), h);
    }
    if (!hold) {
      --k;
      continue;
    }
    DebugLog("Vel spike %df at %f,%f\n", p[k].frame, p[k].u, p[k].v);
    CutTrail(c, path, k);
    k -= 2;
  }
}

Trail MakeTrail(const PeelContext& c, const std::vector<TrailSample>& p) {
  Trail t;
  t.firstBlip = p[0].blip;
  t.start = p[0].frame;
  t.end = p.back().frame;
  t.span = t.end - t.start + 1;
  t.error = TrailError(c, p);
  t.cells.reserve(p.size());
  for (const TrailSample& s : p) t.cells.push_back(CoverageCell(s.u, s.v));
  return t;
}

// Stands for a candidate number in lines made on the pool, before the
// candidates before them are known.
constexpr char kNumberMark = '\x01';

// Cleans one walked chain from frame a, in place; its trail, if one is
// kept, goes to out. Its lines name the candidate number `number`, the mark
// when below 0.
void CleanPath(PeelContext& c, int a, std::vector<TrailSample>* walked, std::vector<Trail>* out, int number) {
  std::vector<TrailSample>& path = *walked;
  const int span = path.empty() ? 0 : path.back().frame + 1 - a;
  if (span < c.minTrackLength || path.empty()) return;
  char shown[16] = {kNumberMark, 0};
  if (number >= 0) std::snprintf(shown, sizeof shown, "%d", number);
  DebugLog("Scrubbing path ~%s, frames %d .. %d\n", shown, path[0].frame, path.back().frame);
  if (static_cast<int>(path.size()) < c.minTrackLength) return;
  const int count = static_cast<int>(path.size());
  if (count >= 4 && SpikeTest(c, path, 1, +1)) {
    DebugLog("Head spike %df at %f,%f\n", path[0].frame, path[0].u, path[0].v);
    CutTrail(c, &path, 1);
    return;
  }
  if (count == 4 && SpikeTest(c, path, 3, -1)) {
    DebugLog("Tail spike %df at %f,%f\n", path[3].frame, path[3].u, path[3].v);
    CutTrail(c, &path, 3);
  }
  if (count >= 5) {
    if (DropTest(c, path, 0, +1)) {
      DebugLog("Head drop %df at %f,%f\n", path[0].frame, path[0].u, path[0].v);
      CutTrail(c, &path, 1);
      return;
    }
    const TrailSample& tail = path[count - 1];
    if (SpikeTest(c, path, count - 1, -1)) {
      DebugLog("Tail spike %df at %f,%f\n", tail.frame, tail.u, tail.v);
      CutTrail(c, &path, count - 1);
    } else if (DropTest(c, path, count - 1, -1)) {
      DebugLog("Tail drop %df at %f,%f\n", tail.frame, tail.u, tail.v);
      CutTrail(c, &path, count - 1);
    }
  }
  if (path.size() >= 5) PositionSpikes(c, &path);
  if (path.size() >= 4) VelocitySpikes(c, &path);
  if (static_cast<int>(path.size()) < c.minTrackLength) return;
  Trail t = MakeTrail(c, path);
  DebugLog("Newborn lifetime ~%s, %d frames %d .. %d, rmserr %g\n", shown, t.span, t.start, t.end, double(t.error));
  out->push_back(std::move(t));
}

// The walks of the chains that start at each frame, made on the pool in
// two rounds: the starts of every frame, then the walks of all of them,
// split evenly. Chains mostly start on the first frames, so splitting by
// frame leaves one thread with most of the walking.
struct ChainStart {
  int blip;
  std::vector<TrailSample> path;
};

// Per frame from c.first to end, in list order; only the starts when
// `walk` is false. The same round finds whether any walks would share a
// blip (`shared`), over every frame of the shot; then nothing is walked.
std::vector<std::vector<ChainStart>> WalkChains(const PeelContext& c, int end, int threads, bool walk, bool* shared) {
  const int frames = end - c.first;
  std::vector<std::vector<ChainStart>> starts(frames);
  // Each frame's last frame before it not skipped, for the share check.
  const int checked = std::max(0, c.last - c.first + 1);
  std::vector<int> from(checked, -1);
  for (int k = 1, kept = -1; k < checked; ++k) {
    if (!Skipped(c, c.first + k - 1)) kept = c.first + k - 1;
    from[k] = kept;
  }
  std::atomic<bool> anyShared{false};
  ParallelChunks(ThePool, 0, std::max(frames, checked), 1, [&](int first, int count, int) {
    std::vector<uint8_t> named;
    for (int k = first; k < first + count; ++k) {
      const int a = c.first + k;
      if (k < checked && !anyShared.load(std::memory_order_relaxed) && FrameSharesBlips(c, a, from[k], &named))
        anyShared.store(true, std::memory_order_relaxed);
      if (k >= frames) continue;
      for (int i = 0, n = ScanCount(c, a); i < n; ++i)
        if (StartsChain(c, ScanBlip(c, a, i))) starts[k].push_back({i, {}});
    }
  });
  *shared = anyShared.load();
  if (!walk || *shared) return starts;
  std::vector<std::pair<int, ChainStart*>> all;  // frame, start
  for (int k = 0; k < frames; ++k)
    for (ChainStart& s : starts[k]) all.push_back({c.first + k, &s});
  const int n = static_cast<int>(all.size());
  ParallelChunks(ThePool, 0, n, std::max(1, (n + 8 * threads - 1) / (8 * threads)), [&](int from, int count, int) {
    for (int j = from; j < from + count; ++j) Walk(c, all[j].first, all[j].second->blip, &all[j].second->path);
  });
  return starts;
}

// What cleaning one start makes: its lines in its share's text, a
// candidate number marked in them, and its trail in the share's trails
// when one is kept.
struct CleanedStart {
  int frame, blip;
  int share;
  size_t linesFrom, linesTo;
  int trail = -1;     // -1 none
  bool head = false;  // a chain's start, not the remainder of a cut
};

// What a pool share of the cleaning made, its starts in the order cleaned.
// The lines and trails of all of them go into one text and one list: a few
// blocks a share instead of a few a start, made and freed by the thousand.
struct CleanedShare {
  std::string lines;
  std::vector<CleanedStart> starts;
  std::vector<Trail> trails;
};

// Walks and cleans a chain, then the remainders its cuts start in frame order,
// as the serial scan would when their frames come. A chain is cleaned on
// its own: cleaning touches only the chain's own blips. `c` is the calling
// thread's own copy, its cut starts empty; path its scratch.
void CleanChain(PeelContext& c, int a, const ChainStart* start, int share, CleanedShare* out,
                std::vector<TrailSample>* path) {
  auto clean = [&](int frame, int blip) {
    Walk(c, frame, blip, path);
    CleanedStart done{frame, blip, share, out->lines.size(), 0};
    const size_t kept = out->trails.size();
    {
      DebugLogCapture capture(&out->lines);
      CleanPath(c, frame, path, &out->trails, -1);
    }
    done.linesTo = out->lines.size();
    if (out->trails.size() > kept) done.trail = static_cast<int>(kept);
    out->starts.push_back(done);
  };
  std::vector<std::pair<int, int>> cuts;  // frame, blip; a heap, the earliest first
  auto gather = [&] {
    for (const int at : c.cutFrames) {
      for (const int32_t blip : c.cutStarts[at]) {
        cuts.push_back({c.first + at, blip});
        std::push_heap(cuts.begin(), cuts.end(), std::greater<>());
      }
      c.cutStarts[at].clear();
    }
    c.cutFrames.clear();
  };
  clean(a, start->blip);
  gather();
  std::pair<int, int> last{-1, -1};
  while (!cuts.empty()) {
    std::pop_heap(cuts.begin(), cuts.end(), std::greater<>());
    const auto [frame, blip] = cuts.back();
    cuts.pop_back();
    if (std::make_pair(frame, blip) == last) continue;
    last = {frame, blip};
    if (StartsChain(c, ScanBlip(c, frame, blip))) clean(frame, blip);
    gather();
  }
}

// Puts the cleaned chains in the serial scan's order, frame by frame and by
// blip. A pool share holds its chains in list order, each start followed by
// the remainders of its cuts, so the starts are in order already: only the
// few remainders are sorted, then merged in. No two share a place: every
// blip is on one chain.
std::vector<CleanedStart*> SerialOrder(std::vector<CleanedShare>* shares) {
  const auto before = [](const CleanedStart* x, const CleanedStart* y) {
    return x->frame != y->frame ? x->frame < y->frame : x->blip < y->blip;
  };
  std::vector<CleanedStart*> heads, rest;
  for (CleanedShare& share : *shares)
    for (CleanedStart& s : share.starts) (s.head ? heads : rest).push_back(&s);
  std::sort(rest.begin(), rest.end(), before);
  std::vector<CleanedStart*> order(heads.size() + rest.size());
  std::merge(heads.begin(), heads.end(), rest.begin(), rest.end(), order.begin(), before);
  return order;
}

// Appends the lines of one cleaned start to text, its candidate number in
// place of the marks. to_chars, not snprintf: the same digits at a tenth of
// the cost.
void AppendNumbered(std::string* text, std::string_view lines, int number) {
  char digits[16];
  const int len = static_cast<int>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  for (size_t at = 0; at < lines.size();) {
    const size_t mark = std::min(lines.find(kNumberMark, at), lines.size());
    text->append(lines.substr(at, mark - at));
    if (mark < lines.size()) text->append(digits, len);
    at = mark + 1;
  }
}

// The chains walked and cleaned on the pool, each with its remainders; then
// their trails and lines in the serial scan's order, each line with its
// candidate number (the lines of reordered remainders put together on the
// pool).
void CleanOnPool(PeelContext& c, int end, int threads, std::vector<std::vector<ChainStart>>* chainStarts) {
  std::vector<std::pair<int, ChainStart*>> all;  // frame, start
  for (int k = 0; k < end - c.first; ++k)
    for (ChainStart& s : (*chainStarts)[k]) all.push_back({c.first + k, &s});
  const int n = static_cast<int>(all.size());
  const int quantum = std::max(1, (n + 8 * threads - 1) / (8 * threads));
  std::vector<CleanedShare> shares((n + quantum - 1) / quantum);
  ParallelChunks(ThePool, 0, n, quantum, [&](int from, int count, int) {
    PeelContext own = c;
    own.cutStarts.assign(end - c.first, {});
    CleanedShare& share = shares[from / quantum];
    std::vector<TrailSample> path;
    for (int j = from; j < from + count; ++j) {
      const size_t head = share.starts.size();
      CleanChain(own, all[j].first, all[j].second, from / quantum, &share, &path);
      share.starts[head].head = true;
    }
  });
  const auto linesOf = [&](const CleanedStart& s) {
    return std::string_view(shares[s.share].lines).substr(s.linesFrom, s.linesTo - s.linesFrom);
  };
  // Whether any cut left a remainder to be cleaned: more starts than chains.
  size_t cleaned = 0;
  for (const CleanedShare& share : shares) cleaned += share.starts.size();
  const bool cut = cleaned > all.size();
  std::vector<std::string> pieces;
  if (!cut) {
    // Each share's chains are a run of the serial order: the shares are
    // numbered and put together in turn, on the caller. With one text and
    // one list a share, a pool round for it measured slower, and far slower
    // on a busy machine.
    size_t kept = c.candidates.size();
    for (const CleanedShare& share : shares) kept += share.trails.size();
    c.candidates.reserve(kept);
    std::string& text = pieces.emplace_back();
    for (CleanedShare& share : shares)
      for (const CleanedStart& s : share.starts) {
        AppendNumbered(&text, linesOf(s), static_cast<int>(c.candidates.size()));
        if (s.trail >= 0) c.candidates.push_back(std::move(share.trails[s.trail]));
      }
  } else {
    std::vector<CleanedStart*> order = SerialOrder(&shares);
    const int m = static_cast<int>(order.size());
    std::vector<int> numbers(m);
    for (int j = 0; j < m; ++j) {
      const CleanedStart& s = *order[j];
      numbers[j] = static_cast<int>(c.candidates.size());
      if (s.trail >= 0) c.candidates.push_back(std::move(shares[s.share].trails[s.trail]));
    }
    const int pieceLength = std::max(1, (m + 4 * threads - 1) / (4 * threads));
    pieces.resize((m + pieceLength - 1) / pieceLength);
    ParallelChunks(ThePool, 0, m, pieceLength, [&](int from, int count, int) {
      for (int j = from; j < from + count; ++j) AppendNumbered(&pieces[from / pieceLength], linesOf(*order[j]), numbers[j]);
    });
  }
  for (const std::string& text : pieces) DebugLogText(text.data(), text.size());
}
}  // namespace

bool SpikeTest(const PeelContext& c, const std::vector<TrailSample>& p, int i, int d) {
  const Vel cv = Velocity(c, p, i), bv = Velocity(c, p, i + d), av = Velocity(c, p, i + 2 * d);
  for (int axis = 0; axis < 2; ++axis) {
    const double cc = Axis(cv, axis), b = Axis(bv, axis), a = Axis(av, axis);
    double x = cc - b, y = cc - a;
    if (x < 0 && y < 0) x = -x, y = -y;
    if (!(x > 0 && y > 0)) continue;
    const double m = std::min(x, y);
    if (m >= c.spike && std::fabs(a - b) <= m / 2) return true;
  }
  return false;
}

// At the head the outermost step is the first one, vel(1), and the samples
// mirror the tail's: B = vel(1), A = vel(2), C = vel(3), F = vel(4), and
// p is sample 1, between the outermost step and the next.
bool DropTest(const PeelContext& c, const std::vector<TrailSample>& p, int i, int d) {
  const int o = i == 0 ? 1 : i;  // the outermost step
  if (!Valid(p, o)) return false;
  const Vel B = Velocity(c, p, o);
  const Vel A = Valid(p, o + d) ? Velocity(c, p, o + d) : B;
  const Vel C = Valid(p, o + 2 * d) ? Velocity(c, p, o + 2 * d) : A;
  const Vel F = Valid(p, o + 3 * d) ? Velocity(c, p, o + 3 * d) : C;
  const int qi = i == 0 ? 1 : i + d;
  for (int axis = 0; axis < 2; ++axis) {
    double a = Axis(A, axis), b = Axis(B, axis), cc = Axis(C, axis), f = Axis(F, axis);
    double q = axis ? p[qi].v : p[qi].u;
    if (a < 0) a = -a, b = -b, cc = -cc, f = -f, q = -q;
    if (!(b < a && cc < a && f < cc && f > 0 && q >= c.edge && a - f >= c.spike)) continue;
    const double t = (cc - f) / (a - f);
    if (t >= 0.25 && t <= 0.75 && std::min(a - cc, cc - f) / 2 <= a - b) return true;
  }
  return false;
}

void CutTrail(PeelContext& c, std::vector<TrailSample>* path, int k) {
  std::vector<TrailSample>& p = *path;
  for (int j = k - 1; j >= 0; --j)
    if (p[j].blip >= 0) {
      Blip b = ScanBlip(c, p[j].frame, p[j].blip);
      b.following = -1;
      WriteBlip(c, p[j].frame, p[j].blip, b);
      break;
    }
  for (int j = k; j < static_cast<int>(p.size()); ++j)
    if (p[j].blip >= 0) {
      Blip b = ScanBlip(c, p[j].frame, p[j].blip);
      b.previous = -1;
      WriteBlip(c, p[j].frame, p[j].blip, b);
      const int at = p[j].frame - c.first;
      if (at >= 0 && at < static_cast<int>(c.cutStarts.size())) {
        c.cutStarts[at].push_back(p[j].blip);
        c.cutFrames.push_back(at);
      }
      break;
    }
  p.resize(k);
}

float TrailError(const PeelContext& c, const std::vector<TrailSample>& p) {
  const int count = static_cast<int>(p.size());
  if (count < 3) return 0;
  const int n = static_cast<int>(c.smoothWeights.size());
  double sum = 0;
  for (int j = 0; j < count; ++j) {
    const int K = std::min({n - 1, j, count - 1 - j});
    float au = 0, av = 0, w = 0;
    for (int k = 0; k <= K; ++k) {
      const float wk = static_cast<float>(c.smoothWeights[k]);
      au += wk * (p[j - k].u + p[j + k].u);
      av += wk * (p[j - k].v + p[j + k].v);
      w += wk;
    }
    const double su = au / (2 * w), sv = av / (2 * w);
    const double eu = su - p[j].u, ev = (sv - p[j].v) * c.invAspect;
    sum += eu * eu + ev * ev;
  }
  return static_cast<float>(std::sqrt(sum / (count - 1)));
}

void PeelContext::ScanFrame(int a, std::vector<Trail>* out) {
  std::vector<TrailSample> path;
  for (int i = 0, n = ScanCount(*this, a); i < n; ++i)
    if (StartsChain(*this, ScanBlip(*this, a, i))) {
      Walk(*this, a, i, &path);
      CleanPath(*this, a, &path, out, static_cast<int>(out->size()));
    }
}

void PeelContext::FindTrails() {
  // The scan logs a few lines a chain: one write for them all.
  DebugLogBatch log;
  int end = last;
  if (first == last) end = minTrackLength < 2 ? first + 1 : first;
  const int threads = ThePool ? ThePool->threads : 0;
  const bool pooled = threads >= 1 && end > first;
  // Outside a whole-scene change the table serves the pool's walks only.
  if (pooled || scene->mondoDepth > 0) TableLists(*this);
  bool shared = false;
  std::vector<std::vector<ChainStart>> starts;
  if (pooled) starts = WalkChains(*this, end, threads, scene->mondoDepth == 0, &shared);
  if (!pooled || shared) {
    if (scene->mondoDepth == 0) DropTable(*this);
    for (int a = first; a < end; ++a) ScanFrame(a, &candidates);
    DropTable(*this);
    return;
  }
  if (scene->mondoDepth > 0) {
    // Inside a whole-scene change the blips are changed without undo
    // records, so the chains can be cleaned on the pool too, each walked
    // by the thread that cleans it, in place in the table.
    CleanOnPool(*this, end, threads, &starts);
    DropTable(*this);
    return;
  }
  // Cleaning writes through the scene, with undo records, which may
  // replace the lists.
  DropTable(*this);
  // Clean in the serial order. A chain walked on the pool is still as it
  // was: cleaning touches only a chain's own blips, and every blip belongs
  // to one chain. The remainder of a cut is walked again when its frame
  // comes, as the serial scan does, since cleaning may have moved its blips.
  // Only a cut makes a new start (it clears the blip's previous link), and
  // always at a later frame, so the walked starts and the cut ones are all
  // the scan has to look at.
  cutStarts.assign(end - first, {});
  std::vector<TrailSample> path;
  for (int a = first; a < end; ++a) {
    auto& walked = starts[a - first];
    std::vector<int32_t>& cut = cutStarts[a - first];
    std::sort(cut.begin(), cut.end());
    cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
    size_t next = 0, nextCut = 0;
    while (next < walked.size() || nextCut < cut.size()) {
      const int w = next < walked.size() ? walked[next].blip : INT32_MAX;
      const int i = std::min(w, nextCut < cut.size() ? cut[nextCut] : INT32_MAX);
      while (nextCut < cut.size() && cut[nextCut] == i) ++nextCut;
      if (w == i) {
        CleanPath(*this, a, &walked[next].path, &candidates, static_cast<int>(candidates.size()));
        ++next;
      } else if (StartsChain(*this, ScanBlip(*this, a, i))) {
        Walk(*this, a, i, &path);
        CleanPath(*this, a, &path, &candidates, static_cast<int>(candidates.size()));
      }
    }
  }
  cutStarts.clear();
  cutFrames.clear();
}
