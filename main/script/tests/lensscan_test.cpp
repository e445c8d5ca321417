// The lens presets of the script-folder scan: the title from a lens file's
// first line, and which files of a folder tree are listed.
#include "script/lensscan_standin.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/testutil.h"

namespace {

// Checks how a lens file's first line becomes a preset title, then how a folder scan turns such
// files into a list. The first test feeds text straight to LensPresetTitle, and the second builds
// a small tree on disk for ScanLensPresetFolder. A file is listed only if its folder, its
// extension and its first line all qualify.
TEST(LensPresetScan, TheTitleComesFromTheFirstLine) {
  const std::string long300(300, 'x');
  struct Case {
    std::string line;
    std::string title;  // empty: not a preset
  } cases[] = {
      {"<Lens title=\"Prime 35\">\n <Info>", "Prime 35"},
      {"<Lens title=\"Tele &quot;50&quot; &amp; &lt;wide&gt; &apos;x&apos; &#65;\">", "Tele \"50\" & <wide> 'x' A"},
      {"<Lens mm=\"1\" title=\"Second\">", "1"},  // the first attribute's value
      {"//LENS Old style lens\r\nrest", "Old style lens"},
      {"<Lens title=\"" + long300 + "\">", long300.substr(0, 200)},
      {"<Lens title=\"\">", ""},
      {"<lens title=\"lower case\">", ""},
      {"<?xml version=\"1.0\"?>", ""},
      {"//LENS \n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Str title;
    // An empty expected title stands for a false result as well, so a lens line with title=""
    // counts as no preset.
    EXPECT_EQ(LensPresetTitle(c.line.c_str(), &title), !c.title.empty()) << c.line;
    EXPECT_EQ(std::string(title.Text()), c.title) << c.line;
  }
}

TEST(LensPresetScan, ListsLensFilesOfTheTreeInOrder) {
  const std::string root = TestFolder();
  mkdir((root + "/sub").c_str(), 0777);
  mkdir((root + "/.hidden").c_str(), 0777);
  // Written before a.LNI, so the expected order differs from the order of creation.
  WriteTextFile(root + "/b.lni", "<Lens title=\"B\">\n</Lens>\n");
  WriteTextFile(root + "/a.LNI", "//LENS A\n");
  WriteTextFile(root + "/sub/c.lni", "<Lens title=\"C\">\n</Lens>\n");
  // A valid preset line, so only the dot folder can keep this file out; in the same way notes.txt
  // fails by its extension alone and plain.lni by its text alone.
  WriteTextFile(root + "/.hidden/d.lni", "<Lens title=\"D\">\n</Lens>\n");
  WriteTextFile(root + "/notes.txt", "<Lens title=\"E\">\n");
  WriteTextFile(root + "/plain.lni", "no preset\n");
  // The entry already present must stay in front, since the scan appends to the list.
  std::vector<LensPreset> list{{"Before", "/elsewhere/x.lni"}};
  ScanLensPresetFolder((root + "/").c_str(), &list);
  std::vector<std::string> got;
  for (const LensPreset& p : list) got.push_back(std::string(p.title.Text()) + "=" + p.path.Text());
  EXPECT_EQ(got, (std::vector<std::string>{"Before=/elsewhere/x.lni", "A=" + root + "/a.LNI", "B=" + root + "/b.lni",
                                           "C=" + root + "/sub/c.lni"}));
}

}  // namespace
