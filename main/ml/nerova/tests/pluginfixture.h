// Folders for the plug-in's tests: fake back ends copied under back-end
// names, a models folder with target configuration files, and what a loaded
// fake back end counted.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ml/mlbackend.h"
#include "testing/testutil.h"

namespace ML::Testing {

struct PluginFolders {
  // libs: (library file, back-end name) pairs copied into the back-end
  // folder.
  explicit PluginFolders(std::initializer_list<std::pair<std::string, std::string>> libs = {}) {
    root = MakeTempDir("mlplugin");
    backends = root + "/sdk";
    models = backends + "/models";
    cache = root + "/cache";
    for (const std::string& dir : {backends, models, cache})
      std::filesystem::create_directories(dir);
    for (const auto& [file, name] : libs) addBackend(file, name);
  }
  void addBackend(const std::string& file, const std::string& name) const {
    std::filesystem::copy_file(file, backendLibrary(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string backendLibrary(const std::string& name) const {
    return Util::backendLibraryPath(name, backends);
  }
  void writeConfig(const std::string& file, const std::string& text) const {
    std::ofstream(models + "/" + file) << text;
  }

  std::string root, backends, models, cache;
};

// One model record of type and id.
inline std::string modelRecord(const std::string& type, const std::string& id) {
  return R"({"modelType": ")" + type + R"(", "modelId": ")" + id +
         R"(", "modelDisplayName": "Model )" + id + R"(", "modelDescription": "About )" + id +
         R"("})";
}
inline std::string configOf(const std::vector<std::string>& records) {
  std::string list;
  for (const std::string& r : records) list += (list.empty() ? "" : ", ") + r;
  return R"({"availableModels": [)" + list + "]}";
}

// A counter exported by a fake back end that is loaded now; -1 when the
// library is not loaded.
inline int loadedCounter(const std::string& library, const char* symbol) {
  void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return -1;
  auto f = reinterpret_cast<int (*)()>(dlsym(h, symbol));
  const int n = f ? f() : -1;
  dlclose(h);
  return n;
}
inline bool isLoaded(const std::string& library) {
  void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

}  // namespace ML::Testing
