// The creator identity's check words: two words of the shuffled generator
// seeded from the identity's low half, after draws into which its upper
// half is mixed. The same fixed recipe writes and checks the identity file.
#pragma once

#include <cstdint>

// The maker of the rules the house, secret and tweaks files make without
// naming one: no user's identity (a stamp) is ever this small, and it is
// not the ground rules' 0.
constexpr int64_t kHouseCreator = 1;

void CreatorCheckWords(uint64_t identity, uint32_t words[2]);
