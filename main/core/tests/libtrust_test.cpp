#include "core/base/libtrust.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/testutil.h"

namespace {

namespace fs = std::filesystem;

// A folder "lib" with lib/a.so, and "other" with other/b.so, both owned by
// this user and writable by it alone; each case spoils one thing.
struct Folders {
  Folders() {
    root = MakeTempDir("libtrust");
    for (const char* dir : {"lib", "other"}) {
      fs::create_directory(root + "/" + dir);
      chmod((root + "/" + dir).c_str(), 0755);
    }
    for (const char* file : {"lib/a.so", "other/b.so"}) {
      std::ofstream(root + "/" + file) << "code";
      chmod((root + "/" + file).c_str(), 0755);
    }
  }
  std::string root;
};

TEST(LibraryTrust, TheResolvedFileAndItsFolder) {
  const bool root = geteuid() == 0;  // only root can give a file to another user
  const struct {
    const char* name;
    std::function<void(const std::string&)> spoil;
    const char* path;  // below the root, checked in lib/
    const char* why;   // part of the reason; "" trusted
  } cases[] = {
      {"as made", [](const std::string&) {}, "lib/a.so", ""},
      {"group may write", [](const std::string& r) { chmod((r + "/lib/a.so").c_str(), 0775); }, "lib/a.so",
       "a.so is writable by group or others"},
      {"others may write the folder", [](const std::string& r) { chmod((r + "/lib").c_str(), 0757); },
       "lib/a.so", "its folder " },
      {"a sticky open folder", [](const std::string& r) { chmod((r + "/lib").c_str(), 01777); }, "lib/a.so",
       "writable by group or others"},
      {"others may write a folder above", [](const std::string& r) { chmod(r.c_str(), 0777); },
       "lib/a.so", " above it is writable by group or others"},
      {"a sticky open folder above", [](const std::string& r) { chmod(r.c_str(), 01777); },
       "lib/a.so", ""},
      {"a link to a library elsewhere",
       [](const std::string& r) { fs::create_symlink(r + "/other/b.so", r + "/lib/l.so"); }, "lib/l.so",
       ", outside "},
      {"a link within the folder", [](const std::string& r) { fs::create_symlink("a.so", r + "/lib/l.so"); },
       "lib/l.so", ""},
      {"a link to an open file",
       [](const std::string& r) {
         fs::create_symlink("a.so", r + "/lib/l.so");
         chmod((r + "/lib/a.so").c_str(), 0757);
       },
       "lib/l.so", "writable by group or others"},
      {"a link leading nowhere", [](const std::string& r) { fs::create_symlink("gone.so", r + "/lib/l.so"); },
       "lib/l.so", "cannot be resolved"},
      {"a folder", [](const std::string&) {}, "lib", "is not a regular file"},
      {"another user's file",
       [root](const std::string& r) {
         if (root) ASSERT_EQ(chown((r + "/lib/a.so").c_str(), 4321, 4321), 0);
       },
       "lib/a.so", "a.so is owned by another user"},
      {"another user's folder above",
       [root](const std::string& r) {
         if (root) { ASSERT_EQ(chown(r.c_str(), 4321, 4321), 0); }
       },
       "lib/a.so", " above it is owned by another user"},
      {"another user's sticky folder above",
       [root](const std::string& r) {
         if (root) { ASSERT_EQ(chown(r.c_str(), 4321, 4321), 0); }
         chmod(r.c_str(), 01777);
       },
       "lib/a.so", " above it is owned by another user"},
      {"another user's folder",
       [root](const std::string& r) {
         if (root) ASSERT_EQ(chown((r + "/lib").c_str(), 4321, 4321), 0);
       },
       "lib/a.so", "its folder "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ownerCase = std::string(c.name).find("user's") != std::string::npos;
    if (ownerCase && !root) continue;  // the unprivileged run cannot make these
    Folders f;
    c.spoil(f.root);
    const std::string path = f.root + "/" + c.path;
    const std::string why = ML::Util::libraryDistrust(path, f.root + "/lib");
    if (*c.why == 0) {
      EXPECT_EQ(why, "");
      EXPECT_NO_THROW(ML::Util::requireTrustedLibrary(path, f.root + "/lib"));
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      try {
        ML::Util::requireTrustedLibrary(path, f.root + "/lib");
        ADD_FAILURE() << "trusted";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "untrusted library " + path + ": " + why);
      }
    }
  }
}

// Without a folder to stay in, a link may lead anywhere trusted.
TEST(LibraryTrust, AConfiguredPathMayLeadElsewhere) {
  Folders f;
  fs::create_symlink(f.root + "/other/b.so", f.root + "/lib/l.so");
  EXPECT_EQ(ML::Util::libraryDistrust(f.root + "/lib/l.so"), "");
  chmod((f.root + "/other").c_str(), 0777);
  EXPECT_NE(ML::Util::libraryDistrust(f.root + "/lib/l.so").find("its folder " + f.root + "/other"),
            std::string::npos);
}

// Two builds of one probe library, each answering its own number.
std::string CopiedProbe(const char* built, const std::string& to) {
  fs::copy_file(built, to, fs::copy_options::overwrite_existing);
  chmod(to.c_str(), 0755);
  return to;
}

int ProbeAnswer(void* handle) {
  auto probe = reinterpret_cast<int (*)()>(dlsym(handle, "LibTrustProbe"));
  return probe ? probe() : -1;
}

// What was checked is what loads: a file put in the library's place after
// the check is not the one loaded, and the loader's name for it leads back
// to the file checked.
TEST(LibraryTrust, TheCheckedFileIsTheOneLoaded) {
  Folders f;
  const std::string path = CopiedProbe(LIBTRUST_PROBE_A, f.root + "/lib/probe.so");
  ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(load.handle) << load.distrust << load.error;
  EXPECT_EQ(ProbeAnswer(load.handle), 1);
  Dl_info info{};
  ASSERT_TRUE(dladdr(dlsym(load.handle, "LibTrustProbe"), &info));
  EXPECT_EQ(ML::Util::loadedLibraryFile(info.dli_fname), fs::canonical(path).string());
  EXPECT_EQ(ML::Util::loadedLibraryFile("/usr/lib/x.so"), "/usr/lib/x.so");
  dlclose(load.handle);

  static std::string swapIn;
  swapIn = CopiedProbe(LIBTRUST_PROBE_B, f.root + "/lib/other.so");
  const std::string swapped = CopiedProbe(LIBTRUST_PROBE_A, f.root + "/lib/swapped.so");
  ML::Util::SetLibraryLoadPause([](const std::string& checked) { fs::rename(swapIn, checked); });
  load = ML::Util::openTrustedLibrary(swapped, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  ML::Util::SetLibraryLoadPause(nullptr);
  ASSERT_TRUE(load.handle) << load.distrust << load.error;
  EXPECT_EQ(ProbeAnswer(load.handle), 1) << "the file swapped in after the check was loaded";
  dlclose(load.handle);

  // The swapped-in file is refused on its own when it is not to be trusted.
  chmod(swapped.c_str(), 0777);
  load = ML::Util::openTrustedLibrary(swapped, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  EXPECT_FALSE(load.handle);
  EXPECT_NE(load.distrust.find("writable by group or others"), std::string::npos) << load.distrust;
}

}  // namespace

// A library whose run path finds its sibling by $ORIGIN loads with it from
// the checked folder; the sibling is checked as the library is, and one
// that is not to be trusted refuses both.
TEST(LibraryTrust, ALibraryFindsItsSiblingThroughItsOrigin) {
  Folders f;
  const std::string path = CopiedProbe(LIBTRUST_NEEDER, f.root + "/lib/needer.so");
  CopiedProbe(LIBTRUST_SIBLING, f.root + "/lib/" LIBTRUST_SIBLING_NAME);
  ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(load.handle) << load.distrust << load.error;
  EXPECT_EQ(ProbeAnswer(load.handle), 8);
  dlclose(load.handle);

  Folders g;
  const std::string other = CopiedProbe(LIBTRUST_NEEDER, g.root + "/lib/needer.so");
  const std::string open = CopiedProbe(LIBTRUST_SIBLING, g.root + "/lib/" LIBTRUST_SIBLING_NAME);
  chmod(open.c_str(), 0775);
  load = ML::Util::openTrustedLibrary(other, g.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  EXPECT_FALSE(load.handle);
  EXPECT_EQ(load.distrust.rfind("it needs " + open + ": ", 0), 0u) << load.distrust;
  EXPECT_NE(load.distrust.find("writable by group or others"), std::string::npos) << load.distrust;
}

// A made-up library: one loaded segment over the whole file and a dynamic
// section asking for "libx.so" through the run path "$ORIGIN"; beside it a
// libx.so the loader refuses, and so the first to fail. Each case spoils
// one field: the library then needs nothing and is itself the loader's
// failure; nothing past the file is read.
TEST(LibraryTrust, AHostileDynamicSectionNeedsNothing) {
  struct Image {
    Elf64_Ehdr eh{};
    Elf64_Phdr ph[2]{};
    Elf64_Dyn dyn[5]{};
    char strings[24] = "\0libx.so\0$ORIGIN";
  };
  const auto made = [] {
    Image m;
    std::memcpy(m.eh.e_ident, ELFMAG, SELFMAG);
    m.eh.e_ident[EI_CLASS] = ELFCLASS64;
    m.eh.e_phentsize = sizeof(Elf64_Phdr);
    m.eh.e_phnum = 2;
    m.eh.e_phoff = offsetof(Image, ph);
    m.ph[0] = {PT_LOAD, 0, 0, 0, 0, sizeof(Image), sizeof(Image), 0};
    m.ph[1] = {PT_DYNAMIC, 0, offsetof(Image, dyn), 0, 0, sizeof m.dyn, sizeof m.dyn, 0};
    m.dyn[0] = {DT_STRTAB, {offsetof(Image, strings)}};
    m.dyn[1] = {DT_STRSZ, {sizeof m.strings}};
    m.dyn[2] = {DT_NEEDED, {1}};
    m.dyn[3] = {DT_RUNPATH, {9}};
    return m;
  };
  const struct {
    const char* name;
    std::function<void(Image&)> spoil;
    size_t keep;  // bytes of the image written
  } cases[] = {
      {"as made", [](Image&) {}, sizeof(Image)},
      {"a truncated header", [](Image&) {}, sizeof(Elf64_Ehdr) / 2},
      {"program headers past the end", [](Image& m) { m.eh.e_phoff = 1u << 30; }, sizeof(Image)},
      {"a huge header count", [](Image& m) { m.eh.e_phnum = 0xffff; }, sizeof(Image)},
      {"a dynamic section past the end", [](Image& m) { m.ph[1].p_filesz = 1u << 20; },
       sizeof(Image)},
      {"a dynamic section cut short", [](Image&) {}, offsetof(Image, dyn) + sizeof(Elf64_Dyn)},
      {"a huge string table", [](Image& m) { m.dyn[1].d_un.d_val = 1u << 24; }, sizeof(Image)},
      {"a string table beyond its segment", [](Image& m) { m.ph[0].p_filesz = 8; }, sizeof(Image)},
      {"a need out of range", [](Image& m) { m.dyn[2].d_un.d_val = 1u << 20; }, sizeof(Image)},
      {"a run path out of range", [](Image& m) { m.dyn[3].d_un.d_val = ~0ull >> 1; },
       sizeof(Image)},
      {"a need of the folder above",
       [](Image& m) { std::memcpy(m.strings, "\0..\0\0\0\0\0\0$ORIGIN", 16); }, sizeof(Image)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    std::ofstream(f.root + "/lib/libx.so") << "code";
    chmod((f.root + "/lib/libx.so").c_str(), 0755);
    Image m = made();
    c.spoil(m);
    const std::string path = f.root + "/lib/hostile.so";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&m), c.keep);
    chmod(path.c_str(), 0755);
    const ML::Util::LibraryLoad load =
        ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
    EXPECT_FALSE(load.handle);
    EXPECT_EQ(load.distrust, "");
    const std::string failing = c.name == std::string("as made") ? f.root + "/lib/libx.so" : path;
    EXPECT_EQ(load.error.rfind(failing + ": ", 0), 0u) << load.error;
  }
}
