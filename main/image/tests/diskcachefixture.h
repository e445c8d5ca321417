// A disk cache made for a test: a new ".baff" file in `dir` for the shot
// "dir/shot.mov" (written as a stand-in file) in front of `source`, which
// it takes; its layout is that of the source's frame 0. Null when the
// cache cannot be made.
#pragma once

#include <memory>
#include <string>

#include "image/baff.h"
#include "image/imgbuffer.h"
#include "testing/testutil.h"

inline BAFFReader* NewTestDiskCache(const std::string& dir, Reader* source) {
  std::unique_ptr<ImgBuffer> probe(source->ReadFrame(0, nullptr));
  ImgLayout layout;
  if (!probe || !probe->GetLayout(&layout, nullptr, nullptr)) return nullptr;
  WriteTextFile(dir + "/shot.mov", "movie");
  auto* cache = new BAFFReader;
  if (BAFFReader::CreateCache(cache, (dir + "/shot.mov").c_str(), (dir + "/shot.baff").c_str(), source, layout,
                              source->FrameCount()) != 1) {
    delete cache;
    return nullptr;
  }
  return cache;
}
