// The custom mesh list: the scan of both folders, its order and limit, and
// the creation-object submenu's custom items and check marks.
#include "mesh/meshcustom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/str.h"
#include "platform/menu.h"
#include "scene/qili.h"

namespace {

// Two private folders standing in for the application's and the user's.
class CustomMeshes : public ::testing::Test {
protected:
  CustomMeshes() : scene(1) {}
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so these have to be writable arrays and not
    // string literals.
    char a[] = "/tmp/qm_custommesh_app_XXXXXX", u[] = "/tmp/qm_custommesh_user_XXXXXX";
    app = mkdtemp(a);
    user = mkdtemp(u);
    oldApp = AppFolder;
    oldUser = UserFolder;
    // The globals point into the fixture's own strings, so app and user must not be changed or
    // destroyed until TearDown has put the old pointers back.
    AppFolder = const_cast<char*>(app.c_str());
    UserFolder = const_cast<char*>(user.c_str());
  }
  void TearDown() override {
    AppFolder = oldApp;
    UserFolder = oldUser;
    std::system(("rm -rf '" + app + "' '" + user + "'").c_str());
  }
  // The subfolder is made on first use, and mkdir's failure on later calls is ignored because the
  // folder is already there. A root that is never touched stays without one, which the
  // missing-folder test relies on.
  void Touch(const std::string& root, const std::string& name) {
    const std::string folder = root + "/Custom Meshes";
    mkdir(folder.c_str(), 0777);
    FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
    ASSERT_TRUE(f != nullptr);
    std::fclose(f);
  }
  // Goes through CustomMeshName, so tests see the displayed names in list order, while the list
  // itself holds full paths.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < scene.customMeshes.Count(); ++i) {
      Str name;
      CustomMeshName(scene.customMeshes[i], &name);
      out.push_back(name.Text());
    }
    return out;
  }

  QilI scene;
  std::string app, user;
  char* oldApp = nullptr;
  char* oldUser = nullptr;
};

void Append(HMENU menu, int id, const char* text, HMENU sub = nullptr) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  // The submenu flag is set only when there is a submenu, so plain items don't pass a null handle
  // as a field to be applied.
  info.fMask = MIIM_ID | MIIM_TYPE | (sub ? MIIM_SUBMENU : 0);
  info.fType = MFT_STRING;
  info.wID = id;
  info.hSubMenu = sub;
  info.dwTypeData = const_cast<char*>(text);
  InsertMenuItem(menu, GetMenuItemCount(menu), TRUE, &info);
}

struct Item {
  int id;
  std::string text;
  bool checked;
};
std::vector<Item> Items(HMENU menu) {
  std::vector<Item> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    // The structure is filled afresh for each item because GetMenuItemInfo writes the text's
    // length back into cch; a reused one would offer the next item a shortened buffer.
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfo(menu, i, TRUE, &info);
    out.push_back({static_cast<int>(info.wID), text, (info.fState & MFS_CHECKED) != 0});
  }
  return out;
}

// A context menu whose second item holds the 14 fixed creation items.
HMENU ContextMenu(HMENU* creation) {
  // These ids do not follow the creation type numbers: type 13 belongs to 40745, the eighth here,
  // and type 10 to 40217, the last.
  const int ids[14] = {40176, 40177, 40178, 40179, 40180, 40181, 40604,
                       40745, 40721, 40182, 40219, 40500, 40216, 40217};
  *creation = CreatePopupMenu();
  for (int id : ids) Append(*creation, id, "x");
  HMENU root = CreatePopupMenu();
  Append(root, 40175, "Zoom to fill");
  Append(root, 0, "Creation Object", *creation);
  return root;
}

TEST_F(CustomMeshes, BothFoldersSortedWithoutCaseDotFilesSkipped) {
  Touch(user, "Table.obj");
  Touch(app, "chair.obj");
  Touch(user, ".hidden.obj");
  Touch(app, "bench.v2.0001");  // digits after the dot are no extension
  ScanCustomMeshes(&scene);
  // Plain byte order would put "Table" first, since capitals sort before small letters. The ".obj"
  // endings are dropped, but ".0001" stays part of the name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"bench.v2.0001", "chair", "Table"}));
  // A second scan replaces the list rather than adding to it.
  ScanCustomMeshes(&scene);
  EXPECT_EQ(scene.customMeshes.Count(), 3);
  EXPECT_EQ(std::string(scene.customMeshes[1]), app + "/Custom Meshes/chair.obj");
}

TEST_F(CustomMeshes, UserFolderMadeWhenMissingAndNoFoldersGiveNoList) {
  ScanCustomMeshes(&scene);
  struct stat st;
  EXPECT_EQ(stat((user + "/Custom Meshes").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Neither root was touched, so any subfolder found now was made by the scan itself.
  EXPECT_EQ(stat((app + "/Custom Meshes").c_str(), &st), -1);  // the application's is never made
  EXPECT_EQ(scene.customMeshes.Count(), 0);
}

// The files are made in descending order and alternate between the folders: i = 119 puts m000 in
// the application's, i = 118 puts m001 in the user's. Keeping m000 to m099 therefore requires
// merging and sorting both folders before the limit cuts the list.
TEST_F(CustomMeshes, OnlyTheFirstHundredInOrderAreKept) {
  for (int i = 0; i < 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%03d.obj", 119 - i);
    Touch(i % 2 ? app : user, name);
  }
  ScanCustomMeshes(&scene);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names.front(), "m000");
  EXPECT_EQ(names.back(), "m099");
}

// The results are compared with exactly -1, 0 and 1, not just by sign. Equal names in different
// folders with different extensions give 0, and a name that is the beginning of another, such as
// box and boxes, comes first.
TEST(CompareCustomMeshes, ByNameWithoutCaseFolderAndExtension) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"/z/chair.obj", "/a/Chair.dxf", 0}, {"/a/apple.obj", "/a/Banana.obj", -1},
      {"/a/Banana.obj", "/a/apple.obj", 1}, {"/a/box.obj", "/a/boxes.obj", -1},
      {"/a/boxes", "/a/box", 1},           {"/a/a_b.obj", "/a/A[b.obj", 1},  // '_' after '['
  };
  for (const Case& c : cases) EXPECT_EQ(CompareCustomMeshes(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST_F(CustomMeshes, MenuGetsCustomItemsOnceAndChecksTheCreationKind) {
  Touch(app, "chair.obj");
  Touch(user, "Table.obj");
  ScanCustomMeshes(&scene);
  HMENU creation = nullptr;
  HMENU root = ContextMenu(&creation);
  EXPECT_EQ(FindCreationSubmenu(root), creation);
  AddCustomMeshMenuItems(&scene, root);
  AddCustomMeshMenuItems(&scene, root);  // shown twice: inserted once
  std::vector<Item> items = Items(creation);
  // 14 fixed items plus two meshes; a second insertion would have made it 18. Custom ids count up
  // from 56000 in list order.
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(items[14].id, 56000);
  EXPECT_EQ(items[14].text, "chair");
  EXPECT_EQ(items[15].id, 56001);
  EXPECT_EQ(items[15].text, "Table");

  // Type 15 selects the second custom mesh, 56001, just past the fixed kinds. With mode 0 nothing
  // is checked, whatever the type.
  struct Case {
    int mode, type, checkedId;
  } cases[] = {{1, 0, 40176}, {1, 13, 40745}, {1, 6, 40182}, {1, 15, 56001}, {1, 10, 40217}, {0, 3, -1}};
  // One menu serves all the cases, so each call must also clear the mark left by the one before.
  // Counting the checked items catches a stale mark, and the last case expects none at all.
  for (const Case& c : cases) {
    scene.ui.createMshMode = c.mode;
    scene.ui.createType = c.type;
    CheckCreationMenuItems(&scene, root);
    int checked = 0;
    for (const Item& item : Items(creation)) {
      checked += item.checked;
      if (item.checked) {
        EXPECT_EQ(item.id, c.checkedId) << c.type;
      }
    }
    EXPECT_EQ(checked, c.checkedId < 0 ? 0 : 1) << c.type;
  }
  DestroyMenu(root);
  DestroyMenu(creation);
}

// The scene does have a custom mesh to offer, so the count staying at 1 shows that the missing
// submenu is what stops the insertion.
TEST_F(CustomMeshes, MenuWithoutCreationSubmenuIsLeftAlone) {
  Touch(app, "chair.obj");
  ScanCustomMeshes(&scene);
  HMENU root = CreatePopupMenu();
  Append(root, 40175, "Zoom to fill");
  AddCustomMeshMenuItems(&scene, root);
  CheckCreationMenuItems(&scene, root);
  EXPECT_EQ(FindCreationSubmenu(root), nullptr);
  EXPECT_EQ(GetMenuItemCount(root), 1);
  DestroyMenu(root);
}

}  // namespace
