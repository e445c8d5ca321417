// The makers' libraries of all three helpers go through the program's
// library trust check: copies of the test bundle's libraries bind in a
// folder only their owner may write, and are refused, with the reason,
// below a folder that others may change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rawhost/arri/arrilibs.h"
#include "rawhost/braw/bmdlibs.h"
#include "rawhost/red/sdk/r3dsdk.h"
#include "testing/testutil.h"

namespace {

namespace fs = std::filesystem;

struct HelperLibraries {
  const char* name;
  std::vector<const char*> files;  // below the test bundle's Contents
  const char* bindFrom;            // the folder the binder is given, below Contents
  std::function<std::string(const std::string& folder)> bind;  // why it did not bind, "" bound
};

const HelperLibraries kHelpers[] = {
    {"arrihost",
     {"Frameworks/libArriMxf.so", "Frameworks/libArriImageSdk.so.8"},
     "Frameworks",
     [](const std::string& folder) { return arri::BindArriLibraries(folder).missing; }},
    {"brawhost",
     {"Frameworks/BlackmagicRawAPI.framework/libBlackmagicRawAPI.so"},
     "Frameworks",
     [](const std::string& folder) { return BindBmdLibrary(folder).missing; }},
    {"r3dhost",
     {"MacOS/libR3DSDK.so"},
     "MacOS",
     [](const std::string& folder) {
       std::string why;
       const r3d::Status status =
           r3d::InitializeSdk((folder + "/").c_str(), r3d::kComponentsCpu, &why);
       if (status != r3d::kLibraryMissing) r3d::FinalizeSdk();
       return status == r3d::kLibraryMissing ? why : std::string();
     }},
};

TEST(HelperLibraries, BoundOnlyWhereNoOneElseMayChangeThem) {
  for (const HelperLibraries& h : kHelpers) {
    SCOPED_TRACE(h.name);
    const std::string contents = MakeTempDir(h.name);
    for (const char* file : h.files) {
      const fs::path to = fs::path(contents) / file;
      fs::create_directories(to.parent_path());
      fs::copy_file(fs::path(QM_TEST_BUNDLE_CONTENTS) / file, to);
      chmod(to.c_str(), 0755);
    }
    const std::string folder = contents + "/" + h.bindFrom;
    // Others may rename the libraries' folder away and put their own there.
    chmod(contents.c_str(), 0777);
    const std::string why = h.bind(folder);
    EXPECT_NE(why.find("untrusted library " + contents + "/" + h.files[0] + ": the folder " +
                       contents + " above it is writable by group or others"),
              std::string::npos)
        << why;
    chmod(contents.c_str(), 0700);
    EXPECT_EQ(h.bind(folder), "");
  }
}

}  // namespace
