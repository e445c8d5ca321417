// The still formats reach their readers through the dispatch (by extension
// and, for names without one, by content) and their writers through the
// writer choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image/imgbuffer.h"
#include "image/movieout.h"
#include "image/readimage.h"
#include "image/tests/stilltool.h"
#include "image/writerchoice.h"

namespace {

TEST(StillChoice, FilesReadByExtensionAndByContent) {
  QM_NEED_CONVERT();
  QM_NEED_OIIOTOOL();
  const std::string g = "-size 5x3 gradient:red-blue";
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"a.exr", ""}, {"a.jpg", g}, {"a.png", g},
      {"a.tif", g},  {"a.sgi", g}, {"a.psd", g + " -depth 8"}, {"a.tga", g},
  };
  for (const auto& c : cases) {
    // ImageMagick has no OpenEXR support here: that file comes from oiiotool.
    std::string path = c.args.empty() ? stilltool::OiioFile(c.name, "--pattern constant:color=0.5,0.2,0.1 5x3 3")
                                      : stilltool::MagickFile(c.name, c.args);
    ReadOptions o;
    std::unique_ptr<ImgBuffer> byName(ReadImageFile(path.c_str(), &o, nullptr));
    ASSERT_TRUE(byName) << c.name;
    EXPECT_EQ(byName->Wid(), 5) << c.name;
    // Targa files are known by their footer, which the tool does not write.
    if (std::string(c.name) == "a.tga") continue;
    std::string bare = TestFolder() + "/bare_" + std::string(c.name).substr(2);
    WriteTextFile(bare, ReadTextFile(path));
    std::unique_ptr<ImgBuffer> byContent(ReadImageFile(bare.c_str(), &o, nullptr));
    EXPECT_TRUE(byContent) << c.name;
  }
}

TEST(StillChoice, WritersByExtension) {
  for (const char* ext : {"exr", "jpg", "png", "tif", "sgi", "tga"}) {
    std::unique_ptr<BaseMovieOutput> out(CreateMovieOutput(ext));
    ASSERT_TRUE(out) << ext;
    EXPECT_STREQ(out->DefaultExtension(), ext);
    EXPECT_EQ(out->IsSequence(), 1);
  }
  EXPECT_FALSE(CreateMovieOutput("psd"));
}

}  // namespace
