// The program's own frames through the shared converters: an 8-bit colour
// buffer, which the host wraps from its last stored row with negative row
// bytes, converts as its picture read top-down.
#include <gtest/gtest.h>

#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/mlimages.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/denoisefixture.h"

namespace {

TEST(ModelCommonFrames, AWrappedEightBitBufferConvertsAsItsPictureTopDown) {
  const int w = 37, h = 23;
  ImgBuffer* buffer = NewGeneric24(w, h, nullptr, 1);
  buffer->AddRef();
  std::vector<uint8_t> row(3 * w);
  const auto sample = [](int x, int y, int c) { return uint8_t((x * 7 + y * 31 + c * 90) % 256); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = sample(x, y, c);  // B, G, R
    buffer->PutRow8(0, y, w, row.data());
  }
  {
    auto context = ML::Testing::realModelContext();
    ML::ModelCommon common(context);
    ML::Ptr<ML::Image> frame(ML::make<MLImageImpWrapped>(buffer, true));
    ASSERT_LT(frame->getRowBytes(), 0);
    ML::Ptr<ML::Image> planes(ML::make<ML::ImageImp>(ML::Image::Rect{0, 0, w, h}, ML::Image::RGB,
                                                     ML::Image::CHW, ML::DataType::F32));
    auto tensor = context->createTensor({1, 3, h, w}, ML::DataType::F32);
    common.imageToTensor(frame, planes, tensor);
    std::vector<float> got(size_t(3) * w * h);
    tensor->get(got.data());
    int bad = 0;
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (got[(size_t(c) * h + y) * w + x] != sample(x, y, 2 - c) / 255.0f && bad++ < 5)
            ADD_FAILURE() << "channel " << c << " at " << x << "," << y;
  }
  buffer->Release();
}

}  // namespace
