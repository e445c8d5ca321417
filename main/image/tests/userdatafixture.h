// Many small user-data items under distinct four-character keys, for the
// tests and the benchmark of reading a movie's user data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avludta.h"

namespace userdatafixture {

// n items of a one-letter value under the first n keys (in base-62 count)
// that the user data takes.
inline std::vector<AvlMetadataItem> ManyItems(size_t n) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<AvlMetadataItem> items;
  for (uint32_t i = 0; items.size() < n; ++i) {
    std::string key(4, 'a');
    for (uint32_t k = 0, v = i; k < 4; ++k, v /= 62) key[3 - k] = kDigits[v % 62];
    AvlMetadataItem item{key, "v", AvlKeySpace::kQuickTimeUserData};
    uint32_t code;
    if (AvlUserDataCode(item, &code)) items.push_back(item);
  }
  return items;
}

}  // namespace userdatafixture
