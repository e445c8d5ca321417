// Test support: a fragment renderer on a colour target of its own, cleared.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camview/fragrender.h"

struct FragTarget {
  std::vector<uint32_t> colour;
  FragRenderer r;
  FragTarget(int w, int h) : colour(static_cast<size_t>(w) * h) {
    EXPECT_TRUE(r.Init(colour.data(), w, h, w));
    r.Clear();
  }
  uint32_t Pixel(int x, int y) const { return r.Pixel(x, y); }
  float Depth(int x, int y) const { return r.Depth(x, y); }
  bool Lit(int x, int y) const { return r.Pixel(x, y) != 0; }
};
