// A frame's masks for the host's cache: cut into chunks of a fixed element
// count and run-length coded by the "rle_encoder" network; each chunk is
// its count n, n bytes and n int32 values, back to back.
#include <algorithm>
#include <cstring>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"
#include "ml/nerova/models/qtcontext.h"

namespace ML {

long QT_Context::compressMasks(QT_RenderState& state, QT_TmpState& tmp,
                               std::shared_ptr<QT_TmpHostState> hostTmp, ModelSet& set, int outH,
                               int outW) {
  const int64_t es = static_cast<int64_t>(QT::elementSize(state.config->dataType));
  const int64_t elements = int64_t(outH) * outW * state.config->nObjs;
  if (hostTmp->numChunks <= 0) return 0;
  if (static_cast<uint64_t>(elements * es) > hostTmp->masksBuf_host.size())
    QT::fail(__LINE__, "masks larger than the output working set");
  uint8_t* masks = hostTmp->masksBuf_host.data();
  int64_t written = 0;
  for (int32_t c = 0; c < hostTmp->numChunks; ++c) {
    const int64_t start = int64_t(c) * kQtChunkElements;
    if (c == hostTmp->numChunks - 1 && elements - start != kQtChunkElements) {
      std::fill(tmp.chunkBuf.begin(), tmp.chunkBuf.end(), 0);
      std::memcpy(tmp.chunkBuf.data(), masks + start * es,
                  static_cast<size_t>((elements - start) * es));
      tmp.t_rleChunk->set(tmp.chunkBuf.data());
    } else {
      tmp.t_rleChunk->set(masks + start * es);
    }
    qtModel(set, "rle_encoder")
        .run({tmp.t_rleChunk}, {tmp.t_rleCount, tmp.t_rleBytes, tmp.t_rleInts});
    int32_t n = 0;
    tmp.t_rleCount->get(tmp.rleBuf.data());
    std::memcpy(&n, tmp.rleBuf.data(), 4);
    // The int array is read in right behind the first n bytes: a count
    // past the chunk would write past the buffer.
    if (n < 0 || n > kQtChunkElements)
      QT::fail(__LINE__, "rle_encoder answered a count of " + std::to_string(n));
    tmp.t_rleBytes->get(tmp.rleBuf.data() + 4);
    tmp.t_rleInts->get(tmp.rleBuf.data() + 4 + n);
    const int64_t bytes = 5 * int64_t(n) + 4;
    std::memcpy(hostTmp->compressed.data() + written, tmp.rleBuf.data(),
                static_cast<size_t>(bytes));
    written += bytes;
  }
  return static_cast<long>(written);
}

Result<Void> QT_Context::copyCompressedMasksToCache(MLCallContext*, void* callData,
                                                    const Ptr<Buffer>& buffer) {
  const auto* hostTmp = static_cast<const QT_TmpHostState*>(callData);
  std::memcpy(buffer->get(), hostTmp->compressed.data(),
              static_cast<size_t>(std::min<uint64_t>(buffer->size(), hostTmp->compressed.size())));
  return {};
}

void QT_Context::decompressMasks(QT_RenderState& state, QT_TmpState& tmp,
                                 std::shared_ptr<QT_TmpHostState> hostTmp, ModelSet& set,
                                 Ptr<Buffer> cached, int outH, int outW) {
  // The entry's key does not carry the output size: one made for another
  // size must not be read past its end, nor copied past ours.
  const uint64_t size = cached ? cached->size() : 0;
  if (size > hostTmp->compressedCapacity)
    QT::fail(__LINE__, "cached masks of " + std::to_string(size) + " bytes exceed the " +
                           std::to_string(hostTmp->compressedCapacity) +
                           " an output of this size can hold");
  std::fill(hostTmp->compressed.begin(), hostTmp->compressed.end(), 0);
  if (size) std::memcpy(hostTmp->compressed.data(), cached->get(), static_cast<size_t>(size));
  const int64_t es = static_cast<int64_t>(QT::elementSize(state.config->dataType));
  const int64_t block = hostTmp->maskSize_host_singleObject();
  std::fill(hostTmp->masksBuf_host.begin(),
            hostTmp->masksBuf_host.begin() +
                std::min<int64_t>(block * hostTmp->config.nObjs, hostTmp->masksBuf_host.size()),
            0);
  const int64_t elements = int64_t(outH) * outW * hostTmp->config.nObjs;
  if (hostTmp->numChunks <= 0) return;
  uint8_t* masks = hostTmp->masksBuf_host.data();
  uint64_t p = 0;
  for (int32_t c = 0; c < hostTmp->numChunks; ++c) {
    if (p + 4 > size) QT::fail(__LINE__, "cached masks end before chunk " + std::to_string(c));
    int32_t n = 0;
    std::memcpy(&n, hostTmp->compressed.data() + p, 4);
    if (n < 0 || n > kQtChunkElements)
      QT::fail(__LINE__, "cached masks chunk " + std::to_string(c) + " counts " +
                             std::to_string(n) + " entries");
    tmp.t_rleCount->set(&n);
    p += 4;
    if (n == 0) continue;
    if (p + 5 * uint64_t(n) > size)
      QT::fail(__LINE__, "cached masks chunk " + std::to_string(c) + " reads past the entry");
    // Both sets read their tensor's whole size; the capacity covers it.
    tmp.t_rleBytes->set(hostTmp->compressed.data() + p);
    tmp.t_rleInts->set(hostTmp->compressed.data() + p + n);
    qtModel(set, "rle_decoder")
        .run({tmp.t_rleCount, tmp.t_rleBytes, tmp.t_rleInts}, {tmp.t_rleChunk});
    p += 5 * uint64_t(n);
    const int64_t start = int64_t(c) * kQtChunkElements;
    if (c == hostTmp->numChunks - 1) {
      tmp.t_rleChunk->get(tmp.chunkBuf.data());
      std::memcpy(masks + start * es, tmp.chunkBuf.data(),
                  static_cast<size_t>((elements - start) * es));
    } else {
      tmp.t_rleChunk->get(masks + start * es);
    }
  }
}

}  // namespace ML
