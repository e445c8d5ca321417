// Script graphics groups: sort order, name patterns, replacement, lines,
// colours and masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camview/overlaypoints.h"
#include "image/pixbuf.h"

namespace {

// Flattens the list, in stored order, to "owner/name" strings, so one vector comparison checks
// both order and content. An empty name leaves a trailing slash, as in "me/".
std::vector<std::string> Keys(const CamOverlayPoints& p) {
  std::vector<std::string> out;
  for (int i = 0; i < p.Count(); ++i) out.push_back(std::string(p.At(i)->owner.Text()) + "/" + p.At(i)->name.Text());
  return out;
}

// Adds eight groups out of order, so the sorting has work to do. None gets colour 9, which lets
// the pattern test count that value as its own change.
void Fill(CamOverlayPoints* p) {
  for (const char* n : {"track", "tracks", "trackB", "other", "", "tr"}) p->Add("me", n, 1);
  p->Add("you", "track", 2);
  p->Add("", "track", 3);
}

TEST(OverlayPoints, SortedByOwnerThenNameAsBytes) {
  CamOverlayPoints p;
  Fill(&p);
  // Byte order puts "trackB" before "tracks", because 'B' (0x42) is less than 's' (0x73).
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"/track", "me/", "me/other", "me/tr", "me/track",
                                                "me/trackB", "me/tracks", "you/track"}));
  int at = -1;
  EXPECT_EQ(p.Search("me", "trackA", &at), -1);
  EXPECT_EQ(at, 5);  // before "trackB"
  EXPECT_EQ(p.Search("me", "trackB", nullptr), 5);
}

TEST(OverlayPoints, PatternsSelectOnlyTheOwnersGroups) {
  struct Case {
    const char* owner;
    const char* pattern;
    int count;  // groups a colour change reaches
    // An index into the sorted list, -1 when nothing matches. "tr*" starts at 3 because the star
    // also matches no characters.
    int first;  // Find
  } cases[] = {
      {"me", "track*", 3, 4},  // track, trackB, tracks; not you/track
      {"me", "track", 1, 4},   {"me", "tr*", 4, 3},   {"me", "*", 6, 1},
      {"me", "", 1, 1},        {"me", "x*", 0, -1},   {"me", "trackA", 0, -1},
      {"you", "*", 1, 7},      {"", "*", 1, 0},       {"nobody", "*", 0, -1},
      {"me", "trackC*", 0, -1},
  };
  for (const Case& c : cases) {
    // Each case needs a refilled list, since it ends by deleting its matches.
    CamOverlayPoints p;
    Fill(&p);
    EXPECT_EQ(p.Find(c.owner, c.pattern), c.first) << c.owner << " " << c.pattern;
    EXPECT_EQ(p.SetColor(c.owner, c.pattern, 9), c.count) << c.owner << " " << c.pattern;
    int changed = 0;
    for (int i = 0; i < p.Count(); ++i) changed += p.At(i)->colour == 9;
    EXPECT_EQ(changed, c.count) << c.owner << " " << c.pattern;
    EXPECT_EQ(p.Delete(c.owner, c.pattern), c.count) << c.owner << " " << c.pattern;
    EXPECT_EQ(p.Count(), 8 - c.count) << c.owner << " " << c.pattern;
  }
}

TEST(OverlayPoints, AddResetsAnExistingGroupAndLinesNeedOne) {
  CamOverlayPoints p;
  const double a[2] = {-1, -1}, b[2] = {1, 0.5};
  // A line for an absent group is refused and creates nothing, so the Add below still returns 1
  // for a new group.
  EXPECT_EQ(p.AddLine("me", "g", a, b), 0);
  EXPECT_EQ(p.Add("me", "g", 0x123), 1);
  EXPECT_EQ(p.AddLine("me", "g", a, b), 1);
  EXPECT_EQ(p.AddLine("me", "g*", a, b), 0);  // lines take exact names
  EXPECT_EQ(p.At(0)->points, (std::vector<float>{-1, -1, 1, 0.5f}));
  ImgBuffer* mask = new Generic24(2, 2, nullptr, 1);
  // The test's own reference keeps the mask alive after the group drops its one, so the count can
  // still be read.
  mask->AddRef();
  EXPECT_EQ(p.SetMask("me", "g", mask), 1);
  EXPECT_EQ(mask->RefCount(), 2);
  EXPECT_EQ(p.Add("me", "g", 0x456), 0);
  EXPECT_EQ(p.Count(), 1);
  EXPECT_TRUE(p.At(0)->points.empty());
  EXPECT_EQ(p.At(0)->mask, nullptr);
  EXPECT_EQ(p.At(0)->colour, 0x456u);
  EXPECT_EQ(mask->RefCount(), 1);
  p.SetMask("me", "g", mask);
  // A null mask detaches the old one and gives back the group's reference.
  EXPECT_EQ(p.SetMask("me", "g", nullptr), 1);
  EXPECT_EQ(mask->RefCount(), 1);
  EXPECT_EQ(p.Clear("me", "*"), 1);
  mask->Release();
}

}  // namespace
