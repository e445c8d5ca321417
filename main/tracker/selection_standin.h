// Stand-in for the tracker's selection serial until the tracker lands: every
// change of the selection bumps SelectionSerial; accepting a scene step
// reports it when it moved since SelectionSerialReported.
#pragma once

#include <cstdint>

extern uint64_t SelectionSerial;
extern uint64_t SelectionSerialReported;
