// Word engagement's check of the chat window's input line, run by its
// timer 129 four times a second: in word mode a line left ending with the
// activation word for longer than the delay is sent without the word, and
// one ending with the cancellation word is emptied.
#pragma once

#include "core/base/win32.h"

void MACActivate(HWND chat);
