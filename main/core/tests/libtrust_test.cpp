#include "core/base/libtrust.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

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
         if (root) {
           ASSERT_EQ(chown((r + "/lib/a.so").c_str(), 4321, 4321), 0);
         }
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
         if (root) {
           ASSERT_EQ(chown((r + "/lib").c_str(), 4321, 4321), 0);
         }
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

// A name in a refusal cannot start a line of its own: a folder named with
// a line break and a fake verdict after it is refused on one line, in the
// check's reason, the thrown text and the loader's refusal alike, and reads
// back escaped; other bytes (not UTF-8 ones too) come back as written.
TEST(LibraryTrust, NamesInARefusalAreEscaped) {
  const struct {
    const char* name;
    const char* folder;
    const char* shown;
  } cases[] = {
      {"a newline", "lib\nREFUSED: none", "lib\\nREFUSED: none"},
      {"a carriage return and a tab", "lib\r\tx", "lib\\r\\tx"},
      {"a line separator", "lib\xE2\x80\xA8REFUSED", "lib\\u2028REFUSED"},
      {"a next-line mark and a bell", "lib\xC2\x85\x07", "lib\\u0085\\x07"},
      {"a backslash", "lib\\n", "lib\\\\n"},
      {"bytes that are not UTF-8", "lib\xFF\xFE", "lib\xFF\xFE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = MakeTempDir("libtrust");
    const std::string folder = root + "/" + c.folder;
    ASSERT_TRUE(fs::create_directory(folder));
    chmod(folder.c_str(), 0755);
    const std::string path = folder + "/a.so";
    std::ofstream(path) << "code";
    chmod(path.c_str(), 0775);  // group may write: refused
    const std::string why = ML::Util::libraryDistrust(path, folder);
    const ML::Util::LibraryLoad load = ML::Util::openTrustedLibrary(path, folder, RTLD_NOW);
    std::string thrown;
    try {
      ML::Util::requireTrustedLibrary(path, folder);
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    for (const std::string& text : {why, load.distrust, thrown}) {
      EXPECT_NE(text.find(std::string(c.shown) + "/a.so"), std::string::npos) << text;
      EXPECT_EQ(text.find_first_of("\r\n\t\x07"), std::string::npos) << text;
      EXPECT_EQ(text.find("\xE2\x80\xA8"), std::string::npos) << text;
    }
    EXPECT_EQ(thrown, "untrusted library " + ML::Util::escapedName(path) + ": " + why);
    EXPECT_EQ(ML::Util::escapedName(c.folder), c.shown);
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

// What was checked is what loads, by its resolved name: a file put in the
// library's place after the check is refused, not loaded.
TEST(LibraryTrust, TheCheckedFileIsTheOneLoaded) {
  Folders f;
  const std::string path = CopiedProbe(LIBTRUST_PROBE_A, f.root + "/lib/probe.so");
  ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(load.handle) << load.distrust << load.error;
  EXPECT_EQ(ProbeAnswer(load.handle), 1);
  Dl_info info{};
  ASSERT_TRUE(dladdr(dlsym(load.handle, "LibTrustProbe"), &info));
  EXPECT_EQ(info.dli_fname, fs::canonical(path).string());
  dlclose(load.handle);

  static std::string swapIn;
  swapIn = CopiedProbe(LIBTRUST_PROBE_B, f.root + "/lib/other.so");
  const std::string swapped = CopiedProbe(LIBTRUST_PROBE_A, f.root + "/lib/swapped.so");
  ML::Util::SetLibraryLoadPause([](const std::string& checked) { fs::rename(swapIn, checked); });
  load = ML::Util::openTrustedLibrary(swapped, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  ML::Util::SetLibraryLoadPause(nullptr);
  EXPECT_FALSE(load.handle) << "the file swapped in after the check was loaded";
  EXPECT_EQ(load.distrust, fs::canonical(swapped).string() + " was replaced after it was checked");
  EXPECT_FALSE(dlopen(swapped.c_str(), RTLD_NOW | RTLD_NOLOAD));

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
  EXPECT_EQ(load.distrust.rfind("it needs " LIBTRUST_SIBLING_NAME " from " + open + ": ", 0), 0u)
      << load.distrust;
  EXPECT_NE(load.distrust.find("writable by group or others"), std::string::npos) << load.distrust;
}

// A made-up library: one loaded segment over the whole file and a dynamic
// section asking for "libx.so" through the run path "$ORIGIN"; beside it a
// libx.so others may write, which refuses it. Each case spoils one field:
// the library then needs nothing and is the loader's to refuse; nothing
// past the file is read.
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
    m.ph[1] = {PT_DYNAMIC,   0, offsetof(Image, dyn), offsetof(Image, dyn), 0, sizeof m.dyn,
               sizeof m.dyn, 0};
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
      {"a dynamic section outside the loaded segment", [](Image& m) { m.ph[1].p_vaddr = 1u << 30; },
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
    chmod((f.root + "/lib/libx.so").c_str(), 0775);
    Image m = made();
    c.spoil(m);
    const std::string path = f.root + "/lib/hostile.so";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&m), c.keep);
    chmod(path.c_str(), 0755);
    const ML::Util::LibraryLoad load =
        ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
    EXPECT_FALSE(load.handle);
    if (c.name == std::string("as made")) {
      const std::string libx = f.root + "/lib/libx.so";
      EXPECT_EQ(load.distrust,
                "it needs libx.so from " + libx + ": " + libx + " is writable by group or others");
      continue;
    }
    EXPECT_EQ(load.distrust, "");
    EXPECT_EQ(load.error.rfind(path + ": ", 0), 0u) << load.error;
  }
}

namespace {

// A copy of a built library whose run path is `runPath`: written over the
// slot it was built with, the rest of the slot ended.
std::string WithRunPath(const char* built, const std::string& to, const std::string& runPath) {
  std::string image = ReadTextFile(built);
  const std::string slot = LIBTRUST_SLOT;
  const size_t at = image.find(slot);
  EXPECT_NE(at, std::string::npos);
  EXPECT_LT(runPath.size(), slot.size());
  if (at == std::string::npos || runPath.size() >= slot.size()) return to;
  image.replace(at, slot.size(), runPath + std::string(slot.size() - runPath.size(), '\0'));
  WriteTextFile(to, image);
  chmod(to.c_str(), 0755);
  return to;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// Whether the loader holds any library from below folder.
bool LoadedFrom(const std::string& folder) {
  struct Seek {
    std::string folder;
    bool found = false;
  } seek{folder + "/"};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Seek*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).rfind(s->folder, 0) == 0)
          s->found = true;
        return 0;
      },
      &seek);
  return seek.found;
}

// A copy of the sibling in folder, made with mode; its path.
std::string PlaceSibling(const std::string& folder, mode_t mode) {
  fs::create_directories(folder);
  chmod(folder.c_str(), mode);
  return CopiedProbe(LIBTRUST_SIBLING, folder + "/" LIBTRUST_SIBLING_NAME);
}

// The current folder for one case, the old one back after.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : old(fs::current_path()) {
    if (!folder.empty()) fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(old); }

 private:
  const fs::path old;
};

}  // namespace

// Each folder of a library's run path, however written, is checked with
// what it holds before the loader is asked: one that another user can
// write, or make, refuses the library, and nothing of it is loaded. Each
// case builds on Folders ("lib" holds the library, "other" is this
// user's) with "open" as the case makes it; {r} stands for the root.
TEST(LibraryTrust, EveryFolderOfTheRunPathIsChecked) {
  const bool root = geteuid() == 0;
  const std::string sibling = LIBTRUST_SIBLING_NAME;
  const auto place = PlaceSibling;
  const auto openFolder = [&](const std::string& r) { place(r + "/open", 0777); };
  const struct {
    const char* name;
    const char* runPath;
    std::function<void(const std::string& r)> make;
    const char* cwd;     // below the root, for relative entries; "" as it is
    const char* why;     // the end of the reason; "" loads
    const char* loaded;  // where the loader says the sibling is from then
  } cases[] = {
      {"an absolute folder others may write", "{r}/open:$ORIGIN", openFolder, "",
       "{r}/open: the folder {r}/open is writable by group or others", ""},
      {"a relative folder others may write", "open:$ORIGIN", openFolder, ".",
       "{r}/open: the folder {r}/open is writable by group or others", ""},
      {"an empty entry: the current folder, which others may write", ":$ORIGIN", openFolder, "open",
       "{r}/open: the folder {r}/open is writable by group or others", ""},
      {"$ORIGIN/.. into a folder others may write", "$ORIGIN/../open", openFolder, "",
       "{r}/lib/../open: the folder {r}/open is writable by group or others", ""},
      {"a missing folder others could make", "{r}/open/none:$ORIGIN",
       [&](const std::string& r) { place(r + "/open", 01777); }, "",
       "{r}/open/none is missing and the folder {r}/open is writable by group or others", ""},
      {"another user's folder", "{r}/open:$ORIGIN",
       [&](const std::string& r) {
         place(r + "/open", 0755);
         ASSERT_EQ(chown((r + "/open").c_str(), 4321, 4321), 0);
       },
       "", "{r}/open: the folder {r}/open is owned by another user", ""},
      {"a link into a folder others may write", "{r}/other:$ORIGIN",
       [&](const std::string& r) {
         place(r + "/open", 0777);
         fs::create_symlink("../open/" + std::string(LIBTRUST_SIBLING_NAME),
                            r + "/other/" LIBTRUST_SIBLING_NAME);
       },
       "", "{r}/other/{s}: the folder {r}/open is writable by group or others", ""},
      {"a need others may write", "{r}/other:$ORIGIN",
       [&](const std::string& r) {
         place(r + "/other", 0755);
         chmod((r + "/other/" LIBTRUST_SIBLING_NAME).c_str(), 0666);
       },
       "", "{r}/other/{s}: {r}/other/{s} is writable by group or others", ""},
      {"a hardware subfolder others may write", "{r}/other:$ORIGIN",
       [&](const std::string& r) {
         fs::create_directories(r + "/other/glibc-hwcaps/x86-64-v2");
         chmod((r + "/other/glibc-hwcaps/x86-64-v2").c_str(), 0777);
         place(r + "/lib", 0755);
       },
       "", "{r}/other: the folder {r}/other/glibc-hwcaps/x86-64-v2 is writable by group or others",
       ""},
      {"a folder of the loader's build", "{r}/$LIB:$ORIGIN",
       [&](const std::string& r) { place(r + "/lib", 0755); }, "",
       "names $LIB, which is not followed", ""},
      {"this user's absolute folder", "{r}/other:$ORIGIN",
       [&](const std::string& r) { place(r + "/other", 0755); }, "", "", "{r}/other"},
      {"this user's relative folder", "other",
       [&](const std::string& r) { place(r + "/other", 0755); }, ".", "", "other"},
      {"a missing folder only this user could make", "{r}/none:$ORIGIN",
       [&](const std::string& r) { place(r + "/lib", 0755); }, "", "", "{r}/lib"},
  };
  for (const char* built : {LIBTRUST_RUNPATH, LIBTRUST_RPATH}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + built);
      if (std::string(c.name).find("user's folder") != std::string::npos && !root) continue;
      Folders f;
      auto filled = [&](std::string text) {
        ReplaceAll(&text, "{r}", f.root);
        ReplaceAll(&text, "{s}", sibling);
        return text;
      };
      c.make(f.root);
      const std::string path = WithRunPath(built, f.root + "/lib/top.so", filled(c.runPath));
      InFolder in(*c.cwd ? f.root + "/" + c.cwd : "");
      const ML::Util::LibraryLoad load =
          ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
      if (*c.why == 0) {
        ASSERT_TRUE(load.handle) << load.distrust << load.error;
        EXPECT_EQ(ProbeAnswer(load.handle), 8);
        Dl_info info{};
        ASSERT_TRUE(dladdr(dlsym(load.handle, "LibTrustSibling"), &info));
        EXPECT_EQ(info.dli_fname, filled(c.loaded) + "/" + sibling);
        dlclose(load.handle);
        continue;
      }
      EXPECT_FALSE(load.handle);
      const std::string why = filled(c.why);
      EXPECT_EQ(load.distrust.size() >= why.size() &&
                    load.distrust.compare(load.distrust.size() - why.size(), why.size(), why) == 0,
                true)
          << load.distrust;
      EXPECT_NE(load.distrust.find(sibling) == std::string::npos &&
                    load.distrust.find("its run path") == std::string::npos,
                true)
          << "the reason names neither the need nor the run path: " << load.distrust;
      EXPECT_FALSE(LoadedFrom(f.root));
    }
  }
}

// Which hardware subfolders of a run path folder the loader looks in, and
// in what order, is its own: it passes over those this processor does not
// use (x86-64-v9 always, avx512_1 on AMD's, -v4 without AVX-512), and
// looks in the folder itself last. Each case puts copies of the sibling
// below lib, one of them foreign (MakeForeignFile): whichever the loader
// would take, the library is refused naming the foreign copy, or it loads
// one of the good ones, the same on every processor.
TEST(LibraryTrust, EveryCopyTheLoaderMayTakeIsChecked) {
  const std::string sibling = LIBTRUST_SIBLING_NAME;
  struct Copy {
    const char* below;  // lib's subfolder, "" lib itself
    bool foreign;
  };
  const struct {
    const char* name;
    const char* runPath;
    std::vector<Copy> copies;    // made in this order
    bool loads;                  // else refused for the foreign copy
    const char* linkToLib = "";  // a subfolder of lib made a link to lib first
  } cases[] = {
      {"a good copy where the loader never looks, a foreign one in the folder",
       "$ORIGIN",
       {{"glibc-hwcaps/x86-64-v9", false}, {"", true}},
       false},
      {"good -v2 and -v3 copies and a foreign -v4 one, the loader's on AVX-512",
       "$ORIGIN",
       {{"glibc-hwcaps/x86-64-v4", true},
        {"glibc-hwcaps/x86-64-v3", false},
        {"glibc-hwcaps/x86-64-v2", false}},
       false},
      {"a good avx512_1 copy and a foreign glibc-hwcaps/x86-64-v3 one",
       "$ORIGIN",
       {{"avx512_1", false}, {"glibc-hwcaps/x86-64-v3", true}},
       false},
      {"a good copy where the loader never looks, a foreign one in the next folder",
       "$ORIGIN/a:$ORIGIN/b",
       {{"a/glibc-hwcaps/x86-64-v9", false}, {"b", true}},
       false},
      {"a foreign copy four levels down, the loader's on Intel's AVX-512",
       "$ORIGIN",
       {{"tls/haswell/avx512_1/x86_64", true}, {"", false}},
       false},
      {"avx512_1 a link to the folder, a good copy in it, a foreign one four levels down",
       "$ORIGIN",
       {{"", false}, {"tls/haswell/avx512_1/x86_64", true}},
       false,
       "avx512_1"},
      {"good copies in each kind of subfolder",
       "$ORIGIN",
       {{"glibc-hwcaps/x86-64-v9", false},
        {"glibc-hwcaps/x86-64-v2", false},
        {"tls/x86_64", false},
        {"", false}},
       true},
      {"a good copy in the first folder: the next one's is never the loader's",
       "$ORIGIN/a:$ORIGIN/b",
       {{"a", false}, {"b", true}},
       true},
  };
  for (const char* built : {LIBTRUST_RUNPATH, LIBTRUST_RPATH}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + built);
      Folders f;
      std::vector<std::string> good;
      std::string foreign, why;
      if (*c.linkToLib) fs::create_symlink(".", f.root + "/lib/" + c.linkToLib);
      for (const Copy& copy : c.copies) {
        const std::string path = PlaceSibling(f.root + "/lib/" + copy.below, 0755);
        if (!copy.foreign) {
          good.push_back(fs::path(path).lexically_normal().string());
          continue;
        }
        foreign = fs::path(path).lexically_normal().string();
        why =
            "it needs " + sibling + " from " + foreign + ": " + foreign + MakeForeignFile(foreign);
      }
      const std::string path = WithRunPath(built, f.root + "/lib/top.so", c.runPath);
      const ML::Util::LibraryLoad load =
          ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
      if (!c.loads) {
        EXPECT_FALSE(load.handle) << "loaded with " << foreign << " beside it";
        EXPECT_EQ(load.distrust, why);
        EXPECT_FALSE(LoadedFrom(f.root));
        if (load.handle) dlclose(load.handle);
        continue;
      }
      ASSERT_TRUE(load.handle) << load.distrust << load.error;
      EXPECT_EQ(ProbeAnswer(load.handle), 8);
      Dl_info info{};
      ASSERT_TRUE(dladdr(dlsym(load.handle, "LibTrustSibling"), &info));
      EXPECT_NE(std::find(good.begin(), good.end(), info.dli_fname), good.end()) << info.dli_fname;
      dlclose(load.handle);
    }
  }
}

// Siblings the loader cannot find by a soname among what it holds load
// from the checked folder, each checked: one built without a soname, two
// that need each other, a chain of 70. The chain's last link open to
// others refuses the first, naming it.
TEST(LibraryTrust, SiblingsLoadWhateverTheirSonames) {
  const struct {
    const char* name;
    const char* built;  // the first; its folder holds the others
    int answer;
  } cases[] = {
      {"a sibling without a soname", LIBTRUST_BARE, 8},
      {"two siblings that need each other", LIBTRUST_CYCLE, 12},
      {"a chain of 70 siblings", LIBTRUST_CHAIN, 70},
  };
  auto copied = [](const char* built, const std::string& to) {
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(built).parent_path()))
      CopiedProbe(e.path().c_str(), to + "/" + e.path().filename().string());
    return to + "/" + fs::path(built).filename().string();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    const std::string path = copied(c.built, f.root + "/lib");
    const ML::Util::LibraryLoad load =
        ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
    EXPECT_TRUE(load.handle) << load.distrust << load.error;
    if (!load.handle) continue;
    EXPECT_EQ(ProbeAnswer(load.handle), c.answer);
    dlclose(load.handle);
  }
  Folders f;
  const std::string path = copied(LIBTRUST_CHAIN, f.root + "/lib");
  const std::string last = f.root + "/lib/libcore_libtrust_chain_69.so";
  chmod(last.c_str(), 0775);
  const ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
  EXPECT_FALSE(load.handle);
  EXPECT_NE(load.distrust.find("it needs libcore_libtrust_chain_69.so from " + last + ": " + last +
                               " is writable by group or others"),
            std::string::npos)
      << load.distrust;
  size_t links = 0;
  for (size_t at = load.distrust.find("it needs "); at != std::string::npos;
       at = load.distrust.find("it needs ", at + 1))
    ++links;
  EXPECT_EQ(links, 69u) << "each link once on the way to the last: " << load.distrust;
  EXPECT_FALSE(LoadedFrom(f.root));
}

namespace {

// `entry` `count` times, joined by colons.
std::string RunPathOf(const std::string& entry, size_t count) {
  std::string runPath = entry;
  for (size_t i = 1; i < count; ++i) runPath += ":" + entry;
  return runPath;
}

// A made-up library of one loaded segment over the whole file, its
// dynamic section `filler` entries and then `needs` needs of `need`
// through `runPath`.
std::string MadeLibrary(size_t needs, const std::string& runPath, size_t filler = 0,
                        const std::string& need = "libx.so") {
  const std::string strings = '\0' + need + '\0' + runPath + '\0';
  std::vector<Elf64_Dyn> dyn(filler, Elf64_Dyn{DT_DEBUG, {0}});
  const uint64_t dynAt = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr);
  const uint64_t strAt = dynAt + (filler + needs + 4) * sizeof(Elf64_Dyn);
  dyn.push_back({DT_STRTAB, {strAt}});
  dyn.push_back({DT_STRSZ, {strings.size()}});
  for (size_t i = 0; i < needs; ++i) dyn.push_back({DT_NEEDED, {1}});
  dyn.push_back({DT_RUNPATH, {need.size() + 2}});
  dyn.push_back({DT_NULL, {0}});
  const uint64_t size = strAt + strings.size();
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_phentsize = sizeof(Elf64_Phdr);
  eh.e_phnum = 2;
  eh.e_phoff = sizeof(Elf64_Ehdr);
  const Elf64_Phdr ph[2] = {{PT_LOAD, 0, 0, 0, 0, size, size, 0},
                            {PT_DYNAMIC, 0, dynAt, dynAt, 0, strAt - dynAt, strAt - dynAt, 0}};
  std::string image(reinterpret_cast<const char*>(&eh), sizeof eh);
  image.append(reinterpret_cast<const char*>(ph), sizeof ph);
  image.append(reinterpret_cast<const char*>(dyn.data()), dyn.size() * sizeof(Elf64_Dyn));
  return image + strings;
}

ML::Util::LibraryLoad LoadMade(const Folders& f, const std::string& image) {
  const std::string path = f.root + "/lib/made.so";
  WriteTextFile(path, image);
  chmod(path.c_str(), 0755);
  return ML::Util::openTrustedLibrary(path, f.root + "/lib", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

// A library that claims more than any library holds is refused saying so,
// before its claims cost time; one of the most a library may name is read.
TEST(LibraryTrust, ALibraryClaimingMoreThanAnyIsRefused) {
  const struct {
    const char* name;
    std::string image;
    const char* why;  // "" read, and the loader's to refuse
  } cases[] = {
      {"a thousand needs", MadeLibrary(1000, "$ORIGIN"),
       "it names 1000 libraries it needs, more than 256"},
      {"ten thousand run path entries", MadeLibrary(1, RunPathOf("a", 10000)),
       "its run path has 10000 entries, more than 64"},
      {"a dynamic section that runs on", MadeLibrary(1, "$ORIGIN", 5000),
       "its dynamic section runs on past 4096 entries, more than a library holds"},
      {"a run path longer than any", MadeLibrary(1, std::string(70000, 'a')),
       "it names a string of more than 65536 bytes"},
      {"needs of long names", MadeLibrary(256, "$ORIGIN", 0, std::string(300, 'n')),
       "the names of what it needs come to more than 65536 bytes"},
      {"the most a library may name", MadeLibrary(256, RunPathOf("$ORIGIN", 64)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    const ML::Util::LibraryLoad load = LoadMade(f, c.image);
    EXPECT_FALSE(load.handle);
    EXPECT_EQ(load.distrust, c.why);
    EXPECT_EQ(load.error.empty(), *c.why != 0) << load.error;
  }
}

namespace {

// Exits 0 when the library is checked (and not loaded) within what the
// process has mapped now and 256 MB more.
void LoadWithin256MbMore(const std::string& path, const std::string& folder) {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  const rlim_t most = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t{256} << 20);
  const rlimit limit{most, most};
  setrlimit(RLIMIT_AS, &limit);
  const ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, folder, RTLD_NOW | RTLD_LOCAL);
  _exit(load.distrust.empty() && !load.handle ? 0 : 1);
}

}  // namespace

// A sparse file whose dynamic section claims a gigabyte costs what its few
// real bytes do: the check runs within far less memory than it claims.
TEST(LibraryTrust, AClaimedDynamicSectionIsNotAllocated) {
  Folders f;
  const std::string path = f.root + "/lib/sparse.so";
  const uint64_t size = uint64_t{1200} << 20, claim = uint64_t{1100} << 20;
  std::string head = MadeLibrary(1, "$ORIGIN");
  Elf64_Phdr ph[2] = {{PT_LOAD, 0, 0, 0, 0, size, size, 0},
                      {PT_DYNAMIC, 0, 4096, 4096, 0, claim, claim, 0}};
  head.replace(sizeof(Elf64_Ehdr), sizeof ph, reinterpret_cast<const char*>(ph), sizeof ph);
  WriteTextFile(path, head);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
  chmod(path.c_str(), 0755);
  EXPECT_EXIT(LoadWithin256MbMore(path, f.root + "/lib"), ::testing::ExitedWithCode(0), "");
}

// A need named by a path, as written or through $ORIGIN, is followed as
// the loader would open it and checked.
TEST(LibraryTrust, ANeedNamedByAPathIsChecked) {
  for (const char* need : {"{r}/open/libx.so", "$ORIGIN/../open/libx.so"}) {
    SCOPED_TRACE(need);
    Folders f;
    fs::create_directory(f.root + "/open");
    chmod((f.root + "/open").c_str(), 0777);
    std::ofstream(f.root + "/open/libx.so") << "code";
    std::string named = need, from = need;
    ReplaceAll(&named, "{r}", f.root);
    ReplaceAll(&from, "{r}", f.root);
    ReplaceAll(&from, "$ORIGIN", f.root + "/lib");
    const ML::Util::LibraryLoad load = LoadMade(f, MadeLibrary(1, "$ORIGIN", 0, named));
    EXPECT_FALSE(load.handle);
    EXPECT_EQ(load.distrust, "it needs " + named + " from " + from + ": the folder " + f.root +
                                 "/open is writable by group or others");
  }
}
