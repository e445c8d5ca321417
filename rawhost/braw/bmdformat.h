// The pixel formats brawhost asks of the Blackmagic RAW library and how a
// processed image is checked and handed to the frame reply.
#pragma once

#include <cstdint>
#include <string>

#include "rawhost/braw/sdk/blackmagicrawapi.h"

// Pipeline bits of the configuration and the library's pipeline codes.
constexpr uint32_t kBmdPipeCpu = 1, kBmdPipeOpenCL = 2, kBmdPipeMetal = 8;
constexpr BmdFourCC kBmdPipelineCpu = BmdCode('c', 'p', 'u', 'b');
constexpr BmdFourCC kBmdPipelineOpenCL = BmdCode('o', 'p', 'c', 'l');
constexpr BmdFourCC kBmdPipelineMetal = BmdCode('m', 'e', 't', 'l');

// Resource formats.
constexpr BmdFourCC kBmdFormatBGRA = BmdCode('b', 'g', 'r', 'a');
constexpr BmdFourCC kBmdFormatRGBA = BmdCode('r', 'g', 'b', 'a');
constexpr BmdFourCC kBmdFormatRGB16 = BmdCode('1', '6', 'i', 'l');
constexpr BmdFourCC kBmdFormatRGBF32 = BmdCode('f', '3', '2', 's');

// Resource types: where a processed image's pixels are.
constexpr BmdFourCC kBmdResourceCpu = BmdCode('c', 'p', 'u', 'b');
constexpr BmdFourCC kBmdResourceMetal = BmdCode('m', 'e', 't', 'b');
constexpr BmdFourCC kBmdResourceCuda = BmdCode('c', 'u', 'd', 'b');
constexpr BmdFourCC kBmdResourceOpenCL = BmdCode('o', 'c', 'l', 'b');

// The format asked for a frame: the CPU pipeline matches the request's
// depth; the GPU pipelines always give 16-bit pixels.
BmdFourCC AdvBmdRequestFormat(uint32_t pipeline, int32_t depth);

struct BmdLayout {
  int64_t rowBytes;
  int32_t source;  // the frame reply's source pixel code
};

// The layout of an image of `format` and `width`; false for a format the
// reply cannot take.
bool AdvBmdFormatLayout(BmdFourCC format, int32_t depth, uint32_t width, BmdLayout* layout);

// Whether `size` bytes hold rows of rowBytes x height: at least that, and
// at most the larger of width x height and 16384 more.
bool AdvBmdSizeFits(int64_t rowBytes, uint32_t width, uint32_t height, uint64_t size);

// A code as the four bytes it is stored in (least significant first), up to
// the first NUL: 'f32p' reads "p23f".
std::string BmdCodeBytes(BmdFourCC code);
