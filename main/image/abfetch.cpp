/*
 * Gives fetchers empty metadata by default and frees a response's timecode text.
 */
#include "image/abfetch.h"

#include <cstdlib>

ABfetch::~ABfetch() = default;
int ABfetch::MetaCount() { return 0; }
const char* ABfetch::MetaKey(int) { return nullptr; }
const char* ABfetch::MetaValue(int) { return nullptr; }

ABResp::~ABResp() { std::free(timecode); }
