// The RED helper's configuration text is outside input: any bytes are
// scanned into the decoder's settings, which must stay within their
// bounds; then a decoder without its library configures from them and
// answers with its message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/str.h"
#include "rawhost/red/redconfig.h"
#include "rawhost/red/redimp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // up to a NUL it holds
  RedConfig config;
  ScanRedConfig(text.c_str(), &config);
  if (config.workers < 1 || config.workers > RedConfig::kMaxWorkers) std::abort();
  if (config.cacheFolder.size() > 1020 || config.cacheFolder.find('"') != std::string::npos)
    std::abort();
  AdvRedImp imp(nullptr, "/nonexistent/Contents/MacOS/");
  Str line(text.c_str());
  if (imp.Configure(line) || line.IsEmpty()) std::abort();
  return 0;
}
