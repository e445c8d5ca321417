/*
 * Checks the filter strings of file dialogs: pairs of description and patterns, each part ended by
 * a NUL, with an empty pair closing the list. AppendFileFilter adds one pair to a string, while
 * ScriptFileFilter builds a complete filter from a title and a list of extensions.
 */
#include "script/filefilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The expected texts are s literals because a plain C string would end at its first NUL.
TEST(FileFilterTest, PairsEndedByAnEmptyPair) {
  const struct {
    const char* description;
    const char* patterns;
    std::string written;
  } cases[] = {
      {"Text", "*.txt", "Text Files\0*.txt\0"s},
      {"", "*.*", "\0*.*\0"s},
      {"", "", "\0\0"s},
      {nullptr, nullptr, "\0\0"s},
  };
  for (const auto& c : cases) {
    std::string filter = "before";
    AppendFileFilter(c.description, c.patterns, &filter);
    EXPECT_EQ(filter, "before" + c.written) << (c.description ? c.description : "null");
  }
  // A long list keeps every entry.
  std::string many;
  const std::string name(300, 'd'), pattern(300, 'p');
  for (int i = 0; i < 100; ++i) AppendFileFilter(name.c_str(), pattern.c_str(), &many);
  AppendFileFilter("", "", &many);
  // Each entry takes 300 + 6 for " Files" + 1 + 300 + 1 = 608 bytes, and the closing pair adds 2.
  EXPECT_EQ(many.size(), 100 * (300 + 6 + 1 + 300 + 1) + 2u);
  EXPECT_EQ(many.substr(many.size() - 2), "\0\0"s);
}

}  // namespace

namespace {

// Opening joins the extensions into one entry; saving gives each its own, named after the
// extension unless there is just one.
TEST(FileFilterTest, ScriptDialogFilters) {
  const struct {
    const char* title;
    const char* extensions;
    bool save;
    std::string filter;
  } cases[] = {
      {"Mesh", "obj dxf fbx", false, "Mesh Files\0*.obj;*.dxf;*.fbx\0\0\0"s},
      {"Mesh", "obj dxf fbx", true, "obj Files\0*.obj\0dxf Files\0*.dxf\0fbx Files\0*.fbx\0\0\0"s},
      {"Data", ".txt", false, "Data Files\0*.txt\0\0\0"s},
      {"Data", "txt", true, "Data Files\0*.txt\0\0\0"s},
      {"Data", "", false, "\0\0"s},
      {"Data", nullptr, true, "\0\0"s},
      // Runs of blanks separate as one.
      {"Pics", "  .png   jpg ", false, "Pics Files\0*.png;*.jpg\0\0\0"s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScriptFileFilter(c.title, c.extensions, c.save), c.filter) << c.title << (c.save ? " save" : " open");
}

}  // namespace
