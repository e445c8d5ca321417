// The two Foundation objects the back end's Core ML code meets: a text
// (NSString, UTF-8 bytes that may hold a zero byte) and an error with its
// localized description.
#pragma once

#include <memory>
#include <string>

namespace CoreML {

class NSString {
 public:
  // Null for a null text, as the platform's constructor answers.
  static std::shared_ptr<NSString> stringWithUTF8String(const char* text);
  explicit NSString(std::string utf8) : bytes(std::move(utf8)) {}
  // The bytes with a terminating zero; valid while the text lives.
  const char* UTF8String() const { return bytes.c_str(); }

 private:
  std::string bytes;
};

struct NSError {
  std::shared_ptr<NSString> localizedDescription;
};

}  // namespace CoreML
