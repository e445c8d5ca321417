// How much of the calling thread's stack is left, so that a script's
// recursion can stop with an error before it runs off the end.
#pragma once

#include <cstddef>

// Bytes between the caller's frame and the end of its thread's stack; a
// very large number when the thread's stack cannot be found.
size_t StackRoomLeft();
