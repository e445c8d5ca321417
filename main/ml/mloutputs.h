// What the plug-in writes into: an operator's per-frame, colourised and
// indexed output buffers, and the pool of mask buffers that the mask
// writers hand back.
#pragma once

#include <map>
#include <mutex>
#include <vector>

class ImgBuffer;

struct MLOutputSlot {
  ImgBuffer* buffer = nullptr;
  bool owned = false;  // the slot holds a reference
  bool inUse = false;  // pool slots only
};

class MLOutputPool {
public:
  explicit MLOutputPool(int slots);
  ~MLOutputPool();
  MLOutputPool(const MLOutputPool&) = delete;
  MLOutputPool& operator=(const MLOutputPool&) = delete;

  // A free slot's single-channel 8-bit buffer of w x h, marked in use; the
  // buffers are made on first use. Null when every slot is in use.
  ImgBuffer* Acquire(int w, int h);
  // Marks the slot of that buffer free again; nothing for another buffer.
  void Free(ImgBuffer* buffer);
  // Releases every buffer, so that the next Acquire makes new ones.
  void Empty();
  int Size() const { return static_cast<int>(slots.size()); }
  int InUse();

private:
  std::mutex lock;
  std::vector<MLOutputSlot> slots;
};

struct MLOutputStore {
  explicit MLOutputStore(int poolSlots) : pool(poolSlots) {}
  ~MLOutputStore();
  MLOutputStore(const MLOutputStore&) = delete;
  MLOutputStore& operator=(const MLOutputStore&) = delete;
  // Drops every output and empties the pool.
  void Reset();
  // Drops the frame's per-frame output, if any.
  void DropFrame(int frame);

  std::map<int, MLOutputSlot> perFrame;
  ImgBuffer* colorized = nullptr;  // held
  std::vector<MLOutputSlot> indexed;
  MLOutputPool pool;
};
