/*
 * Runs three encoders over tables of inputs and compares their exact output. Base64Encode fills a
 * buffer the caller has sized with Base64EncodedSize and returns the length without the
 * terminator, while FormEncode and URLEncode append to a Str. Those two turn a space into "+" and
 * bytes outside their kept set into upper-case "%XX", and add nothing for a null text.
 */
#include "core/encode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

struct Base64Case {
  // A std::string carries its own length, so an input can hold NUL bytes; a plain C string would
  // end at the first one.
  std::string bytes;
  const char* encoded;
};

TEST(Base64Encode, EncodesWithPadding) {
  const Base64Case cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"abc", "YWJj"},
      // RFC 4648's own examples.
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"user:pass", "dXNlcjpwYXNz"},
      // Bytes that need the last two letters of the alphabet and NULs.
      {std::string("\xff\xfe", 2), "//4="},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const Base64Case& c : cases) {
    int n = static_cast<int>(c.bytes.size());
    // The '#' filler exposes a missing terminator, since the text would run on into it. For "abc"
    // the room is 5: four letters and the NUL.
    std::string out(Base64EncodedSize(n), '#');
    int written = Base64Encode(c.bytes.data(), n, out.data());
    EXPECT_STREQ(out.c_str(), c.encoded) << c.encoded;
    EXPECT_EQ(written, static_cast<int>(std::string(c.encoded).size())) << c.encoded;
    // The terminator is the last byte of the documented room.
    EXPECT_EQ(written + 1, Base64EncodedSize(n)) << c.encoded;
  }
}

TEST(Base64EncodeDeathTest, NegativeCountAsserts) {
  char out[8];
  // The call runs in a child process that must die by SIGILL; the empty pattern accepts any error
  // output.
  EXPECT_EXIT(Base64Encode("abc", -1, out), testing::KilledBySignal(SIGILL), "");
}

TEST(FormEncode, EncodesBytes) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b&c", "a+b%26c"},
      {"", ""},
      {"AZaz09-._", "AZaz09-._"},
      {"~*+/=?%", "%7E%2A%2B%2F%3D%3F%25"},
      {"\xc3\xa9", "%C3%A9"},  // UTF-8 e-acute, byte by byte
      {"\r\n\t", "%0D%0A%09"},
  };
  for (const auto& c : cases) {
    Str out;
    FormEncode(c.text, out);
    EXPECT_STREQ(out.Text(), c.encoded) << c.text;
  }
}

TEST(FormEncode, AppendsToExistingText) {
  // Starting with text shows that the encoder adds to its target instead of replacing it.
  Str out("q=");
  FormEncode("x y", out);
  FormEncode(nullptr, out);
  EXPECT_STREQ(out.Text(), "q=x+y");
}

// The assistant's encoding keeps less than the form's: "-" and "." are
// encoded as well.
TEST(URLEncode, KeepsOnlyLettersDigitsAndUnderscore) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b", "a+b"},
      {"AZaz09_", "AZaz09_"},
      {"-", "%2D"},
      {".", "%2E"},
      {"\xe9", "%E9"},
      {"log-1.txt", "log%2D1%2Etxt"},
  };
  for (const auto& c : cases) {
    Str out("k=");
    URLEncode(c.text, out);
    EXPECT_EQ(std::string(out.Text()), std::string("k=") + c.encoded) << c.text;
  }
  Str out;
  URLEncode(nullptr, out);
  EXPECT_STREQ(out.Text(), "");
}

}  // namespace
