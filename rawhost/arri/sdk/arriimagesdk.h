// The ARRI Image SDK as the ARRI helper calls it: our own statement of the
// few entry points bound so far (the SDK itself is ARRI's and not part of
// this program). A call reports its result as true or false with a message.
#pragma once

#include <cstdint>

extern "C" {

// Initialises the library (no UUID list, no log listener); 1 on success,
// else 0 with the error text in message (at most messageSize bytes, NUL
// included).
typedef int32_t (*arrisdk_initialize_fn)(char* message, int32_t messageSize);
typedef void (*arrisdk_uninitialize_fn)();

}  // extern "C"
