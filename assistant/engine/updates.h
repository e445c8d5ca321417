// The cloud features' network tasks: asking the maker's server for newer
// ground rules (installed at the next start) or a later build, and
// uploading the session log's files. They run on a thread of their own,
// started only while the session log is enabled, and touch only the log
// folder and the user folder's ground-rules files.
#pragma once

#include "core/base/str.h"

class Connexus;

// A downloaded file replaces the user's ground rules only when it reads as
// a rule world of this build or older.
void CheckForNewGroundRules(const char* servicePath, Connexus* client);
// Thread entry: owns and frees the client.
void UploadLogsThread(Connexus* client);
