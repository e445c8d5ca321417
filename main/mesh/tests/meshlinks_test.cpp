// Vertex-tracker and tracker-triangle links: the record list stays ordered
// by (shot, vertex) with one tracker per vertex and shot, and each removal
// takes exactly the records it names.
#include "mesh/meshlinks.h"

#include <tuple>

#include "mesh/tests/meshfixture.h"

namespace {

using Rec = std::tuple<int, int, int>;  // shot, vertex, tracker

class MeshLinksTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    cams[0] = cam.row;
    for (int i = 1; i < 3; ++i) cams[i] = scene.NewCamera().row;
  }
  // A tracker owned by the camera of shot `shot`.
  int Tracker(int shot) {
    const int t = scene.GetCount(A_TRACKER);
    scene.NewNodeTab(A_TRACKER, t);
    scene.SetInt(cams[shot], A_TRACKER, t, TrkF::Owner);
    return t;
  }
  std::vector<Rec> VLinks(int m) {
    std::vector<Rec> out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::TrackerLinks); i < n; ++i) {
      VertexTrackerLink r;
      scene.Get(DT_VTXTRKLINK, &r, sizeof r, A_MESH, m, MeshF::TrackerLinks, i);
      out.emplace_back(r.shot, r.vertex, r.tracker);
    }
    return out;
  }
  void AddTLink(int m, int tracker, int shot, int a, int b, int c) {
    TripleLink r{tracker, shot, {a, b, c}, 0.2f, 0.3f, 0.5f};
    scene.Set(DT_TRIPLELINK, &r, sizeof r, A_MESH, m, MeshF::TripleLinks,
              scene.GetSafeCount(A_MESH, m, MeshF::TripleLinks));
  }
  // (tracker, shot) of each tracker-triangle link.
  std::vector<std::pair<int, int>> TLinks(int m) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::TripleLinks); i < n; ++i) {
      TripleLink r;
      scene.Get(DT_TRIPLELINK, &r, sizeof r, A_MESH, m, MeshF::TripleLinks, i);
      out.emplace_back(r.tracker, r.shot);
    }
    return out;
  }
  int cams[3] = {};
};

TEST_F(MeshLinksTest, RecordsStayOrderedWithOneTrackerPerVertexAndShot) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  EXPECT_EQ(FindLinkedTracker(&scene, m, 3, 0), -1);  // empty list
  const int a = Tracker(0), b = Tracker(0), c = Tracker(1), d = Tracker(0);
  LinkVertexToTracker(&scene, m, 3, a);
  LinkVertexToTracker(&scene, m, 3, b);
  LinkVertexToTracker(&scene, m, 3, c);
  EXPECT_EQ(VLinks(m), (std::vector<Rec>{{0, 3, b}, {1, 3, c}}));
  // Lower vertices and shots land before, several vertices share a tracker.
  LinkVertexToTracker(&scene, m, 4, d);
  LinkVertexToTracker(&scene, m, 1, d);
  LinkVertexToTracker(&scene, m, 0, c);
  EXPECT_EQ(VLinks(m), (std::vector<Rec>{{0, 1, d}, {0, 3, b}, {0, 4, d}, {1, 0, c}, {1, 3, c}}));
  const int finds[][3] = {{3, 0, b}, {3, 1, c}, {4, 0, d}, {4, 1, -1}, {2, 0, -1}, {3, 2, -1}};
  for (const auto& f : finds) EXPECT_EQ(FindLinkedTracker(&scene, m, f[0], f[1]), f[2]) << f[0] << " " << f[1];
}

// One shot's records go from every mesh (or from one), with its
// tracker-triangle links; the other shots keep theirs unchanged.
TEST_F(MeshLinksTest, UnlinkShotTakesOnlyThatShot) {
  const int t0 = Tracker(0), t1 = Tracker(1), t2 = Tracker(2);
  int m[2];
  for (int& k : m) {
    k = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    for (int v = 0; v < 3; ++v)
      for (int t : {t0, t1, t2}) LinkVertexToTracker(&scene, k, v, t);
    AddTLink(k, t1, 1, 0, 1, 2);
    AddTLink(k, t2, 2, 0, 1, 2);
    AddTLink(k, t1, 1, 0, 1, 2);
  }
  UnlinkShot(&scene, 1, m[1]);
  EXPECT_EQ(VLinks(m[0]).size(), 9u);
  UnlinkShot(&scene, 1, -1);
  for (int k : m) {
    EXPECT_EQ(VLinks(k), (std::vector<Rec>{{0, 0, t0}, {0, 1, t0}, {0, 2, t0}, {2, 0, t2}, {2, 1, t2}, {2, 2, t2}}));
    EXPECT_EQ(TLinks(k), (std::vector<std::pair<int, int>>{{t2, 2}}));
  }
}

TEST_F(MeshLinksTest, VertexAndTrackerRemovals) {
  const int t0 = Tracker(0), u0 = Tracker(0), t1 = Tracker(1);
  auto build = [&] {
    const int k = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    LinkVertexToTracker(&scene, k, 0, t0);
    LinkVertexToTracker(&scene, k, 1, u0);
    LinkVertexToTracker(&scene, k, 2, t0);
    LinkVertexToTracker(&scene, k, 1, t1);
    AddTLink(k, t0, 0, 1, 2, 3);
    AddTLink(k, t0, 1, 0, 2, 3);  // a stale shot: the tracker still names it
    AddTLink(k, t1, 1, 0, 3, 2);
    return k;
  };
  const int a = build();
  UnlinkVertexInShot(&scene, a, 1, 0);
  EXPECT_EQ(VLinks(a), (std::vector<Rec>{{0, 0, t0}, {0, 2, t0}, {1, 1, t1}}));
  EXPECT_EQ(TLinks(a).size(), 3u);
  UnlinkVertex(&scene, a, 1);
  EXPECT_EQ(VLinks(a), (std::vector<Rec>{{0, 0, t0}, {0, 2, t0}}));
  EXPECT_EQ(TLinks(a), (std::vector<std::pair<int, int>>{{t0, 1}, {t1, 1}}));

  const int b = build();
  UnlinkTracker(&scene, t0);
  for (int k : {a, b}) EXPECT_EQ(TLinks(k), (std::vector<std::pair<int, int>>{{t1, 1}}));
  EXPECT_EQ(VLinks(b), (std::vector<Rec>{{0, 1, u0}, {1, 1, t1}}));
  DeleteAllLinks(&scene, b);
  EXPECT_TRUE(VLinks(b).empty());
  EXPECT_TRUE(TLinks(b).empty());
}

// Trackers 0 .. 9 with tracker 5 deleted: its links go and every number
// above it drops by one in both lists; the order by (shot, vertex) stays.
TEST_F(MeshLinksTest, RenumberingFollowsDeletedTrackers) {
  for (int i = 0; i < 10; ++i) Tracker(i % 2);
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
  for (int v = 0; v < 5; ++v) LinkVertexToTracker(&scene, m, v, 9 - v);  // 9, 8, 7, 6, 5
  LinkVertexToTracker(&scene, m, 5, 2);
  AddTLink(m, 5, 1, 0, 1, 2);
  AddTLink(m, 7, 1, 0, 1, 2);
  AddTLink(m, 4, 0, 0, 1, 2);
  Tab<int> map;
  for (int i = 0; i < 10; ++i) map.Append(i < 5 ? i : i == 5 ? -1 : i - 1);
  RenumberLinkTrackers(&scene, map);
  EXPECT_EQ(VLinks(m), (std::vector<Rec>{{0, 1, 7}, {0, 3, 5}, {0, 5, 2}, {1, 0, 8}, {1, 2, 6}}));
  EXPECT_EQ(TLinks(m), (std::vector<std::pair<int, int>>{{6, 1}, {4, 0}}));
}

}  // namespace
