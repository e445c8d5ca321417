// The listener's side of the assistant's handshake (the derivation itself
// is in listeneranswer.h, which the assistant compiles too).
#pragma once

#include "script/listeneranswer.h"

struct ListenerClient;

// PLUQUERY and PLURESPONSE, on the connection thread.
void ListenerPluQuery(ListenerClient* c);
void ListenerPluResponse(ListenerClient* c);
