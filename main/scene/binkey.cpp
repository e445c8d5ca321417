/*
 * Edits and evaluates two kinds of key lists held in scene tables: numeric channels of up to three
 * components, joined by splines, and on/off switches packed as one word per change. Both classes
 * keep a raw pointer and a count for the scene's list, so edits go through the scene and Refresh
 * then fetches the pointer again. A numeric channel also caches its splines: splineCount of 0
 * marks them stale, the first evaluation between keys rebuilds them, and Refresh drops them.
 * Attach must run before other calls. The searches rely on both lists being sorted by ascending
 * frame.
 */
#include "scene/binkey.h"

#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/spline.h"
#include "scene/scene.h"

namespace {
constexpr int kGenKeyLen = static_cast<int>(sizeof(GenKey));
constexpr int kEnableLen = 4;

// Index of the key at `frame`, or -1; `*upper` gets the first key after it.
int FindKeyFrame(const GenKey* keys, int count, int frame, int* upper) {
  // lo and hi are exclusive bounds, so an empty list falls through with upper 0. For keys at 0,
  // 10, 20 and frame 15, lo ends at 1 and hi at 2: the result is -1 and upper is 2, the insertion
  // index. On an exact hit upper is the hit itself.
  int lo = -1, hi = count;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (keys[mid].frame > frame) {
      hi = mid;
    } else if (keys[mid].frame < frame) {
      lo = mid;
    } else {
      if (upper) *upper = mid;
      return mid;
    }
  }
  if (upper) *upper = hi;
  return -1;
}
}  // namespace

// The frames, values, curvature, breakFlags and links arrays all point into this one block, so it
// is the only thing to free.
GenKeyChan::~GenKeyChan() { std::free(buffer); }

void GenKeyChan::Attach(Scene* sc, int d, int t, int r, int f) {
  scene = sc;
  dims = d;
  table = t;
  row = r;
  field = f;
  // A negative element selects the four-argument scene calls in the helpers below; Attach5 sets a
  // real one for lists nested one level deeper. It must be set before Refresh, which branches on
  // it.
  element = -1;
  splineCount = 0;
  Refresh();
}

void GenKeyChan5::Attach5(Scene* sc, int d, int t, int r, int f, int e) {
  scene = sc;
  dims = d;
  table = t;
  row = r;
  field = f;
  element = e;
  splineCount = 0;
  Refresh();
}

void GenKeyChan::Refresh() {
  if (element < 0) {
    keyCount = scene->GetCount(table, row, field, -1);
    keys = keyCount ? static_cast<GenKey*>(scene->GetElemPtr(DT_GENKEY, kGenKeyLen, table, row, field, 0, -1))
                    : nullptr;
  } else {
    keyCount = scene->GetCount(table, row, field, element);
    keys = keyCount
               ? static_cast<GenKey*>(scene->GetElemPtr(DT_GENKEY, kGenKeyLen, table, row, field, element, 0))
               : nullptr;
  }
  splineCount = 0;
}

void GenKeyChan::ReadKey(int key, GenKey* out) {
  if (element < 0)
    scene->Get(DT_GENKEY, out, kGenKeyLen, table, row, field, key);
  else
    scene->Get5(DT_GENKEY, out, kGenKeyLen, table, row, field, element, key);
}

void GenKeyChan::WriteKey(int key, const GenKey& value) {
  if (element < 0)
    scene->Set(DT_GENKEY, &value, kGenKeyLen, table, row, field, key);
  else
    scene->Set5(DT_GENKEY, &value, kGenKeyLen, table, row, field, element, key);
}

void GenKeyChan::InsertKeys(int n, int at) {
  if (element < 0)
    scene->Insert(n, table, row, field, at);
  else
    scene->Insert5(n, table, row, field, element, at);
}

void GenKeyChan::DeleteKeyRange(int n, int at) {
  if (element < 0)
    scene->Delete(n, table, row, field, at);
  else
    scene->Delete5(n, table, row, field, element, at);
}

void GenKeyChan::BuildSplines() {
  int n = keyCount > 0 ? keyCount : 1;
  // Each key needs a frame (8 bytes), a value and a curvature per component (16 * dims) and two
  // 32-bit integers (8). With dims 3 that is 64 bytes a key. The block grows but never shrinks.
  int64_t need = static_cast<int64_t>(n) * (16 * dims + 16);
  if (need > bufferBytes) {
    void* p = std::realloc(buffer, static_cast<size_t>(need));
    QM_ASSERT(p != nullptr);
    buffer = p;
    bufferBytes = need;
  }
  double* d = static_cast<double*>(buffer);
  frames = d;
  d += n;
  for (int c = 0; c < 3; ++c) {
    values[c] = c < dims ? d : nullptr;
    if (c < dims) d += n;
  }
  for (int c = 0; c < 3; ++c) {
    curvature[c] = c < dims ? d : nullptr;
    if (c < dims) d += n;
  }
  // The integers come after all the doubles, so the doubles stay aligned whatever n is.
  breakFlags = reinterpret_cast<int32_t*>(d);
  links = breakFlags + n;

  if (keyCount > 0) {
    for (int i = 0; i < n; ++i) {
      frames[i] = keys[i].frame;
      const double v[3] = {keys[i].x, keys[i].y, keys[i].z};
      for (int c = 0; c < dims; ++c) values[c][i] = v[c];
      breakFlags[i] = keys[i].keyType == 1 ? 1 : 0;
    }
  } else {
    GenKey def;
    ReadKey(0, &def);  // an empty list yields its default element
    frames[0] = def.frame;
    const double v[3] = {def.x, def.y, def.z};
    for (int c = 0; c < dims; ++c) values[c][0] = v[c];
    breakFlags[0] = 1;
  }
  // The end keys must be breaks whatever their type, because the run building below starts at key
  // 0 and closes its last run at key n - 1.
  breakFlags[0] = 1;
  breakFlags[n - 1] = 1;

  // For a break key, links holds the next break; for a key inside a run, it holds the run's first
  // key. Five keys with breaks at 0, 2 and 4 give links 2, 0, 4, 2, 4. The last key links to
  // itself, which ends the loop below.
  int s = 0;
  for (int i = 0; i < n; ++i) {
    if (!breakFlags[i]) {
      links[i] = s;
    } else if (i != s) {
      links[s] = i;
      s = i;
    }
  }
  links[s] = s;

  for (int start = 0;;) {
    int end = links[start];
    if (end <= start) break;
    // Neighbouring runs share their break key but are set up separately, so the curve on one side
    // does not shape the other.
    for (int c = 0; c < dims; ++c)
      SplineSetup(frames + start, values[c] + start, end - start + 1, curvature[c] + start);
    start = end;
  }
  // A single point has no segment: its curvature is that of a constant.
  if (n == 1)
    for (int c = 0; c < dims; ++c) curvature[c][0] = 0;
  splineCount = n;
}

void GenKeyChan::EvalAt(int frame, double* out, int ncomp) {
  // A frame exactly on a key is answered from the key itself, so no splines are built until a
  // frame between or outside the keys is asked for. ncomp must not exceed dims, as values[c] is
  // null beyond it.
  if (splineCount == 0) {
    if (keyCount > 0) {
      int hit = FindKeyFrame(keys, keyCount, frame, nullptr);
      if (hit >= 0) {
        const double v[3] = {keys[hit].x, keys[hit].y, keys[hit].z};
        for (int c = 0; c < ncomp; ++c) out[c] = v[c];
        return;
      }
    }
    BuildSplines();
  }
  double t = frame;
  int n = splineCount;
  // Outside the keyed range the channel holds its first or last value; nothing is extrapolated.
  if (n == 1 || t <= frames[0]) {
    for (int c = 0; c < ncomp; ++c) out[c] = values[c][0];
    return;
  }
  if (t >= frames[n - 1]) {
    for (int c = 0; c < ncomp; ++c) out[c] = values[c][n - 1];
    return;
  }
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    int m = (lo + hi) / 2;
    if (frames[m] <= t)
      lo = m;
    else
      hi = m;
  }
  // The search leaves lo at the last key at or before t, never the final key, so the run found has
  // at least two points. With links 2, 0, 4, 2, 4 and t between keys 3 and 4, lo is 3, s is 2 and
  // e is 4.
  int s = breakFlags[lo] ? lo : links[lo];
  int e = links[s];
  for (int c = 0; c < ncomp; ++c)
    out[c] = SplineEval(frames + s, values[c] + s, curvature[c] + s, e - s + 1, t);
}

double GenKeyChan::Eval1(int frame) {
  double v;
  EvalAt(frame, &v, 1);
  return v;
}

void GenKeyChan::Eval2(int frame, double* xy) { EvalAt(frame, xy, 2); }

void GenKeyChan::Eval3(int frame, double* xyz) { EvalAt(frame, xyz, 3); }

int GenKeyChan::SetKeyValues(int frame, double x, double y, double z) {
  int u = 0;
  int j = FindKeyFrame(keys, keyCount, frame, &u);
  GenKey rec;
  if (j >= 0) {
    rec = keys[j];
  } else {
    InsertKeys(1, u);
    j = u;
    // A new key starts as a copy of the one before it and so inherits its keyType; at the front it
    // starts from the inserted element. It is read through the scene because the insertion may
    // have left `keys` stale.
    ReadKey(u > 0 ? u - 1 : u, &rec);
  }
  rec.x = x;
  rec.y = y;
  rec.z = z;
  rec.frame = frame;
  WriteKey(j, rec);
  Refresh();
  return j;
}

int GenKeyChan::SetKey1(int frame, double v) { return SetKeyValues(frame, v, 0, 0); }
int GenKeyChan::SetKey2(int frame, double x, double y) { return SetKeyValues(frame, x, y, 0); }
int GenKeyChan::SetKey3(int frame, double x, double y, double z) { return SetKeyValues(frame, x, y, z); }

int GenKeyChan::FindKey(int frame) { return keyCount > 0 ? FindKeyFrame(keys, keyCount, frame, nullptr) : -1; }

int GenKeyChan::DeleteKeys(int frame, int mode, int recreate) {
  // Bit 8 removes every key and wins over bit 4, which removes the keys from `frame` on; with
  // neither, only the key exactly at `frame` goes. If nothing matches, the early return skips the
  // recreation too.
  if (mode & 8) {
    if (keyCount > 0) DeleteKeyRange(keyCount, 0);
  } else if (mode & 4) {
    int first = -1;
    for (int i = 0; i < keyCount; ++i)
      if (keys[i].frame >= frame) {
        first = i;
        break;
      }
    if (first < 0) {
      Refresh();
      return 0;
    }
    DeleteKeyRange(keyCount - first, first);
  } else {
    int at = -1;
    for (int i = 0; i < keyCount; ++i)
      if (keys[i].frame == frame) {
        at = i;
        break;
      }
    if (at < 0) {
      Refresh();
      return 0;
    }
    DeleteKeyRange(1, at);
  }
  Refresh();
  int result = 0;
  // A result of 1 means that the channel had no keys left and got a default one at frame 0, not
  // that keys were deleted.
  if (keyCount == 0 && recreate) {
    GenKey def;
    ReadKey(0, &def);
    def.frame = 0;
    WriteKey(0, def);
    result = 1;
  }
  Refresh();
  return result;
}

int GenKeyChan::GetKeyType(int key) {
  // The unsigned comparison also turns away negative indices, which then go through the scene's
  // own lookup.
  if (keys && static_cast<unsigned>(key) < static_cast<unsigned>(keyCount)) return keys[key].keyType;
  GenKey rec;
  ReadKey(key, &rec);
  return rec.keyType;
}

void GenKeyChan::SetKeyType(int key, int type) {
  GenKey rec;
  ReadKey(key, &rec);
  rec.keyType = type;
  WriteKey(key, rec);
}

bool GenKeyChan::IsConstant() {
  Refresh();
  if (keyCount <= 1) return true;
  for (int i = 1; i < keyCount; ++i) {
    // Written as a negated equality so that a NaN in a later key counts as a change.
    if (!(keys[i].x == keys[0].x)) return false;
    if (dims >= 2 && !(keys[i].y == keys[0].y)) return false;
    if (dims >= 3 && !(keys[i].z == keys[0].z)) return false;
  }
  return true;
}

// --- BinKeys ---

void BinKeys::Attach(Scene* sc, int t, int r, int f) {
  scene = sc;
  table = t;
  row = r;
  field = f;
  Refresh();
}

void BinKeys::Refresh() {
  wordCount = scene->GetCount(table, row, field, -1);
  words = wordCount ? static_cast<uint32_t*>(scene->GetElemPtr(DT_ENABLE, kEnableLen, table, row, field, 0, -1))
                    : nullptr;
}

bool BinKeys::StateAt(int frame, bool backward) const {
  // A forward word holds from its frame onward, a backward word up to and including its frame;
  // frames no word covers are off. With on at 10 and off at 20, frame 15 is on read forward but
  // off read backward, where the word at 20 rules.
  if (!backward) {
    bool on = false;
    for (int i = 0; i < wordCount && EnableFrame(words[i]) <= frame; ++i) on = EnableState(words[i]);
    return on;
  }
  for (int i = 0; i < wordCount; ++i)
    if (EnableFrame(words[i]) >= frame) return EnableState(words[i]);
  return false;
}

void BinKeys::SetState(int frm, bool state, bool backward) {
  QM_ASSERT(frm >= 0);
  const int frame = frm;
  // Binary search by frame: `at` the word at the frame or -1; `before` the
  // last word before it, `after` the first word after it.
  int lo = -1, hi = wordCount, at = -1;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    int f = EnableFrame(words[mid]);
    if (f > frame) {
      hi = mid;
    } else if (f < frame) {
      lo = mid;
    } else {
      at = mid;
      break;
    }
  }
  int p;
  if (at >= 0)
    p = at;
  else
    p = backward ? hi : lo;
  auto stateOf = [&](int i) { return i >= 0 && i < wordCount && EnableState(words[i]); };
  bool current = stateOf(p);
  // `prior` is the state that would take over at this frame if its word were removed: the previous
  // word's going forward, the next one's going backward. If it already equals the wanted state,
  // the word is redundant and is deleted.
  bool prior = backward ? stateOf(p + 1) : stateOf(p - 1);
  if (at >= 0) {
    if (prior == state) {
      scene->Delete(1, table, row, field, at);
    } else if (current != state) {
      uint32_t w = MakeEnable(frame, state);
      scene->Set(DT_ENABLE, &w, kEnableLen, table, row, field, at);
    }
  } else if (current != state) {
    // Either way this is the index of the first later word, which keeps the list sorted.
    int ins = backward ? p : p + 1;
    scene->Insert(1, table, row, field, ins);
    uint32_t w = MakeEnable(frame, state);
    scene->Set(DT_ENABLE, &w, kEnableLen, table, row, field, ins);
  }
  Refresh();
}

int BinKeys::DeleteKeys(int frame, int mode, bool backward) {
  if (mode & 8) {
    if (wordCount == 0) return 1;
    scene->Delete(wordCount, table, row, field, 0);
  } else if (mode & 4) {
    if (!backward) {
      int first = wordCount;
      for (int i = 0; i < wordCount; ++i)
        if (EnableFrame(words[i]) >= frame) {
          first = i;
          break;
        }
      if (first < wordCount) scene->Delete(wordCount - first, table, row, field, first);
    } else {
      // Backward words reach towards earlier frames, so here the words up to and including `frame`
      // go, rather than those after it.
      int n = 0;
      while (n < wordCount && EnableFrame(words[n]) <= frame) ++n;
      if (n > 0) scene->Delete(n, table, row, field, 0);
    }
  } else {
    int at = -1;
    for (int i = 0; i < wordCount; ++i)
      if (EnableFrame(words[i]) == frame) {
        at = i;
        break;
      }
    if (at < 0) return 0;
    scene->Delete(1, table, row, field, at);
  }
  Refresh();
  return 1;
}

void BinKeys::ConvertDirection(bool toBackward, int reopen, int endFrame) {
  if (wordCount == 0) return;
  uint32_t remembered;
  if (toBackward) {
    // Copied before any deletion: this end word tells whether the switch was on in the open
    // stretch that the new direction reads as off.
    remembered = words[wordCount - 1];
    uint32_t first = words[0];
    // A change at frame 0 has no earlier frame to move to; shifting it would give frame -1.
    if (EnableFrame(first) == 0 || (EnableState(first) && EnableFrame(first) == endFrame)) {
      scene->Delete(1, table, row, field, 0);
      Refresh();
    }
  } else {
    remembered = words[0];
    uint32_t last = words[wordCount - 1];
    if (EnableState(last) && EnableFrame(last) == endFrame) {
      scene->Delete(1, table, row, field, wordCount - 1);
      Refresh();
    }
  }
  // A change at f becomes the opposite state ending at f - 1, or the reverse. Forward on at 10,
  // off at 20 turns into backward off at 9, on at 19: frames 10 to 19 are on in both. This relies
  // on the words alternating.
  int shift = toBackward ? -1 : 1;
  for (int i = 0; i < wordCount; ++i) {
    uint32_t w = MakeEnable(EnableFrame(words[i]) + shift, !EnableState(words[i]));
    scene->Set(DT_ENABLE, &w, kEnableLen, table, row, field, i);
  }
  Refresh();
  // Restores the open stretch. Forward on at 0 loses its only word above, and with reopen 100
  // becomes backward on at 100. A negative reopen skips this.
  if (reopen >= 0 && EnableState(remembered)) SetState(reopen, true, toBackward);
}
