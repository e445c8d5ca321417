// The staged libraries load with everything they need and show only their
// exports: a symbol of ours that leaked would bind across libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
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

// The back end's dynamic symbol table defines its three entries and the six
// kernel texts, and nothing else of its own.
TEST(StagedLibraries, TheBackEndDefinesOnlyItsExports) {
  const std::string command = "nm -D --defined-only " + std::string(ML_SDK) + "/libNerovaEngine_coreml.so";
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, nm)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    names.insert(l.substr(l.rfind(' ') + 1));
  }
  EXPECT_EQ(pclose(nm), 0);
  EXPECT_EQ(names,
            (std::set<std::string>{"g_hostLogger", "mlMain", "mlShutdown", "grid_sample_metal_src",
                                   "deform_conv2d_metal_src", "warp_flow_metal_src",
                                   "second_order_deform_alignment_make_offset_and_mask_metal_src",
                                   "upsample_for_upres_metal_src", "pow_metal_src"}));
}

}  // namespace
