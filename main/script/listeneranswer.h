// The assistant's proof that it is the genuine assistant: the listener
// sends a nonce, and the answer derived from it comes back. Both programs
// compile this derivation: the listener to check, the assistant to reply.
#pragma once

#include <cstdint>
#include <string>

// A signed decimal 64-bit number: an optional "-", then digits up to the
// first other character (no overflow check).
int64_t ListenerReadDecimal(const std::string& text);

// The 16 hexadecimal digits expected for a nonce text (read as above).
std::string ListenerHandshakeAnswer(const std::string& nonceText);
