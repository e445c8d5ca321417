// The staged libraries load with everything they need and show only their
// exports: a symbol of ours that leaked would bind across libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Library {
  explicit Library(const std::string& file) : handle(dlopen((std::string(ML_SDK) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) dlclose(handle);
  }
  void* handle;
};

TEST(StagedLibraries, LoadAndExportOnlyTheirEntries) {
  for (const char* file : {"libNerova.so", "libNerovaEngine_coreml.so"}) {
    Library lib(file);
    ASSERT_NE(lib.handle, nullptr) << file << ": " << dlerror();
    EXPECT_EQ(dlsym(lib.handle, "_ZN2ML4Util8readFileERKNSt10filesystem7__cxx114pathESt13_Ios_Openmode"), nullptr)
        << file;
    EXPECT_EQ(dlsym(lib.handle, "_Z5g_logRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEN2ML6Logger5LevelE"),
              nullptr)
        << file;
  }
  Library engine("libNerovaEngine_coreml.so");
  EXPECT_NE(dlsym(engine.handle, "g_hostLogger"), nullptr);
}

}  // namespace
