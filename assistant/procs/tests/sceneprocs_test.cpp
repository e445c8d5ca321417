// Scene files, objects, transforms, recent files and mesh import against
// the fake listener: the words each sends, in order, and what it answers.
#include "assistant/procs/sceneprocs.h"

#include "assistant/engine/resolver.h"
#include "assistant/procs/objectprocs.h"
#include "assistant/procs/recentprocs.h"
#include "assistant/procs/tests/linkprocs.h"
#include "core/base/folders.h"

namespace {

using SceneProcs = LinkProcs;

TEST_F(SceneProcs, TheChangedMarkFollowsTheThirdWord) {
  const struct {
    std::initializer_list<const char*> words;
    const char* sent;
  } kCases[] = {
      {{"mark", "scene", "changed"}, "MARKCHANGED"},
      {{"mark", "scene", "unchanged"}, "CLEARCHANGED"},
      {{"mark", "the", "scene", "changed"}, "CLEARCHANGED"},
  };
  for (const auto& c : kCases) {
    RCLXTree* call = Node(kXList, nullptr);
    for (const char* word : c.words) call->Append(W(word));
    RCLXTree::Release(QMFchgd(nullptr, call, nullptr, &w));
    RCLXTree::Release(call);
    EXPECT_EQ(Sent(), (Lines{c.sent}));
  }
}

TEST_F(SceneProcs, OpeningAcceptsTheOpenChangeAsksToSaveThenOpensOrMerges) {
  scene.Answer("SAVEIFCHANGED", 0, "1 ");
  scene.Answer("MERGEQMF2", 2, "1 ");
  scene.Answer("OPENQMF1", 1, "1 ");
  w.face->Begin();
  w.face->AddUndo("Earlier");
  EXPECT_EQ(Call(QMFopen, {W("merge"), S("/tmp/b.qmf")}), "");
  Lines sent = Sent();
  // The lock stays to the line's end; the question and the merge run
  // under it.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "LOCK BEGIN \"Parlune: Earlier\" ACCEPT1 REDRAW");
  EXPECT_EQ(sent[1], "SAVEIFCHANGED");
  EXPECT_EQ(sent[2], "\"/tmp/b.qmf\" 1 MERGEQMF2");
  w.TidySession();
  Sent();
  EXPECT_EQ(Call(QMFopen, {W("open"), S("/tmp/a.qmf")}), "");
  sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1], "\"/tmp/a.qmf\" OPENQMF1");
}

TEST_F(SceneProcs, ACancelledSaveQuestionOpensNothing) {
  scene.Answer("SAVEIFCHANGED", 0, "0 ");
  EXPECT_EQ(Call(QMFopen, {W("merge"), S("/tmp/b.qmf")}), "operation canceled");
  EXPECT_EQ(Call(QMFsavechgd, {}), "operation canceled");
  EXPECT_EQ(Sent(), (Lines{"SAVEIFCHANGED", "SAVEIFCHANGED"}));
  scene.Answer("SAVEIFCHANGED", 0, "1 ");
  scene.Answer("OPENQMF1", 1, "0 ");
  EXPECT_EQ(Call(QMFopen, {W("open"), S("/tmp/a.qmf")}), "couldn't open or merge the file");
}

TEST_F(SceneProcs, ShotsReadTheirRulesHead) {
  scene.Answer("SAVEIFCHANGED", 0, "1 ");
  scene.Answer("ADDSHOT2", 2, "1 ");
  scene.Answer("NEWSHOT2", 2, "0 ");
  scene.Answer("NEWSTEREO3", 3, "1 ");
  RCLRule* add = Head("add shot _file", "QMFaddshot");
  EXPECT_EQ(Call(QMFaddshot, {W("add"), W("shot"), S("/s/a.mov")}, add), "");
  EXPECT_EQ(Sent(), (Lines{"\"/s/a.mov\" 0.000000000000000e+00 ADDSHOT2"}));
  RCLRule* open = Head("open _aspectpreset shot _file", "QMFaddshot");
  EXPECT_EQ(Call(QMFaddshot, {W("open"), N(1.5), W("shot"), S("/s/a.mov")}, open),
            "couldn't open the shot");
  EXPECT_EQ(Sent(), (Lines{"SAVEIFCHANGED", "\"/s/a.mov\" 1.500000000000000e+00 NEWSHOT2"}));
  RCLRule* stereo = Head("open stereo _pair", "QMFaddstereo");
  EXPECT_EQ(Call(QMFaddstereo, {W("open"), W("stereo"), L({S("/l.mov"), S("/r.mov")})}, stereo), "");
  EXPECT_EQ(Sent(), (Lines{"SAVEIFCHANGED", "\"/l.mov\" \"/r.mov\" 0.000000000000000e+00 NEWSTEREO3"}));
  EXPECT_EQ(Call(QMFaddshot, {W("add"), S("/s/a.mov")}), "this needs its rule");
  EXPECT_EQ(Call(QMFaddstereo, {W("add"), S("/s/a.mov")}), "this needs its rule");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SceneProcs, APairCopiesTheFirstAndTheLast) {
  EXPECT_EQ(Call(QMFpair, {W("a"), W("b"), W("c")}), "(a, c)");
  EXPECT_EQ(Call(QMFpair, {W("a")}), "(a, a)");
}

// A copy under another name: a titled scene gets its name and its changed
// mark back; an untitled one keeps the new name, so the next Save writes
// there rather than to a hidden ".qmf".
TEST_F(SceneProcs, SavingACopyRestoresOnlyANameTheSceneHad) {
  const struct {
    const char* name;
    const char* changed;
    Lines after;
  } kCases[] = {
      {"/s/mine.qmf", "1 ", {"\"/s/mine.qmf\" SETQMFFILENAME1 MARKCHANGED"}},
      {"/s/mine.qmf", "0 ", {"\"/s/mine.qmf\" SETQMFFILENAME1"}},
      {"", "1 ", {}},
  };
  scene.Answer("SAVEFILENOW", 0, "1 ");
  for (const auto& c : kCases) {
    scene.Answer("HASCHANGED", 0, c.changed);
    scene.Answer("QMFFILENAME", 0, std::string("\"") + c.name + "\" ");
    EXPECT_EQ(Call(QMFsavefn, {W("save"), W("as"), S("/s/copy.qmf")}), "");
    Lines expected{"HASCHANGED", "QMFFILENAME", "\"/s/copy.qmf\" SETQMFFILENAME1 SAVEFILENOW"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Sent(), expected) << c.name << c.changed;
  }
  scene.Answer("SAVEFILENOW", 0, "0 ");
  EXPECT_EQ(Call(QMFsavefn, {S("/s/copy.qmf")}), "couldn't write the file");
  EXPECT_EQ(Call(QMFsetfn, {S("/s/copy.qmf")}), "couldn't write the file");
}

TEST_F(SceneProcs, AnAspectThatIsNoSingleNumberIsRefusedAfterTheShotIsAnnounced) {
  scene.AddCamera("Camera01", 101);
  scene.tables["OBJ"][0].attrs["shot"] = "\"SHOT\" 0 ";
  RCLAtom* camera = Element("camera", 101);
  EXPECT_EQ(Call(QMFchgasp, {W("set"), A(camera), W("to"), L({N(1), N(2)})}), "not a single aspect ratio?");
  EXPECT_TRUE(AnyHas(Sent(), "0 PREVALIDATE1"));
  EXPECT_EQ(Call(QMFchgasp, {W("set"), A(camera), W("to"), N(1.85)}), "");
  EXPECT_TRUE(AnyHas(Sent(), "0 1.850000000000000e+00 SETSHOTASPECT2"));
  EXPECT_EQ(w.face->changeNames, (std::vector<std::string>{"Change aspect ratio"}));
}

TEST_F(SceneProcs, OnlyCamerasAndObjectsBecomeActive) {
  scene.AddCamera("Camera01", 101);
  EXPECT_EQ(Call(OBsetactv, {W("switch"), W("to"), A(Element("mesh", 5))}), "can only switch to a camera or object");
  EXPECT_TRUE(Sent().empty());
  w.face->Begin();
  EXPECT_EQ(Call(OBsetactv, {W("switch"), W("to"), A(Element("camera", 101))}), "");
  w.TidySession();
  const Lines sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].find("BEGIN"), sent[0].rfind("BEGIN")) << "one BEGIN: " << sent[0];
  EXPECT_TRUE(AnyHas(sent, "0 SETACTIVEOBJ1"));
  EXPECT_TRUE(AnyHas(sent, "RELOADALL"));
}

TEST_F(SceneProcs, AnObjectsOwnObjectsAreThoseItParents) {
  scene.AddCamera("Camera01", 101);
  scene.Add("OBJ", "Object01", 102);
  scene.AddCamera("Camera02", 103);
  scene.Add("OBJ", "Object02", 104);
  scene.tables["OBJ"][1].attrs["parent"] = "\"OBJ\" 0 ";
  scene.tables["OBJ"][3].attrs["parent"] = "\"OBJ\" 2 ";
  scene.tables["OBJ"][0].attrs["parent"] = "\"OBJ\" 0 ";  // never lists itself
  EXPECT_EQ(Call(OBobjcam, {W("objects"), W("of"), W("the"), A(Element("camera", 101))}),
            "(" + Id("object", 102) + ")");
  EXPECT_EQ(Call(OBobjcam, {W("objects"), W("of"), W("the"), A(Element("camera", 999))}),
            "base camera is not valid");
}

class Transforms : public LinkProcs {
 protected:
  void SetUp() override {
    LinkProcs::SetUp();
    scene.Add("OBJ", "Object01", 102);
    object = Element("object", 102);
  }
  // The values OBapplyxf sent before "ApplyTransform": number, twelve, meshes, mode.
  std::string Applied(RCLRule* rule, std::initializer_list<RCLXTree*> args) {
    EXPECT_EQ(Call(OBapplyxf, args, rule), "");
    for (const std::string& line : Sent()) {
      const size_t end = line.find(" 4 \"ApplyTransform\"");
      if (end == std::string::npos) continue;
      const size_t start = line.find("RETRIEVE1 ");
      return line.substr(start == std::string::npos ? 0 : start + 10, end - (start == std::string::npos ? 0 : start + 10));
    }
    return "not sent";
  }
  static std::string Values(std::initializer_list<double> xs, const char* after) {
    std::string s;
    char t[40];
    for (double x : xs) {
      std::snprintf(t, sizeof t, "%.15le ", x);
      s += t;
    }
    return s + after;
  }
  RCLAtom* object = nullptr;
};

TEST_F(Transforms, WithoutATransformTheIdentityGoesWithItsDefaults) {
  RCLRule* r = Head("move _object", "OBapplyxf");
  EXPECT_EQ(Applied(r, {W("move"), A(object)}),
            Values({1}, "\"DBL\" ") + Values({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "\"XFM\" ") + Values({0}, "\"DBL\" ") +
                Values({0}, "\"DBL\""));
}

TEST_F(Transforms, ToAppliesTheInverse) {
  RCLRule* r = Head("move _object to _transform", "OBapplyxf");
  RCLAtom* scale = keep(w.NewAtom("[[2,0,0], [0,2,0], [0,0,2], [1,0,0]]", w.NewNameSpace("transform")));
  EXPECT_EQ(Applied(r, {W("move"), A(object), W("to"), A(scale)}),
            Values({1}, "\"DBL\" ") + Values({0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5, -0.5, -0.0, -0.0}, "\"XFM\" ") +
                Values({0}, "\"DBL\" ") + Values({1}, "\"DBL\""));
}

TEST_F(Transforms, RepeatedHeadWordsTakeTheirDefaultsAndModesRound) {
  RCLRule* r = Head("move _object and meshes meshes in _applymode", "OBapplyxf");
  const std::string sent = Applied(r, {W("move"), A(object), W("and"), W("meshes"), W("meshes"), W("in"), N(2.6)});
  EXPECT_EQ(sent.substr(sent.size() - 2 * 28 + 1), Values({0}, "\"DBL\" ") + Values({3}, "\"DBL\"")) << sent;
}

// A singular matrix has no inverse: its zeros would collapse the object.
TEST_F(Transforms, ASingularToIsRefusedUnsent) {
  RCLRule* r = Head("move _object to _transform", "OBapplyxf");
  RCLAtom* flat = keep(w.NewAtom("[[1,0,0], [0,1,0], [0,0,0], [0,0,0]]", w.NewNameSpace("transform")));
  EXPECT_EQ(Call(OBapplyxf, {W("move"), A(object), W("to"), A(flat)}, r), "transform can't be inverted");
  EXPECT_FALSE(AnyHas(Sent(), "CALLTMSvararg1"));
  EXPECT_EQ(w.face->lockState, ChangeOpen);
  EXPECT_EQ(Call(OBapplyxf, {W("move"), A(object)}), "this needs its rule");
  EXPECT_EQ(Call(OBapplyxf, {W("move"), A(object)}, Head("move it", "OBapplyxf")), "object to transform is not valid");
}

class RecentFiles : public LinkProcs {
 protected:
  void SetUp() override {
    LinkProcs::SetUp();
    scene.words["GETMRUFILE1"] = [this](std::vector<std::string>& stack) {
      const size_t n = std::stoul(stack.back());
      stack.pop_back();
      return "\"" + (n < recent.size() ? recent[n] : std::string()) + "\" ";
    };
  }
  std::string Match(const char* pattern) { return Call(QMFmrum, {W("open"), W("recent"), S(pattern)}); }
  std::vector<std::string> recent;
};

TEST_F(RecentFiles, PatternsMatchNameAndExtensionHeadsAndTails) {
  recent = {"/s/abcyzq.qmf", "/s/abcyz.qmf", "/s/abyz.QMF", "/s/take.0012", "/s/shot.qmfx"};
  const struct {
    const char* pattern;
    const char* first;
    bool several;
  } kCases[] = {
      {"ab*yz", "/s/abcyz.qmf", true},  {"*.qmf", "/s/abcyzq.qmf", true}, {"take.*", "/s/take.0012", false},
      {"shot", "/s/shot.qmfx", false},  {"*", "/s/abcyzq.qmf", true},     {"*.qmfx", "/s/shot.qmfx", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Match(c.pattern), c.first) << c.pattern;
    EXPECT_EQ(Notes().size(), c.several ? 1u : 0u) << c.pattern;
  }
  EXPECT_EQ(Match("zz*"), "no such recent files");
  recent = {"/s/abcyzq.qmf"};
  EXPECT_EQ(Match("ab*yz"), "no such recent files") << "abcyzq does not end in yz";
}

TEST_F(RecentFiles, ByPositionAndAll) {
  recent = {"/s/a.qmf", "/s/b.qmf", "/s/c.qmf"};
  EXPECT_EQ(Call(QMFmru, {N(3), W("rd"), W("recent"), W("file")}), "/s/c.qmf");
  EXPECT_EQ(Call(QMFmru, {W("recent"), W("file")}), "/s/a.qmf");
  EXPECT_EQ(Call(QMFmru, {N(4), W("th"), W("recent"), W("file")}), "no recent file like that available");
  EXPECT_EQ(Call(QMFmruf, {}), "(/s/a.qmf, /s/b.qmf, /s/c.qmf)");
  recent.clear();
  Sent();
  EXPECT_EQ(Call(QMFmruf, {}), "()");
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(SceneProcs, FolderPreferencesOutsideTheMainProgramsAreRefusedUnsent) {
  EXPECT_EQ(Call(QMFgetpf, {N(14)}), "no such folder preference");
  EXPECT_EQ(Call(QMFgetpf, {N(-1)}), "no such folder preference");
  EXPECT_EQ(Call(QMFsetpf, {W("set"), N(20), S("/tmp")}), "no such folder preference");
  EXPECT_TRUE(Sent().empty());
  scene.Answer("PREFFOLDER1", 1, "\"/shots\" ");
  EXPECT_EQ(Call(QMFgetpf, {N(13)}), "/shots");
  w.face->CloseLink();
  char user[] = "/tmp/parlune-user";
  char* saved = UserFolder;
  UserFolder = user;
  EXPECT_EQ(Call(QMFfolder, {W("the"), W("user"), W("folder")}), "/tmp/parlune-user") << "needs no link";
  UserFolder = saved;
}

TEST_F(SceneProcs, ImportsGoByExtensionAndBindTheNewElement) {
  scene.words["READXYZ2"] = [this](std::vector<std::string>& stack) {
    stack.resize(stack.size() - 2);
    return std::to_string(scene.Add("MESH", "Points", 77)) + " ";
  };
  EXPECT_EQ(Call(QMFimmsh, {W("import"), S("model.obj.bak")}), "unknown import type");
  EXPECT_EQ(Call(QMFimmsh, {W("import"), S("scan.0001")}), "unknown import type");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Call(QMFimmsh, {W("import"), S("/p/points.XYZ")}), "");
  EXPECT_TRUE(AnyHas(Sent(), "\"/p/points.XYZ\" -1 READXYZ2"));
  RCLXTree* bound = w.resolver->LastNT(w.NewNonTerm("lidar"), nullptr, 0);
  EXPECT_EQ(Text(bound), Id("lidar", 77));
  RCLXTree::Release(bound);
  EXPECT_EQ(w.face->changeNames, (std::vector<std::string>{"import mesh"}));
}

TEST_F(SceneProcs, AReimportOfADeletedMeshReadsItAsANewOne) {
  scene.Answer("READOBJ2", 2, "0 ");
  EXPECT_EQ(Call(QMFrimmsh, {W("reimport"), A(Element("mesh", 55)), S("/m/box.obj")}), "");
  const Lines sent = Sent();
  EXPECT_TRUE(AnyHas(sent, "\"/m/box.obj\" -1 READOBJ2"));
  EXPECT_FALSE(AnyHas(sent, "\"file\""));
  EXPECT_EQ(Call(QMFrimmsh, {W("reimport"), A(Element("mesh", 55))}), "no existing mesh file name");
}

TEST_F(SceneProcs, EveryProcedureSaysWhenThereIsNoLink) {
  w.face->CloseLink();
  for (RCLProc p : {QMFchgd, QMFhaschgd, QMFsavechgd, QMFopen, QMFsetfn, QMFsavefn, QMFchgasp, QMFredraw, OBactv,
                    OBsetactv, OBobjcam, QMsayany, QMFmru, QMFmruf, QMFmrum, QMFgetpf, QMFsetpf, QMFchdir,
                    QMFcurdir, QMFimmsh, QMFrimmsh})
    EXPECT_EQ(Call(p, {W("a"), W("b"), W("c")}), "No Quillmere instance available");
}

}  // namespace
