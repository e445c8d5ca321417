// The creator identity's check words: two words of the shuffled generator
// seeded from the identity's low half, after draws into which its upper
// half is mixed. The same fixed recipe writes and checks the identity file.
#pragma once

#include <cstdint>

void CreatorCheckWords(uint64_t identity, uint32_t words[2]);
