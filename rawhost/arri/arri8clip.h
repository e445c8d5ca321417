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

#include "core/taskqueue.h"
#include "rawhost/advnet.h"
#include "rawhost/advwork.h"
#include "rawhost/arri/arrilibs.h"
#include "rawhost/arri/arrisdkmeta.h"

class ImgMetadata;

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

  // Queues the frame; a worker of the queue serves it.
  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) override;
  // Waits for the clip's queued frames, then the close reply deletes it.
  void Close(int32_t slot) override;
  // Reads, decodes and answers one frame: exactly one frame reply.
  void ServeFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params);
  // The last step of a frame task, after its reply.
  void TaskEnded() { tasks.End(); }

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
  // Serves the frame under both locks; throws the failure's text.
  void ReadAndDecode(int32_t slot, int32_t frame, const AdvNetDecodeParams& params);
  // Throws unless `size` bytes at `offset` lie within the file.
  void CheckWithinFile(uint64_t offset, uint64_t size, int32_t frame) const;
  // `size` bytes at `offset` of the file into `out`; throws on a short read.
  void ReadExactly(uint64_t offset, uint8_t* out, uint64_t size, int32_t frame);
  void AddClipPairs(int32_t frame, ImgMetadata* pairs);

  const ArriLibraries& libs;
  TaskQueue* queue;
  Arri8Decoder* decoder;
  std::mutex frameLock;
  std::ifstream stream;
  int64_t fileSize = 0;
  arrimxf_file* mxf = nullptr;
  uint32_t essenceType = 0;
  arrimxf_cp_sizes_record contentSizes{};
  ArriElement descriptor;
  std::vector<uint64_t> frameOffsets;
  AdvWorkCount tasks;
};

// One get-frame request, run by a worker of the clip's queue.
class Arri8GetFrameTask : public QueueTask {
 public:
  Arri8GetFrameTask(Arri8Clip* clip, int32_t slot, int32_t frame, const AdvNetDecodeParams& params)
      : clip(clip), slot(slot), frame(frame), params(params) {}
  void Run(int threadIndex) override;
  int KeepAfterRun() override { return 0; }

 private:
  Arri8Clip* clip;
  int32_t slot;
  int32_t frame;
  AdvNetDecodeParams params;
};

// The size of the file at `path` by fstat: 0 when it cannot be opened, -1
// when fstat fails.
int64_t MeasureFile(const std::string& path);

}  // namespace arri
