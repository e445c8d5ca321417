// The operating-system version text and the compute device of the back end.
#pragma once

#include <string>

namespace CoreML {

// VRL_ML_OVERRIDE_OSX_VERSION when set (also empty), logged as a warning;
// else the word after the first blank of the system's version text
// ("Version 13.4.1 (Build 22F82)" gives 13.4.1); "10.0" when there is none.
std::string getOsxVersion();
// The same without the warning, for callers that ask often.
std::string getOsxVersionQuietly();

// The word after the first blank up to the next one; the whole text when it
// has no blank.
std::string versionFromVersionText(const std::string& text);

// The compute device the models run on: "ANE", "GPU" or "CPU".
std::string getDeviceInfo();

}  // namespace CoreML
