// The colour maps of the script-folder scan: which files of a folder tree
// are listed, with their names and sub-folders.
#include "script/colormapscan_standin.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/testutil.h"

namespace {

TEST(ColorMapScan, ListsTheSixExtensionsInAnyCase) {
  UsePrivateUserFolder();
  const std::string root = TestFolder();
  ASSERT_EQ(mkdir((root + "/Looks").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/Looks/Night").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/.cache").c_str(), 0700), 0);
  for (const char* name : {"a.CUBE", "b.1dlut", "Looks/c.3dl", "Looks/Night/d.csp", "e.ilut", "f.Olut", "g.txt",
                           "h.cube.bak", ".cache/i.cube", "noext"})
    WriteTextFile(root + "/" + name, "x");
  std::vector<ColorMapFile> list;
  ScanColorMapFolder((root + "/").c_str(), 2, &list);
  struct Want {
    const char* name;
    const char* file;
    const char* menu;
  } const want[] = {
      // Names in byte order, folders among them: "Night" before "c.3dl".
      {"d", "Looks/Night/d.csp", "Looks/Night"}, {"c", "Looks/c.3dl", "Looks"}, {"a", "a.CUBE", ""},
      {"b", "b.1dlut", ""},          {"e", "e.ilut", ""},                      {"f", "f.Olut", ""},
  };
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_STREQ(list[i].name, want[i].name) << i;
    EXPECT_EQ(std::string(list[i].path), root + "/" + want[i].file) << i;
    EXPECT_STREQ(list[i].menuPath, want[i].menu) << i;
    EXPECT_EQ(list[i].kind, 2);
  }
}

}  // namespace
