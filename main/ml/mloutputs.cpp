// Output buffers of the model operators.
#include "ml/mloutputs.h"

#include <algorithm>

#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {
// Manages the references of the output buffers: a slot releases its buffer only if it owns a
// reference, and is then reset to empty. The pool lends its buffers from Acquire until Free, under
// its own lock; the store has no lock for its other outputs and drops everything, pool included,
// on Reset and destruction.
void Drop(MLOutputSlot& s) {
  if (s.owned && s.buffer) s.buffer->Release();
  s = MLOutputSlot();
}
}  // namespace

MLOutputPool::MLOutputPool(int n) : slots(static_cast<size_t>(std::max(1, n))) {}

MLOutputPool::~MLOutputPool() { Empty(); }

ImgBuffer* MLOutputPool::Acquire(int w, int h) {
  std::lock_guard<std::mutex> hold(lock);
  // The buffers are made and dropped together, so the first slot speaks for all. Width and height
  // count only here: later calls get buffers of the first size until Empty.
  if (!slots[0].buffer) {
    for (MLOutputSlot& s : slots) {
      s.buffer = NewMono24(w, h, nullptr, 1);
      s.buffer->AddRef();
      s.owned = true;
      s.inUse = false;
    }
  }
  for (MLOutputSlot& s : slots) {
    if (s.inUse) continue;
    s.inUse = true;
    return s.buffer;
  }
  return nullptr;
}

void MLOutputPool::Free(ImgBuffer* buffer) {
  std::lock_guard<std::mutex> hold(lock);
  for (MLOutputSlot& s : slots)
    if (s.buffer == buffer && buffer) s.inUse = false;
}

void MLOutputPool::Empty() {
  std::lock_guard<std::mutex> hold(lock);
  for (MLOutputSlot& s : slots) Drop(s);
}

int MLOutputPool::InUse() {
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](const MLOutputSlot& s) { return s.inUse; }));
}

MLOutputStore::~MLOutputStore() { Reset(); }

void MLOutputStore::Reset() {
  for (auto& [frame, slot] : perFrame) Drop(slot);
  perFrame.clear();
  if (colorized) colorized->Release();
  colorized = nullptr;
  for (MLOutputSlot& s : indexed) Drop(s);
  indexed.clear();
  pool.Empty();
}

void MLOutputStore::DropFrame(int frame) {
  auto it = perFrame.find(frame);
  if (it == perFrame.end()) return;
  Drop(it->second);
  perFrame.erase(it);
}
