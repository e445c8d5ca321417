/*
 * Allocates the two working sets of mask propagation, one sized by the exec configuration and one
 * by the output. Nearly everything is made up front in the constructors, so a pass only fills what
 * is there; the three full-frame tensors behind the getters wait for their first request. Both
 * sets share the chunk constants, which tie the chunk tensors, the encoding buffer and the
 * capacity for a whole frame together.
 */
#include "ml/nerova/models/qttmpstate.h"

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"

namespace ML {

namespace {

// Buffers are value-initialised by std::vector; the networks overwrite
// them before they are read.
std::vector<uint8_t> bytes(int64_t n) { return std::vector<uint8_t>(static_cast<size_t>(n)); }

}  // namespace

QT_TmpState::QT_TmpState(std::shared_ptr<ModelContext> context, const QT_RenderConfig& c)
    : modelContext(std::move(context)) {
  const DataType d = static_cast<DataType>(c.dataType);
  // The divisions round down. An exec size of 480 x 864 gives maps of 120 x 216, 60 x 108 and 30 x
  // 54. The output size is passed as 0, 0 because this state belongs to the exec configuration
  // alone.
  const int64_t h = c.execH, w = c.execW, h4 = h / 4, w4 = w / 4, h8 = h / 8, w8 = w / 8,
                h16 = h / 16, w16 = w / 16, o = c.nObjs, t = c.tMax,
                th16w16 = c.getDimSize("th16w16", 0, 0);
  auto make = [this, d](std::vector<int64_t> shape) {
    return modelContext->createTensor(shape, d);
  };
  t_inRgb = make({1, 3, h, w});
  t_posEnc = make({1, h16, w16, 256});
  t_feat8 = make({1, 512, h8, w8});
  t_feat4 = make({1, 256, h4, w4});
  t_feat16 = make({1, 256, h16, w16});
  t_key = make({1, h16, w16, 64});
  t_keyWeight = make({1, h16, w16, 1});
  t_keyAux = make({1, h16, w16, 64});
  t_memKeys = make({1, th16w16, 64});
  t_memKeyWeights = make({1, th16w16, 1});
  t_memValues = make({1, th16w16, 256});
  t_maskVals = make({1, t, 1});
  t_objectSummary = make({1, 1, 16, 257});
  t_objectSummary2 = make({1, 1, 16, 257});
  t_masks = make({1, o, h, w});
  t_masksOthers = make({1, o, h, w});
  t_objMask = make({1, 1, h, w});
  t_objMaskOthers = make({1, 1, h, w});
  t_fZeros1 = make({1, 1, h16, w16});
  t_fZeros2 = make({1, 1, h16, w16});
  t_readoutAux = make({th16w16});
  t_readout = make({1, 256, h16, w16});
  t_fOut = make({1, 256, h16, w16});
  t_otOut = make({1, 256, h16, w16});
  t_value = make({1, h16, w16, 256});
  t_hiddenIn = make({1, 256, h16, w16});
  t_hiddenOut = make({1, 256, h16, w16});
  t_objectSummaryOut = make({1, 1, 16, 257});
  t_objLogits4 = make({1, 1, h4, w4});
  t_logits4 = make({1, o, h4, w4});
  t_logits = make({1, o, h, w});
  const int64_t es = static_cast<int64_t>(QT::elementSize(c.dataType));
  // One block per object, laid end to end, in the element type of the tensors; es turns element
  // counts into bytes.
  masksBuf = bytes(h * w * o * es);
  masksOthersBuf = bytes(h * w * o * es);
  logits4Buf = bytes(h4 * o * w4 * es);
  logitsBuf = bytes(h * w * o * es);
  const std::vector<uint8_t> zeros = bytes(h16 * w16 * es);
  // These two tensors are given their zeros here, once, so a network that binds them must only
  // read them.
  t_fZeros1->set(zeros.data());
  t_fZeros2->set(zeros.data());
  // The chunk tensors mirror kQtChunkBytes: one int32 count, then a byte and an int32 per element,
  // 4 + 2,100,000 * 5 = 10,500,004 bytes. Changing the type or length of one means changing the
  // constant too.
  t_rleChunk = make({kQtChunkElements});
  t_rleCount = modelContext->createTensor({1}, DataType::I32);
  t_rleBytes = modelContext->createTensor({kQtChunkElements}, DataType::I8);
  t_rleInts = modelContext->createTensor({kQtChunkElements}, DataType::I32);
  rleBuf = bytes(kQtChunkBytes);
  chunkBuf = bytes(int64_t(kQtChunkElements) * es);
}

QT_TmpHostState::QT_TmpHostState(std::shared_ptr<ModelContext> context, const QT_RenderConfig& c,
                                 int h, int w)
    : outH(h), outW(w), modelContext(std::move(context)), config(c) {
  const int64_t elements = int64_t(h) * w * c.nObjs;
  // Tested before anything is allocated. The limit leaves room for the rounding term, so elements
  // + kQtChunkElements - 1 still fits an int32.
  if (h < 0 || w < 0 || c.nObjs < 0 || elements > int64_t(INT32_MAX) - (kQtChunkElements - 1))
    QT::fail(__LINE__, "output of " + std::to_string(w) + "x" + std::to_string(h) + " with " +
                           std::to_string(c.nObjs) + " objects too large for mask propagation");
  const DataType d = static_cast<DataType>(c.dataType);
  // Sized for a single object, while the host buffers below hold all of them.
  t_objMask_host = modelContext->createTensor({1, 1, h, w}, d);
  t_objLogits_host = modelContext->createTensor({1, 1, h, w}, d);
  const int64_t es = static_cast<int64_t>(QT::elementSize(c.dataType));
  logitsBuf_host = bytes(elements * es);
  masksBuf_host = bytes(elements * es);
  // Rounds up so a partly filled last chunk counts. Two objects at 1920 x 1080 are 4,147,200
  // elements, hence 2 chunks and a capacity of 21,000,008 bytes; no objects give 0 chunks. The
  // capacity is the worst case, so a frame's encoding fits without growing the buffer.
  numChunks = static_cast<int32_t>((elements + kQtChunkElements - 1) / kQtChunkElements);
  compressedCapacity = static_cast<uint64_t>(numChunks) * kQtChunkBytes;
  compressed = bytes(static_cast<int64_t>(compressedCapacity));
}

QT_Tensor QT_TmpHostState::get_t_inRgb_host() {
  if (!t_inRgb_host)
    t_inRgb_host = modelContext->createTensor({1, 3, outH, outW}, DataType(config.dataType));
  return t_inRgb_host;
}

QT_Tensor QT_TmpHostState::get_t_outRgb_host() {
  if (!t_outRgb_host)
    t_outRgb_host = modelContext->createTensor({1, 3, outH, outW}, DataType(config.dataType));
  return t_outRgb_host;
}

QT_Tensor QT_TmpHostState::get_t_masks_host() {
  if (!t_masks_host)
    t_masks_host =
        modelContext->createTensor({1, config.nObjs, outH, outW}, DataType(config.dataType));
  return t_masks_host;
}

// Also the byte distance from one object's block to the next in logitsBuf_host and masksBuf_host;
// times nObjs it is the size of either.
long QT_TmpHostState::maskSize_host_singleObject() const {
  return long(outH) * static_cast<long>(QT::elementSize(config.dataType)) * outW;
}

}  // namespace ML
