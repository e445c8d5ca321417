// The Blackmagic RAW helper's conversion of the library's metadata: keys
// and strings of any bytes, every variant type, arrays of any element type
// and bounds (their data as long as the bounds say, as the library gives
// it), then the lens and shutter keys derived from what came out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "image/imgmeta.h"
#include "rawhost/braw/bmdmeta.h"
#include "rawhost/braw/tests/fakemeta.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p(data), left(size) {}
  bool More() const { return left > 0; }
  uint8_t Byte() { return left ? (--left, *p++) : 0; }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::string Text() {
    std::string s;
    for (size_t n = Byte(); n && left; --n) s += static_cast<char>(Byte());
    return s;
  }

 private:
  const uint8_t* p;
  size_t left;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::deque<std::string> texts;
  std::deque<BmdSafeArray> arrays;
  std::vector<fakebraw::Entry> entries;
  while (in.More() && entries.size() < 64) {
    fakebraw::Entry e;
    e.key = in.Text();
    fakebraw::VariantInit(&e.value);
    e.value.vt = static_cast<BmdVariantType>(in.Byte() % 10);
    if (e.value.vt == kBmdVariantString) {
      texts.push_back(in.Text());
      e.value.stringValue = texts.back().c_str();
    } else if (e.value.vt == kBmdVariantSafeArray) {
      BmdSafeArray a{static_cast<BmdVariantType>(in.Byte() % 10), in.Word(), in.Word(),
                     std::vector<unsigned char>(32 * 4)};
      for (unsigned char& b : a.bytes) b = in.Byte();
      a.accessResult = in.Byte() == 1 ? kBmdFail : kBmdOk;
      arrays.push_back(std::move(a));
      e.value.arrayValue = &arrays.back();
    } else {
      e.value.int32Value = in.Word();
    }
    entries.push_back(std::move(e));
  }
  fakebraw::MetadataIterator it(std::move(entries));
  ImgMetadata pairs;
  AdvBmdMetadataToList(&it, fakebraw::VariantFns(), &pairs);
  AdvBmdDeriveKeys(&pairs);
  return 0;
}
