// Usage-statistics records from the code below the recorder (image
// readers, scene files, shot settings): the recorder sits on the user
// interface's floor, so start-up installs it. Until then, and in tests that
// install none, a record goes nowhere. Any thread may record.
#pragma once

#include "core/analyticsfields.h"

// name: the record's name ("Event" for an event); type: the event's type,
// null for other records.
using UsageRecorder = void (*)(const char* name, const AnalyticsFields& fields, const char* type);
void InstallUsageRecorder(UsageRecorder recorder);

// One record with its fields in order.
void RecordUsage(const char* name, const AnalyticsFields& fields);
// An "Event" record of `type` with the one field key: value.
void RecordUsageEvent(const char* type, const char* key, const char* value);
