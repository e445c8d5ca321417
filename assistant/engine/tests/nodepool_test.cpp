#include "assistant/engine/nodepool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Blocks of 48-byte nodes do not divide a region evenly, so these nodes
// come from blocks cut from several regions, a region's last block ending
// short of its end.
constexpr size_t kSize = 48;
constexpr int kPerBlock = 500;
constexpr int kNodes = 3 * (size_t{2} << 20) / (kSize * kPerBlock) * kPerBlock + 7;

// Every node handed out is its own: each filled with its number keeps it
// while all the others are filled, and nodes given back are handed out
// again before any new block is cut.
TEST(NodePool, NodesFromManyRegionsNeverOverlap) {
  NodePool<kSize, 16, kPerBlock> pool;
  std::vector<unsigned char*> nodes;
  for (int i = 0; i < kNodes; ++i) {
    auto* n = static_cast<unsigned char*>(pool.Take());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(n) % 16, 0u) << "node " << i << " misaligned";
    std::memset(n, i & 0xff, kSize);
    nodes.push_back(n);
  }
  for (int i = 0; i < kNodes; ++i) {
    unsigned char want[kSize];
    std::memset(want, i & 0xff, kSize);
    ASSERT_EQ(std::memcmp(nodes[static_cast<size_t>(i)], want, kSize), 0) << "node " << i << " overwritten";
  }
  EXPECT_EQ(pool.Live(), kNodes);
  std::vector<unsigned char*> given;
  for (int i = 0; i < kNodes; i += 2) given.push_back(nodes[static_cast<size_t>(i)]);
  for (unsigned char* n : given) pool.Give(n);
  std::vector<unsigned char*> again;
  for (size_t i = 0; i < given.size(); ++i) again.push_back(static_cast<unsigned char*>(pool.Take()));
  std::sort(given.begin(), given.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, given);
  EXPECT_EQ(pool.Live(), kNodes);
}

}  // namespace
