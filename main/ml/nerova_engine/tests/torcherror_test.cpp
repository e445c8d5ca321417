// What a failed run says: the network's own words apart from libtorch's
// trace, for the interpreter's failures and for plain operator errors.
#include "ml/nerova_engine/torcherror.h"

#include <gtest/gtest.h>

namespace {

// Followed by kTraceback, this starts each interpreter error below. When no message comes after
// the trace, this sentence without its line break is what remains as the words.
const char kPreamble[] = "The following operation failed in the TorchScript interpreter.\n";
// Holds two traces, so the message is only found after the second one, not after the first HERE.
const char kTraceback[] =
    "Traceback of TorchScript, serialized code (most recent call last):\n"
    "  File \"code/__torch__.py\", line 12, in forward\n"
    "    _0 = torch.add(torch.to(readout, 6), torch.zeros([2]))\n"
    "         ~~~~~~~~~ <--- HERE\n"
    "\n"
    "Traceback of TorchScript, original code (most recent call last):\n"
    "        return readout.float() + torch.zeros(2)\n"
    "               ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ <--- HERE\n";

TEST(RunErrorText, TheNetworksWordsApartFromTheTrace) {
  const std::string interpreter = std::string(kPreamble) + kTraceback;
  // An exception name before the first colon is dropped, with or without a module in front. Only
  // that one goes: "RuntimeError: index: 3 is out of bounds" keeps "index:". "3D:" stays, as a
  // name cannot start with a digit. The texts of 100000 characters must come back whole; a matcher
  // that recurses for each character could run out of stack on them.
  const struct {
    std::string what, words;
    bool trace;
  } cases[] = {
      {interpreter + "RuntimeError: The size of tensor a (64) must match\n", "The size of tensor a (64) must match",
       true},
      {interpreter + "builtins.ValueError: no memory of this object\n", "no memory of this object", true},
      {interpreter + "RuntimeError: index: 3 is out of bounds\n", "index: 3 is out of bounds", true},
      {interpreter, "The following operation failed in the TorchScript interpreter.", true},
      {interpreter + "builtins.RuntimeError: \n", "the network gave no message", true},
      {interpreter + "RuntimeError:  \t\n", "the network gave no message", true},
      {interpreter + "RuntimeError: " + std::string(100000, 'x') + "\n", std::string(100000, 'x'), true},
      {interpreter + std::string(100000, 'x') + "\n", std::string(100000, 'x'), true},
      {interpreter + "3D: kept whole\n", "3D: kept whole", true},
      {"", "the network gave no message", false},
      {"expected a tensor of 4 dimensions", "expected a tensor of 4 dimensions", false},
      {"expected a tensor of 4 dimensions\nException raised from check at shape.cpp:9\nframe #0: f()\n",
       "expected a tensor of 4 dimensions", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ML::Engine::RunErrorText split = ML::Engine::splitRunError(c.what);
    EXPECT_EQ(split.words, c.words);
    // The trace is all or nothing: either the complete text, message included, or empty when the
    // error was words alone.
    EXPECT_EQ(split.trace, c.trace ? c.what : "");
  }
}

}  // namespace
