// arri::Arri8Clip: one ARRIRAW clip in an MXF file. Opening reads what the
// open reply reports (size, frame count, aspect, rate) through the MXF
// library and builds the table of every frame's content package.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "rawhost/advnet.h"
#include "rawhost/arri/arrilibs.h"

class TaskQueue;

namespace arri {

class Arri8Decoder;

// Held around every sequence of MXF library calls: a clip's opening, the
// serving of one frame.
extern std::recursive_mutex mxfMutex;
// The last clip id given; a clip that opens takes the next one (1, 2, 3 ...).
extern std::atomic<int32_t> nextClipId;

class Arri8Clip : public AdvNetClip {
 public:
  // Opens the clip or throws std::runtime_error with the reason (a
  // std::logic_error from readCallback passes through).
  Arri8Clip(const ArriLibraries& libs, TaskQueue* queue, Arri8Decoder* decoder,
            AdvNetServer* server, const std::string& path);
  ~Arri8Clip() override;

  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) override;
  void Close(int32_t slot) override;

  // The MXF library's reads of the file: size bytes at the position into
  // the buffer at bufferOffset; the bytes read, 0 at the end.
  static int64_t readCallback(arrimxf_media_buffer* buffer, uint64_t bufferOffset,
                              arrimxf_position position, uint64_t size, void* clip);
  static int32_t sizeCallback(int64_t* size, void* clip);

  uint32_t EssenceType() const { return essenceType; }
  const std::vector<uint64_t>& FrameOffsets() const { return frameOffsets; }

 private:
  void Open(const std::string& path);
  void Release();

  const ArriLibraries& libs;
  TaskQueue* queue;
  Arri8Decoder* decoder;
  std::mutex frameLock;
  std::ifstream stream;
  int64_t fileSize = 0;
  arrimxf_file* mxf = nullptr;
  uint32_t essenceType = 0;
  arrimxf_cp_sizes_record contentSizes{};
  std::vector<uint64_t> frameOffsets;
};

// The size of the file at `path` by fstat: 0 when it cannot be opened, -1
// when fstat fails.
int64_t MeasureFile(const std::string& path);

}  // namespace arri
