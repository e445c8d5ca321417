// Enciphers model files for the back end with the key of its settings file:
//   nerova_encrypt SETTINGS.json MODEL...
// writes MODEL.bin beside each MODEL.
#include <cstdio>
#include <exception>

#include "ml/nerova_engine/cryptoutil.h"
#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/engineconfig.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SETTINGS.json MODEL...\n", argv[0]);
    return 2;
  }
  ML::Engine::setEngineConfigFile(argv[1]);
  try {
    for (int i = 2; i < argc; ++i)
      ML::CryptoUtil::writeEncryptedBinaryFile(argv[i], ML::Util::readBinaryFile(argv[i]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
