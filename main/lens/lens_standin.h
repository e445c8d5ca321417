// Stand-ins for lens distortion and calibration until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void RegisterGroupr();
class CaliMapCache {
public:
  CaliMapCache();
  void Scan();
};
extern CaliMapCache* TheCaliMapCache;
