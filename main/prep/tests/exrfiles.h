// Float RGB frames as OpenEXR files, for the tests that check our filters
// against oiiotool's: rows top first, three floats a pixel.
#pragma once

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>

#include <string>
#include <vector>

// Describes interleaved floats: 12 bytes from pixel to pixel, 12 * w from row to row, each channel
// starting 4 bytes after the last. The frame buffer keeps pointers only, so rgb must outlive the
// transfer.
inline void InsertRgbSlices(Imf::FrameBuffer* fb, float* rgb, int w) {
  const char* names[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c)
    fb->insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgb + c), 12, 12 * size_t(w)));
}

inline void WriteExr(const std::string& path, int w, int h, const std::vector<float>& rgb) {
  Imf::Header header(w, h);
  for (const char* c : {"R", "G", "B"}) header.channels().insert(c, Imf::Channel(Imf::FLOAT));
  Imf::OutputFile file(path.c_str(), header);
  Imf::FrameBuffer fb;
  // The cast is needed because slices take a mutable pointer; writing only reads through it.
  InsertRgbSlices(&fb, const_cast<float*>(rgb.data()), w);
  file.setFrameBuffer(fb);
  file.writePixels(h);
}

inline std::vector<float> ReadExr(const std::string& path, int w, int h) {
  Imf::InputFile file(path.c_str());
  // Sized from the caller's w and h, which must be the file's own.
  std::vector<float> rgb(3 * size_t(w) * h);
  Imf::FrameBuffer fb;
  InsertRgbSlices(&fb, rgb.data(), w);
  file.setFrameBuffer(fb);
  // Takes an inclusive row range, unlike writePixels, which takes a count.
  file.readPixels(0, h - 1);
  return rgb;
}
