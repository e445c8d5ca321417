// The assistant's proof that it is the genuine assistant: the listener
// sends a nonce, and the answer derived from it comes back. The same
// derivation serves the listener's check and the assistant's side.
#pragma once

#include <cstdint>
#include <string>

struct ListenerClient;

// The 16 hexadecimal digits expected for a nonce text (read as a signed
// decimal 64-bit number, digits up to the first other character).
std::string ListenerHandshakeAnswer(const std::string& nonceText);

// PLUQUERY and PLURESPONSE, on the connection thread.
void ListenerPluQuery(ListenerClient* c);
void ListenerPluResponse(ListenerClient* c);
