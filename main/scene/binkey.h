// Cursors over the scene's animated channels and on/off tracks.
//
// GenKeyChan reads and keys one list of GenKey records (1, 2 or 3
// components). Between keys the value follows natural cubic splines that
// are split at break keys (type word 1): the curve passes through a break
// key but may change slope there, so two consecutive break keys bound a
// straight line. Before the first and after the last key the channel is
// constant; without keys it is the list's default element.
//
// BinKeys reads and changes one list of DT_ENABLE change words (bits 0-30
// the frame, bit 31 the state), one per frame in ascending frame order.
// Forward, a word sets its state from its frame on; backward, from its
// frame back. Before the first word (forward) or after the last (backward)
// the state is off.
//
// A cursor lives on the caller's stack for one or a few operations and is
// never shared. Writes go through the path interface, so they are recorded
// in the caller's hold. The cached key pointer is valid only until the list
// changes by other means; a caller that changes it otherwise binds again.
#pragma once

#include <cstdint>

#include "scene/nodetab.h"

class Scene;

class GenKeyChan {
public:
  GenKeyChan() = default;
  ~GenKeyChan();  // frees the spline buffer
  GenKeyChan(const GenKeyChan&) = delete;
  GenKeyChan& operator=(const GenKeyChan&) = delete;

  // Binds the cursor to the key list at (table, row, field); dims 1 to 3.
  void Attach(Scene* scene, int dims, int table, int row, int field);

  double Eval1(int frame);
  void Eval2(int frame, double* xy);    // the first two components
  void Eval3(int frame, double* xyz);   // dims 3 only
  // Key at the frame (replaced when one is there); returns its index. A new
  // key takes the type word of the key before it, or of the default element
  // when it comes first.
  int SetKey1(int frame, double v);
  int SetKey2(int frame, double x, double y);
  int SetKey3(int frame, double x, double y, double z);
  // Mode 8: all keys; 4: the keys from the frame on; otherwise the key at the
  // frame. With `recreate`, an emptied list gets the default element back
  // as a key at frame 0. Returns 1 when that happened.
  int DeleteKeys(int frame, int mode, int recreate);
  // Index of the key on the frame, -1 when none lies there.
  int FindKey(int frame);
  int GetKeyType(int key);
  // Does not refresh: built spline tables keep the old break flags.
  void SetKeyType(int key, int type);
  bool IsConstant();  // every key equal to the first (NaN counts as different)
  void BuildSplines();

  int KeyCount() const { return keyCount; }
  const GenKey* Keys() const { return keys; }

  // Fields; GenKeyChan5 callers fill them directly.
  Scene* scene = nullptr;
  int dims = 1;
  int table = -1, row = -1, field = -1;
  int element = -1;  // GenKeyChan5: the fourth path index; -1 here
  int keyCount = 0;
  GenKey* keys = nullptr;
  int splineCount = 0;  // 0: tables not built
  double* frames = nullptr;
  double* values[3] = {nullptr, nullptr, nullptr};
  double* curvature[3] = {nullptr, nullptr, nullptr};
  int32_t* breakFlags = nullptr;
  int32_t* links = nullptr;  // break point: next break point; other: its segment start
  void* buffer = nullptr;
  int64_t bufferBytes = 0;

protected:
  void Refresh();
  void ReadKey(int key, GenKey* out);
  void WriteKey(int key, const GenKey& value);
  void InsertKeys(int n, int at);
  void DeleteKeyRange(int n, int at);
  int SetKeyValues(int frame, double x, double y, double z);
  void EvalAt(int frame, double* out, int ncomp);
};

// The same cursor over a key list one level deeper: (table, row, field,
// element), e.g. a phase's parameter channel per object, or a shot's colour
// curves. Callers fill the fields themselves or use Attach5.
class GenKeyChan5 : public GenKeyChan {
public:
  void Attach5(Scene* scene, int dims, int table, int row, int field, int element);
};

class BinKeys {
public:
  void Attach(Scene* scene, int table, int row, int field);
  // frame >= 0 (asserted). Changes at most the word at the frame.
  void SetState(int frm, bool state, bool backward);
  // Mode 8: every word; 4: the words from the frame on in the direction
  // (forward: later, backward: earlier), inclusive; otherwise the word at the
  // frame. 0 only when that word was missing.
  int DeleteKeys(int frame, int mode, bool backward);
  // Rewrites the track for the other direction; `reopen` (-1 none) and
  // `endFrame` are the first and last frame the owner covers afterwards.
  void ConvertDirection(bool toBackward, int reopen, int endFrame);
  // The state at a frame under the direction's rule.
  bool StateAt(int frame, bool backward) const;

  int WordCount() const { return wordCount; }
  const uint32_t* Words() const { return words; }

  Scene* scene = nullptr;
  int table = -1, row = -1, field = -1;
  int wordCount = 0;
  uint32_t* words = nullptr;

private:
  void Refresh();
};
