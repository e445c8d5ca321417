// Large CPU tensor blocks that a model's runs keep for its next run. The C
// library gives a thread's freed large blocks back to the system once they
// gather at the top of its heap, and the next run faults the same bytes in
// again, a page at a time; a run of a fixed-shape network asks for the same
// sizes every time, so the blocks its last run freed are handed out again.
//
// libtorch takes CPU memory from one process-wide allocator. While any
// RunMemory lives, a pass-through allocator stands in its place: it serves
// from a pool only on a thread inside a RunMemory::Run, and leaves every
// other allocation, of any thread, to the allocator it replaced, which the
// last RunMemory to go puts back so that this library can be unloaded. When
// tensors of past runs outlive every RunMemory (they carry our deleter), or
// another allocator was set over ours since, the pass-through stays and the
// library stays mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ML::Engine {

class RunMemory {
public:
  struct Pool;

  // Blocks below this size are left to the C library, which never gives
  // back memory on freeing them.
  static constexpr size_t kLeastBytes = 64 * 1024;

  RunMemory();
  // Frees the blocks kept; blocks still held by tensors are freed when
  // those tensors go.
  ~RunMemory();
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;

  // While alive, libtorch's CPU allocations of kLeastBytes or more on the
  // constructing thread reuse a kept block of the same size, and the blocks
  // freed (on any thread) are kept. On leaving, the kept blocks this run
  // did not reuse are freed: what stays is what one run gave back. Runs of
  // one RunMemory do not overlap.
  class Run {
  public:
    explicit Run(RunMemory& memory);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

  private:
    RunMemory& memory;
    const std::shared_ptr<Pool>* outer;  // the thread's run around this one
  };

  // Bytes kept for the next run.
  size_t keptBytes() const;
  // Whether libtorch allocates through the pass-through allocator (false
  // with no RunMemory alive, or when another allocator of higher priority
  // was set first or replaced it since: runs then keep nothing).
  static bool active();

private:
  std::shared_ptr<Pool> pool;
};

}  // namespace ML::Engine
