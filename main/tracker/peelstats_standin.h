// Stand-in for the usage-statistics writer until it is built: the last
// "AutoTrack" record of the peel, kept in memory.
#pragma once

#include "image/advlink.h"

const AnalyticsFields& LastAutoTrackRecord();
void KeepAutoTrackRecord(const char* record, const AnalyticsFields& fields);
