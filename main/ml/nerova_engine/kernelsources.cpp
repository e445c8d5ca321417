// The Metal source texts of the custom layers' kernels, one compilation unit
// each, exported by the back end's library under these names. Threads
// handle one pixel position and all four components of the slices they own;
// positions that go into a sampler are float, since a half cannot hold a
// pixel position plus a small offset. Nothing compiles or runs them on this
// platform.
#include "ml/nerova_engine/metalkernels.h"

// The extern "C" linkage keeps the symbol's name unmangled and gives the const array external
// linkage; default visibility exports it even when the library hides its symbols.
#define QM_KERNEL_TEXT extern "C" __attribute__((visibility("default"))) const char

// A batch item owns (n_ch + 3) / 4 consecutive slices: with 6 channels that is 2, so item 1 uses
// slices 2 and 3. The grid's two channels fit in one slice, hence its read at i. Pixel centres lie
// at half positions for the sampler, so 0.5 is added to the index: W = 4, g.x = 0 and
// align_corners give ix = 1.5 and position 2.0, midway between pixels 1 and 2. A nonzero padding
// mode clamps to the edge. The configuration is read by field position, and warp_flow orders the
// same fields differently.
QM_KERNEL_TEXT grid_sample_metal_src[] = R"metal(
#include <metal_stdlib>
using namespace metal;

constant int INTERPOLATION_MODE_BILINEAR = 0;
constant int PADDING_MODE_ZERO = 0;
constant int PADDING_MODE_BORDER = 1;

struct grid_sample_metal_cfg {
  int interpolation_mode;
  int padding_mode;
  int align_corners;
  int n;
  int n_ch;
};

// Thread (batch item, output column, output row).
kernel void grid_sample(texture2d_array<half, access::sample> input [[texture(0)]],
                        texture2d_array<half, access::read> grid [[texture(1)]],
                        texture2d_array<half, access::write> output [[texture(2)]],
                        constant grid_sample_metal_cfg& cfg [[buffer(0)]],
                        uint3 gid [[thread_position_in_grid]]) {
  const uint i = gid.x, ox = gid.y, oy = gid.z;
  if (ox >= grid.get_width() || oy >= grid.get_height()) return;
  const uint slices = uint(cfg.n_ch + 3) / 4;
  const half4 g = grid.read(uint2(ox, oy), i);
  const float u = (float(g.x) + 1.0f) * 0.5f, v = (float(g.y) + 1.0f) * 0.5f;
  const float W = float(input.get_width()), H = float(input.get_height());
  float ix, iy;
  if (cfg.align_corners != 0) {
    ix = u * (W - 1.0f);
    iy = v * (H - 1.0f);
  } else {
    ix = u * W - 0.5f;
    iy = v * H - 0.5f;
  }
  const float2 position = float2(ix + 0.5f, iy + 0.5f);
  constexpr sampler zeros(coord::pixel, address::clamp_to_zero, filter::linear);
  constexpr sampler edge(coord::pixel, address::clamp_to_edge, filter::linear);
  for (int c = 0; c < cfg.n_ch; c += 4) {
    const uint slice = i * slices + uint(c) / 4;
    const half4 value = cfg.padding_mode == PADDING_MODE_ZERO ? input.sample(zeros, position, slice)
                                                              : input.sample(edge, position, slice);
    output.write(value, uint2(ox, oy), slice);
  }
}
)metal";

// Each component unpacks its channel q into tap and input channel. With a 3 x 3 kernel, 4 input
// channels and one offset group, q = 14 gives kx = 2, ky = 1, c = 1, g = 0 and m = 5: the mask
// comes from channel 5, dy from channel 10 and dx from 11. Channels of one group share offsets and
// masks. At output (0, 0) with stride, padding and dilation 1, that tap starts from row 0, column
// 1 before its offset is added. Components past n_out_channels stay zero. No slice index includes
// a batch item, so one item is handled.
QM_KERNEL_TEXT deform_conv2d_metal_src[] = R"metal(
#include <metal_stdlib>
using namespace metal;

struct Config {
  int n_in_channels;
  int n_out_channels;
  int kernel_h;
  int kernel_w;
  int stride_h;
  int stride_w;
  int pad_h;
  int pad_w;
  int dil_h;
  int dil_w;
  int n_offset_grps;
  int use_mask;
};

// Thread (output column, output row, output slice): four column channels
// q = c * kh * kw + ky * kw + kx; the mask is always applied.
kernel void deform_conv2d_im2cols(texture2d_array<half, access::sample> input [[texture(0)]],
                                  texture2d_array<half, access::read> offset [[texture(1)]],
                                  texture2d_array<half, access::read> mask [[texture(2)]],
                                  texture2d_array<half, access::write> output [[texture(3)]],
                                  constant Config& cfg [[buffer(0)]],
                                  uint3 gid [[thread_position_in_grid]]) {
  const uint x = gid.x, y = gid.y, i = gid.z;
  if (y >= offset.get_height() || x >= offset.get_width()) return;
  const int cpg = cfg.n_in_channels / cfg.n_offset_grps;
  const int taps = cfg.kernel_h * cfg.kernel_w;
  constexpr sampler zeros(coord::pixel, address::clamp_to_zero, filter::linear);
  half4 result = half4(0.0h);
  for (int j = 0; j < 4; ++j) {
    const int q = 4 * int(i) + j;
    if (q >= cfg.n_out_channels) break;
    const int kx = q % cfg.kernel_w;
    const int ky = (q / cfg.kernel_w) % cfg.kernel_h;
    const int c = q / taps;
    const int g = c / cpg;
    const int m = g * taps + ky * cfg.kernel_w + kx;
    const half mask_value = mask.read(uint2(x, y), uint(m / 4))[m % 4];
    const float dy = float(offset.read(uint2(x, y), uint((2 * m) / 4))[(2 * m) % 4]);
    const float dx = float(offset.read(uint2(x, y), uint((2 * m + 1) / 4))[(2 * m + 1) % 4]);
    const float py = float(int(y) * cfg.stride_h - cfg.pad_h + ky * cfg.dil_h) + dy;
    const float px = float(int(x) * cfg.stride_w - cfg.pad_w + kx * cfg.dil_w) + dx;
    const half sample = input.sample(zeros, float2(px + 0.5f, py + 0.5f), uint(c / 4))[c % 4];
    result[j] = mask_value * sample;
  }
  output.write(result, uint2(x, y), i);
}
)metal";

// Output and input have the same size, so the input's bounds guard the threads. With
// align_corners, x = 3 and fx = 0.5 give position 4.0, midway between the centres of pixels 3 and
// 4. Otherwise x + fx is scaled from 0..W - 1 to 0..W: for W = 5, 0 maps to the left outer edge, 2
// to 2.5 (the centre of pixel 2) and 4 to the right outer edge. That result is already a sampler
// position, so this branch adds no half pixel. A nonzero padding mode clamps to the edge.
QM_KERNEL_TEXT warp_flow_metal_src[] = R"metal(
#include <metal_stdlib>
using namespace metal;

constant int INTERPOLATION_MODE_BILINEAR = 0;
constant int PADDING_MODE_ZERO = 0;
constant int PADDING_MODE_BORDER = 1;

struct warp_flow_metal_cfg {
  int n;
  int n_ch;
  int interpolation_mode;
  int padding_mode;
  int align_corners;
};

// Thread (batch item, column, row); the flow has one slice per item.
kernel void warp_flow(texture2d_array<half, access::sample> input [[texture(0)]],
                      texture2d_array<half, access::read> flow [[texture(1)]],
                      texture2d_array<half, access::write> output [[texture(2)]],
                      constant warp_flow_metal_cfg& cfg [[buffer(0)]],
                      uint3 gid [[thread_position_in_grid]]) {
  const uint i = gid.x, x = gid.y, y = gid.z;
  const uint W = input.get_width(), H = input.get_height();
  if (x >= W || y >= H) return;
  const uint slices = uint(cfg.n_ch + 3) / 4;
  const half4 f = flow.read(uint2(x, y), i);
  const float fx = float(f.x), fy = float(f.y);
  float2 position;
  if (cfg.align_corners != 0)
    position = float2((float(x) + fx) + 0.5f, (float(y) + fy) + 0.5f);
  else
    position = float2(((float(x) + fx) * float(W)) / float(W - 1), ((float(y) + fy) * float(H)) / float(H - 1));
  constexpr sampler zeros(coord::pixel, address::clamp_to_zero, filter::linear);
  constexpr sampler edge(coord::pixel, address::clamp_to_edge, filter::linear);
  for (int c = 0; c < cfg.n_ch; c += 4) {
    const uint slice = i * slices + uint(c) / 4;
    const half4 value = cfg.padding_mode == PADDING_MODE_ZERO ? input.sample(zeros, position, slice)
                                                              : input.sample(edge, position, slice);
    output.write(value, uint2(x, y), slice);
  }
}
)metal";

// One text holds two kernels, each with its own pipeline slot. Sizes are derived from whole
// slices, so the thirds meet slice borders only when feats has a multiple of 12 channels. With 24
// channels, nf = 24 and n_off = 16: offset slices 0 and 1 add flow_1, slices 2 and 3 add flow_2,
// and the mask reads feats slices 4 and 5. The flow is swizzled to y, x, y, x because even
// channels are vertical. As tanh stays within -1 and 1, a magnitude of 10 and a flow of 3 keep the
// offset between -7 and 13.
QM_KERNEL_TEXT second_order_deform_alignment_make_offset_and_mask_metal_src[] = R"metal(
#include <metal_stdlib>
using namespace metal;

inline half4 sigmoidh(half4 v) { return 1.0h / (1.0h + pow(half4(2.71828182846h), -v)); }

// Thread (offset slice, column, row). Slices of the first half of the
// offsets follow flow_1, the others flow_2; even channels are vertical.
// The residue is bounded by the layer's magnitude, passed at buffer 0.
kernel void make_offset(texture2d_array<half, access::read> feats [[texture(0)]],
                        texture2d_array<half, access::read> flow_1 [[texture(1)]],
                        texture2d_array<half, access::read> flow_2 [[texture(2)]],
                        texture2d_array<half, access::write> offset [[texture(3)]],
                        constant float& max_residue_magnitude [[buffer(0)]],
                        uint3 gid [[thread_position_in_grid]]) {
  const uint i = gid.x, x = gid.y, y = gid.z;
  if (x >= feats.get_width() || y >= feats.get_height()) return;
  const int nf = 4 * int(feats.get_array_size());
  const int n_off = (nf / 3) * 2;
  half4 f;
  if (4 * int(i) < n_off / 2)
    f = flow_1.read(uint2(x, y), 0);
  else
    f = flow_2.read(uint2(x, y), 0);
  const half4 base = half4(f.y, f.x, f.y, f.x);
  const half magnitude = half(max_residue_magnitude);
  offset.write(base + magnitude * tanh(feats.read(uint2(x, y), i)), uint2(x, y), i);
}

// Thread (mask slice, column, row): the logistic function of the feats
// slices after the offsets.
kernel void make_mask(texture2d_array<half, access::read> feats [[texture(0)]],
                      texture2d_array<half, access::write> mask [[texture(1)]],
                      uint3 gid [[thread_position_in_grid]]) {
  const uint i = gid.x, x = gid.y, y = gid.z;
  if (x >= feats.get_width() || y >= feats.get_height()) return;
  const int nf = 4 * int(feats.get_array_size());
  const int n_off = (nf / 3) * 2;
  mask.write(sigmoidh(feats.read(uint2(x, y), uint(n_off / 4) + i)), uint2(x, y), i);
}
)metal";

// A half holds whole numbers exactly only up to 2048, so a larger start is split: 5000 travels as
// 19 and 136, and 19 * 256 + 136 is summed in float. The first slice holds the high-resolution
// starts, the second the low-resolution ones, x before y. For x = 0, x_start_hq = 512, scale 4 and
// x_start_lq = 128 the position is 512.5 / 4 - 128 = 0.125. This is already a sampler position
// relative to the input tile, so no half pixel is added; being left of the first centre at 0.5, it
// takes the edge value. The guard uses the input's size, which is the size of the tile written.
QM_KERNEL_TEXT upsample_for_upres_metal_src[] = R"metal(
#include <metal_stdlib>
using namespace metal;

// A start value travels as a high and a low part, both whole numbers a half
// holds exactly.
inline float combine_two_halfs(half high, half low) { return float(high) * 256.0f + float(low); }

// Thread (input slice, column, row). The configuration is one pixel of
// three slices: the four starts split, then the scale.
kernel void upsample_for_upres(texture2d_array<half, access::sample> input [[texture(0)]],
                               texture2d_array<half, access::read> exec_config [[texture(1)]],
                               texture2d_array<half, access::write> output [[texture(2)]],
                               uint3 gid [[thread_position_in_grid]]) {
  const uint i = gid.x, x = gid.y, y = gid.z;
  if (x >= input.get_width() || y >= input.get_height()) return;
  const half4 s0 = exec_config.read(uint2(0, 0), 0);
  const half4 s1 = exec_config.read(uint2(0, 0), 1);
  const half4 s2 = exec_config.read(uint2(0, 0), 2);
  const float x_start_hq = combine_two_halfs(s0.x, s0.y);
  const float y_start_hq = combine_two_halfs(s0.z, s0.w);
  const float x_start_lq = combine_two_halfs(s1.x, s1.y);
  const float y_start_lq = combine_two_halfs(s1.z, s1.w);
  const float scale = float(s2.x);
  const float2 position = float2((float(x) + x_start_hq + 0.5f) / scale - x_start_lq,
                                 (float(y) + y_start_hq + 0.5f) / scale - y_start_lq);
  constexpr sampler edge(coord::pixel, address::clamp_to_edge, filter::linear);
  output.write(input.sample(edge, position, i), uint2(x, y), i);
}
)metal";

// The exponent is the first component of pixel (0, 0) in slice 0, whatever the size of b. One
// thread loops over all slices, so the dispatch is two-dimensional, unlike the other kernels'. The
// call is written metal::pow because the kernel itself is named pow and would otherwise compete
// with the library function.
QM_KERNEL_TEXT pow_metal_src[] = R"metal(
#include <metal_stdlib>
using namespace metal;

// Thread (column, row): every slice of a to the power of b's first value.
kernel void pow(texture2d_array<half, access::read> a [[texture(0)]],
                texture2d_array<half, access::read> b [[texture(1)]],
                texture2d_array<half, access::write> out [[texture(2)]],
                uint2 gid [[thread_position_in_grid]]) {
  if (gid.x >= a.get_width() || gid.y >= a.get_height()) return;
  const half e = b.read(uint2(0, 0), 0).x;
  for (uint s = 0; s < a.get_array_size(); ++s) out.write(metal::pow(a.read(gid, s), half4(e)), gid, s);
}
)metal";
