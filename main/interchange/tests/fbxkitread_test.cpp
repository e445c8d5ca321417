// Reading FBX files back into the kit: round trips through the writer in
// every encoding, templates, node transforms in every rotation order with
// pivots, curve interpolation, refused files and hostile ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "interchange/fbxkit.h"
#include "testing/testutil.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The stream is a temporary that dies at the end of this statement, so the file is flushed and
// closed before the path is returned and a reader opens it. Binary mode keeps NULs and line ends
// byte for byte.
std::string WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A scene with a camera moving in X over two keys, a null with a child, and
// a mesh with a quad and a triangle, normals by polygon vertex through an
// index, UVs by control point and a Phong material with a file texture.
struct SmallScene {
  // The manager is declared before the scene because members are initialized in order of
  // declaration and the scene's initializer uses it. Only the manager is destroyed here.
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "Scene");
  ~SmallScene() { manager->Destroy(); }

  // The numbers below are repeated as expectations in WriterFilesReadBackInEveryEncoding, so
  // change both together. The truncation test uses the scene only as a source of realistic bytes.
  void Build() {
    FbxNode* root = scene->GetRootNode();
    FbxNode* cam = FbxNode::Create(scene, "Cam");
    FbxCamera* camera = FbxCamera::Create(manager, "CamData");
    // Only the apertures are set. FieldOfView stays unset on purpose, so that the round trip can
    // check that its default still comes through.
    camera->SetApertureWidth(1.0);
    camera->SetApertureHeight(0.5);
    cam->SetNodeAttribute(camera);
    root->AddChild(cam);

    FbxNode* parent = FbxNode::Create(scene, "Parent");
    parent->SetNodeAttribute(FbxNull::Create(manager, ""));
    parent->LclTranslation.Set(FbxDouble3(1, 2, 3));
    FbxNode* child = FbxNode::Create(scene, "Child");
    child->SetNodeAttribute(FbxNull::Create(manager, ""));
    child->LclRotation.Set(FbxDouble3(0, 0, 90));
    child->LclTranslation.Set(FbxDouble3(10, 0, 0));
    parent->AddChild(child);
    root->AddChild(parent);

    FbxNode* shape = FbxNode::Create(scene, "Shape");
    FbxMesh* mesh = FbxMesh::Create(scene, "ShapeData");
    mesh->InitControlPoints(5);
    // Point k is (k, 2k, 3k), so a coordinate tells which point it came from: point 4 is (4, 8,
    // 12), and the round trip looks for that 12.
    for (int k = 0; k < 5; ++k) mesh->SetControlPointAt(FbxVector4(k, 2 * k, 3 * k, 1), k);
    // The rows are four wide, so -1 pads the triangle and the loop below skips it. The mesh thus
    // has 4 + 3 = 7 polygon corners over 5 points, with points 1 and 2 shared by both polygons.
    const int polys[2][4] = {{0, 1, 2, 3}, {1, 4, 2, -1}};
    for (const auto& p : polys) {
      mesh->BeginPolygon();
      for (int c : p)
        if (c >= 0) mesh->AddPolygon(c);
      mesh->EndPolygon();
    }
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    FbxLayerElementNormal* n = FbxLayerElementNormal::Create(mesh, "");
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    n->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    n->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    n->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
    // There is one index for each of the 7 corners, running 0, 1, 0, 1, 0, 1, 0 over the two
    // directions. Corner 5 therefore holds 1, which is (0, 1, 0). The count has to follow the
    // polygons if they change.
    for (int k = 0; k < 7; ++k) n->GetIndexArray().Add(k % 2);
    layer->SetNormals(n);
    FbxLayerElementUV* uv = FbxLayerElementUV::Create(mesh, "map1");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    uv->SetReferenceMode(FbxLayerElement::eDirect);
    // One UV for each of the five points. Multiples of 0.25 are exact in binary, so the test can
    // compare with EXPECT_EQ: entry 3 is (0.75, 0.25).
    for (int k = 0; k < 5; ++k) uv->GetDirectArray().Add(FbxVector2(0.25 * k, 1 - 0.25 * k));
    layer->SetUVs(uv, FbxLayer::eTextureDiffuse);
    shape->SetNodeAttribute(mesh);
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene, "Red");
    phong->FindProperty("DiffuseColor").Set(FbxDouble3(1, 0, 0));
    FbxFileTexture* tex = FbxFileTexture::Create(scene, "Tex");
    tex->SetFileName("/nowhere/tex.png");
    // The texture is connected to the DiffuseColor property and not to the material itself, so the
    // reader has to restore a link between an object and a property. Only the file name is
    // compared afterwards.
    phong->FindProperty("DiffuseColor").ConnectSrcObject(tex);
    shape->AddMaterial(phong);
    root->AddChild(shape);

    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
    FbxTime a, b;
    a.SetFrame(0, FbxTime::eFrames24);
    b.SetFrame(10, FbxTime::eFrames24);
    stack->SetLocalTimeSpan(FbxTimeSpan(a, b));
    FbxAnimLayer* base = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(base);
    FbxAnimCurve* x = cam->LclTranslation.GetCurve(base, "X", true);
    // Frame 0 gets the value 0 and frame 10 the value 20. The linear kind on the first key makes
    // frame 5 come out at exactly half, 10. KeyAdd returns the index that KeySet needs, so it has
    // to come first.
    for (int f : {0, 10}) {
      FbxTime t;
      t.SetFrame(f, FbxTime::eFrames24);
      const int k = x->KeyAdd(t);
      x->KeySet(k, t, f * 2.0f, FbxAnimCurveDef::eInterpolationLinear);
    }
    scene->GetGlobalSettings().SetTimeMode(FbxTime::eFrames24);
    scene->GetGlobalSettings().SetAmbientColor(FbxColor(0.5, 0.25, 1));
  }
};

// Looks among the direct children only and returns the first match, or nullptr when there is none.
// Nodes deeper down need one call per level, as with Parent and then Child.
FbxNode* Child(FbxNode* n, const char* name) {
  for (int k = 0; k < n->GetChildCount(); ++k)
    if (std::string(n->GetChild(k)->GetName()) == name) return n->GetChild(k);
  return nullptr;
}

// Gives each test its own folder, manager and target scene. Read imports into whatever `scene`
// points to at that moment, so a test that reads several files points it at a new scene first, or
// the nodes of the earlier file would be counted too.
class FbxKitRead : public ::testing::Test {
 protected:
  void SetUp() override { dir = TestFolder(); }
  std::string dir;
  // GoogleTest constructs a new fixture object for each test, so these initializers run once per
  // test. The manager has to stay above the scene, whose initializer uses it.
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "Read");
  void TearDown() override { manager->Destroy(); }

  // `why` is filled only when Initialize refuses the file. A failure in Import returns false and
  // leaves it as it was, and success does not clear it either. Tests that check a reason therefore
  // also check that the refusal comes from Initialize. The cap is set before Initialize because it
  // has to be in force there.
  bool Read(const std::string& path, std::string* why = nullptr, size_t cap = kFbxDefaultMemoryCap) {
    FbxImporter* importer = FbxImporter::Create(manager, "");
    importer->memoryCap = cap;
    if (!importer->Initialize(path.c_str(), -1, nullptr)) {
      if (why) *why = importer->GetStatus().GetErrorString();
      return false;
    }
    return importer->Import(scene);
  }
  // Each call overwrites the same in.fbx in the test's folder, so only the last bytes read are
  // left on disk after a failure.
  bool ReadBytes(const std::string& bytes, std::string* why = nullptr,
                 size_t cap = kFbxDefaultMemoryCap) {
    return Read(WriteBytes(dir + "/in.fbx", bytes), why, cap);
  }
};

TEST_F(FbxKitRead, WriterFilesReadBackInEveryEncoding) {
  struct Case {
    int version;
    bool ascii;
  };
  // 7400 and 7500 lie on either side of the change in binary record width, and 7700 is the newest
  // version that the reader accepts. The ASCII cases take the lowest and highest of these
  // versions.
  for (const Case c : {Case{7400, false}, Case{7500, false}, Case{7700, false}, Case{7400, true},
                       Case{7700, true}}) {
    SCOPED_TRACE(std::to_string(c.version) + (c.ascii ? " ascii" : " binary"));
    SmallScene w;
    w.Build();
    const auto records = w.scene->BuildRecords(c.version, FbxDateTime());
    const std::string bytes =
        c.ascii ? EncodeFbxAscii(records, c.version) : EncodeFbxBinary(records, c.version);
    // The file is read into a manager and scene of its own, separate from both the writer's and
    // the fixture's. Whatever is found in `s` can thus only have come from the bytes.
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "Read");
    FbxImporter* importer = FbxImporter::Create(m, "");
    const std::string path = WriteBytes(dir + "/rt.fbx", bytes);
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
    ASSERT_TRUE(importer->Import(s));
    int major, minor, rev;
    importer->GetFileVersion(major, minor, rev);
    // Puts the three parts back into one number: 7, 4 and 0 give 7000 + 400 + 0 = 7400.
    EXPECT_EQ(major * 1000 + minor * 100 + rev * 10, c.version);

    FbxNode* root = s->GetRootNode();
    // The ASSERT forms guard what is dereferenced or indexed right after them, while the EXPECT
    // forms let the remaining checks of the case run.
    ASSERT_EQ(root->GetChildCount(), 3);
    FbxNode* cam = Child(root, "Cam");
    ASSERT_TRUE(cam && cam->GetCamera());
    EXPECT_EQ(cam->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eCamera);
    EXPECT_DOUBLE_EQ(cam->GetCamera()->GetApertureWidth(), 1.0);
    EXPECT_DOUBLE_EQ(cam->GetCamera()->GetApertureHeight(), 0.5);
    // The template's default comes through where the object sets nothing.
    EXPECT_NEAR(cam->GetCamera()->FindProperty("FieldOfView").GetDouble(), 25.115, 1e-3);

    FbxNode* parent = Child(root, "Parent");
    ASSERT_TRUE(parent && parent->GetNull());
    FbxNode* child = Child(parent, "Child");
    ASSERT_TRUE(child);
    // The child's origin: rotated 90° about Z, 10 along X of the parent,
    // then the parent's (1, 2, 3).
    const FbxVector4 o = child->EvaluateGlobalTransform().MultT(FbxVector4(1, 0, 0, 1));
    // The point (1, 0, 0) turns to (0, 1, 0), moves to (10, 1, 0) by the child's translation and
    // to (11, 3, 3) by the parent's. Translating before rotating would give another point, so this
    // checks the order within a node as well as the nesting.
    EXPECT_NEAR(o[0], 11, 1e-12);
    EXPECT_NEAR(o[1], 3, 1e-12);
    EXPECT_NEAR(o[2], 3, 1e-12);

    FbxMesh* mesh = Child(root, "Shape")->GetMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetControlPointsCount(), 5);
    EXPECT_EQ(mesh->GetControlPoints()[4][2], 12);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    EXPECT_EQ(mesh->GetPolygonSize(1), 3);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 1), 4);
    // The triangle has corners 0 to 2, so asking for corner 3 has to give -1 and not run on into
    // neighbouring data.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 3), -1);
    ASSERT_EQ(mesh->GetElementNormalCount(), 1);
    const FbxLayerElementNormal* n = mesh->GetElementNormal(0);
    EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(n->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    ASSERT_EQ(n->index.GetCount(), 7);
    EXPECT_EQ(n->index.GetAt(5), 1);
    EXPECT_EQ(n->direct.GetAt(1)[1], 1);
    ASSERT_EQ(mesh->GetElementUVCount(), 1);
    const FbxLayerElementUV* uv = mesh->GetElementUV(0);
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(uv->GetReferenceMode(), FbxLayerElement::eDirect);
    EXPECT_EQ(uv->direct.GetAt(3)[1], 0.25);
    ASSERT_EQ(Child(root, "Shape")->GetMaterialCount(), 1);
    FbxSurfaceMaterial* mat = Child(root, "Shape")->GetMaterial(0);
    // The cast succeeds only if the reader created the Phong class again, not just a general
    // surface material.
    ASSERT_TRUE(dynamic_cast<FbxSurfacePhong*>(mat));
    FbxProperty diffuse = mat->FindProperty("DiffuseColor");
    EXPECT_EQ(diffuse.GetDouble3()[0], 1);
    ASSERT_EQ(s->owned.size() > 0, true);
    // The property handle carries its index into the material's property list, and the record
    // there lists the objects connected to it. Exactly one source is expected, so a link read
    // twice would fail here.
    const auto& sources = mat->props[diffuse.index].sources;
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_STREQ(dynamic_cast<FbxFileTexture*>(sources[0])->GetFileName(), "/nowhere/tex.png");

    EXPECT_EQ(s->GetGlobalSettings().GetTimeMode(), FbxTime::eFrames24);
    EXPECT_DOUBLE_EQ(s->GetGlobalSettings().GetAmbientColor().mGreen, 0.25);
    std::vector<std::string> names;
    s->FillAnimStackNameArray(names);
    ASSERT_EQ(names, std::vector<std::string>{"Take 001"});
    const FbxTakeInfo* take = s->GetTakeInfo("Take 001");
    ASSERT_TRUE(take);
    FbxTime ten;
    ten.SetFrame(10, FbxTime::eFrames24);
    // The times are compared as raw ticks, without tolerance: a take's span has to survive both
    // encodings exactly.
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), ten.Get());
    // The key at frame 10 moved the camera to X = 20; halfway it is at 10.
    FbxTime five;
    five.SetFrame(5, FbxTime::eFrames24);
    EXPECT_NEAR(cam->EvaluateGlobalTransform(five).GetT()[0], 10, 1e-5);
    EXPECT_NEAR(cam->EvaluateGlobalTransform(ten).GetT()[0], 20, 1e-5);
    s->Destroy();
    m->Destroy();
  }
}

// A node under `Objects` with its template: the tree written by hand.
std::vector<FbxRecord> TemplateTree(bool ownTranslation) {
  // The header goes first, with FBXVersion as its first child, because the test of refused files
  // edits tree[0] and tree[0].children[0] by position. push_back copies, so each record is
  // completed before it is pushed.
  std::vector<FbxRecord> top;
  FbxRecord head("FBXHeaderExtension");
  head.Add("FBXVersion", FbxValue::Int(7400));
  top.push_back(head);
  FbxRecord defs("Definitions");
  // The references that Add returns are used up before a sibling is added to the same parent,
  // which keeps them valid even if the list of children moves as it grows.
  FbxRecord& type = defs.Add("ObjectType", FbxValue::String("Model"));
  FbxRecord& t = type.Add("PropertyTemplate", FbxValue::String("FbxNode"));
  t.Add("Properties70")
      .Add("P", {FbxValue::String("Lcl Translation"), FbxValue::String("Lcl Translation"),
                 FbxValue::String(""), FbxValue::String("A"), FbxValue::Double(1),
                 FbxValue::Double(2), FbxValue::Double(3)});
  top.push_back(defs);
  FbxRecord objects("Objects");
  FbxRecord& model = objects.Add("Model", {FbxValue::Long(7), FbxValue::ObjectName("N", "Model"),
                                           FbxValue::String("Null")});
  // Properties70 is written in both cases. With ownTranslation false it stays empty, so the object
  // sets nothing and (1, 2, 3) can only come from the template; otherwise (-4, 5, 6) has to win.
  FbxRecord& props = model.Add("Properties70");
  if (ownTranslation)
    props.Add("P", {FbxValue::String("Lcl Translation"), FbxValue::String("Lcl Translation"),
                    FbxValue::String(""), FbxValue::String("A"), FbxValue::Double(-4),
                    FbxValue::Double(5), FbxValue::Double(6)});
  top.push_back(objects);
  FbxRecord conn("Connections");
  // A link names the child first and the parent second, and id 0 stands for the scene's root.
  // Without this link node 7 would not be under the root, where the test looks for it.
  conn.Add("C", {FbxValue::String("OO"), FbxValue::Long(7), FbxValue::Long(0)});
  top.push_back(conn);
  return top;
}

TEST_F(FbxKitRead, TemplatesGiveDefaultsThatObjectsOverride) {
  for (bool own : {false, true}) {
    for (bool ascii : {false, true}) {
      // A new scene for each combination keeps the child count at 1. ReadBytes imports into the
      // fixture's `scene`, so that pointer is moved as well.
      FbxScene* s = FbxScene::Create(manager, "S");
      scene = s;
      const auto tree = TemplateTree(own);
      ASSERT_TRUE(ReadBytes(ascii ? EncodeFbxAscii(tree, 7400) : EncodeFbxBinary(tree, 7400)));
      ASSERT_EQ(s->GetRootNode()->GetChildCount(), 1);
      const FbxVector4 t = s->GetRootNode()->GetChild(0)->EvaluateGlobalTransform().GetT();
      EXPECT_EQ(t[0], own ? -4 : 1) << own << ascii;
      EXPECT_EQ(t[2], own ? 6 : 3) << own << ascii;
    }
  }
}

// Rotating a vector about one axis by degrees, independent of the kit's matrices.
FbxVector4 Turn(const FbxVector4& p, int axis, double degrees) {
  // i and j are the two axes that follow `axis` in cyclic order, which makes positive angles turn
  // the same way about all three. For axis 2 they are 0 and 1, so (1, 0, 0) turned by 90 degrees
  // gives (0, 1, 0). Both old values are saved first, because the second line would otherwise use
  // the already changed v[i].
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  double v[3] = {p[0], p[1], p[2]};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  const double vi = v[i], vj = v[j];
  v[i] = c * vi - s * vj;
  v[j] = s * vi + c * vj;
  return FbxVector4(v[0], v[1], v[2], 1);
}
// With k = -1 the offset is subtracted, which is how the steps below move a point into a pivot's
// frame. The result has w = 1, so it stays a point that translations act on.
FbxVector4 Add(const FbxVector4& p, const FbxDouble3& d, double k = 1) {
  return FbxVector4(p[0] + k * d[0], p[1] + k * d[1], p[2] + k * d[2], 1);
}

TEST_F(FbxKitRead, GlobalTransformComposesPivotsOffsetsAndEveryRotationOrder) {
  // The axes each order applies, first to last.
  const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  // Every step gets a nonzero value of its own, so leaving one out or swapping two changes the
  // result. The scale differs by axis for the same reason: a uniform one would commute with the
  // rotations and hide a wrong order.
  const FbxDouble3 r(30, -50, 70), pre(10, 0, -20), post(0, 15, 0);
  const FbxDouble3 t(1, 2, 3), roff(0.5, 0, 0), rp(2, -1, 4), soff(0, 0.25, 0), sp(-3, 1, 1);
  const FbxDouble3 s(2, 0.5, 3);
  for (int order = 0; order < 6; ++order) {
    FbxNode* n = FbxNode::Create(scene, "N");
    scene->GetRootNode()->AddChild(n);
    n->LclTranslation.Set(t);
    n->LclRotation.Set(r);
    n->LclScaling.Set(s);
    n->RotationOrder.Set(order);
    n->FindProperty("RotationActive").Set(true);
    n->FindProperty("PreRotation").Set(pre);
    // Only the first entry spells out std::pair, and the type of the whole list is deduced from
    // it, so it has to stay first. Each vector becomes a property record appended straight to the
    // node, with a name, a type and three numbers.
    for (auto [name, v] : {std::pair{"RotationOffset", roff}, {"RotationPivot", rp},
                           {"ScalingOffset", soff}, {"ScalingPivot", sp}, {"PostRotation", post}}) {
      FbxPropertyRec rec;
      rec.name = name;
      rec.type = FbxProperty::kVector;
      for (int k = 0; k < 3; ++k) rec.d[k] = v[k];
      n->props.push_back(rec);
    }
    const FbxVector4 p(0.3, -0.7, 1.1, 1);
    // The point through the chain, step by step from the right.
    FbxVector4 q = Add(p, sp, -1);
    q = FbxVector4(q[0] * s[0], q[1] * s[1], q[2] * s[2], 1);
    // With the numbers: p - sp is (3.3, -1.7, 0.1), scaled (6.6, -0.85, 0.3). Adding sp and soff
    // gives (3.6, 0.4, 1.3), and taking off rp leaves (1.6, 1.4, -2.7), ready to be rotated about
    // the rotation pivot.
    q = Add(Add(Add(q, sp), soff), rp, -1);
    // post⁻¹, R and pre, each in the node's order.
    for (int k = 2; k >= 0; --k) q = Turn(q, kAxes[order][k], -post[kAxes[order][k]]);
    // The inverse of a product undoes its factors last to first, so the loop above counts k down
    // and negates the angles, while this one and the next count up. Row 1 of kAxes, for example,
    // turns about X, Z and Y here, but undoes Y, Z and X above.
    for (int k = 0; k < 3; ++k) q = Turn(q, kAxes[order][k], r[kAxes[order][k]]);
    for (int k = 0; k < 3; ++k) q = Turn(q, kAxes[order][k], pre[kAxes[order][k]]);
    q = Add(Add(Add(q, rp), roff), t);
    const FbxVector4 got = n->EvaluateGlobalTransform().MultT(p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], q[k], 1e-12) << "order " << order << " axis " << k;
    // Without an active rotation the order and pre/post rotations drop out.
    n->FindProperty("RotationActive").Set(false);
    FbxVector4 plain = Add(p, sp, -1);
    plain = FbxVector4(plain[0] * s[0], plain[1] * s[1], plain[2] * s[2], 1);
    plain = Add(Add(Add(plain, sp), soff), rp, -1);
    // The rotation falls back to X, then Y, then Z, whatever RotationOrder holds. The pivots and
    // offsets still apply, so they stay in this shorter chain.
    for (int axis = 0; axis < 3; ++axis) plain = Turn(plain, axis, r[axis]);
    plain = Add(Add(Add(plain, rp), roff), t);
    const FbxVector4 got2 = n->EvaluateGlobalTransform().MultT(p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got2[k], plain[k], 1e-12) << "order " << order;
  }
}

TEST(FbxAMatrixTest, DecompositionGivesBackTranslationRotationAndScale) {
  const struct {
    double r[3];
  } cases[] = {{{10, 20, 30}}, {{-170, 80, 5}}, {{45, 90, 0}}, {{0, -90, 30}}};
  // The matrices are compared and not the angles, because different angles can give the same
  // rotation. At 90 or -90 about Y the X and Z turns act about the same line, so only a
  // combination of the two can be recovered. GetR may return any angles that rebuild the same
  // matrix.
  for (const auto& c : cases) {
    const FbxAMatrix m(FbxVector4(1, -2, 3, 1), FbxVector4(c.r[0], c.r[1], c.r[2], 0),
                       FbxVector4(2, 3, 4, 0));
    const FbxAMatrix back(m.GetT(), m.GetR(), m.GetS());
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(back.m[i][j], m.m[i][j], 1e-9) << c.r[1];
    EXPECT_NEAR(m.GetS()[1], 3, 1e-12);
    const FbxAMatrix id = m * m.Inverse();
    // i == j converts to 1 on the diagonal and 0 elsewhere, which is the identity matrix.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j, 1e-12);
  }
}

TEST(FbxCurveTest, KeysInterpolateByTheirKind) {
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "S");
  const int64_t second = FbxTime::kTicksPerSecond;
  // Both slopes describe one segment and are stored with its left key: the slope leaving that key
  // and the slope arriving at the next, in value per second. For the linear case at 0.5 s, a
  // quarter of the way, the result is 1 + 0.25 * 4 = 2. Times before the first key or after the
  // last hold the nearest key's value, as at -1 s and 9 s.
  struct Case {
    int flags;
    float rightSlope, nextLeftSlope;
    double at, want;  // at in seconds between keys 0 (value 1) and 2 (value 5)
  } cases[] = {
      {FbxAnimCurveDef::eInterpolationConstant, 0, 0, 1.0, 1},
      {FbxAnimCurveDef::eInterpolationConstant | FbxAnimCurveDef::eConstantNext, 0, 0, 1.0, 5},
      {FbxAnimCurveDef::eInterpolationLinear, 0, 0, 0.5, 2},
      {FbxAnimCurveDef::eInterpolationCubic, 0, 0, 1.0, 3},
      // Hermite at u = 0.5 with slopes 4/s over 2 s: 3 + (8 - 8) / 8 = 3; with
      // a right slope alone of 4/s: 3 + 8 / 8 = 4.
      {FbxAnimCurveDef::eInterpolationCubic, 4, 0, 1.0, 4},
      {FbxAnimCurveDef::eInterpolationCubic, 4, 4, 1.0, 3},
      {FbxAnimCurveDef::eInterpolationLinear, 0, 0, -1.0, 1},
      {FbxAnimCurveDef::eInterpolationLinear, 0, 0, 9.0, 5},
  };
  for (const Case& c : cases) {
    FbxAnimCurve* curve = FbxAnimCurve::Create(s, "");
    // The arrays run in parallel with one entry per key, so they all need the same length. The
    // second key's slopes are 0 because no segment starts there.
    curve->times = {0, 2 * second};
    curve->values = {1, 5};
    curve->flags = {c.flags, c.flags};
    curve->rightSlopes = {c.rightSlope, 0};
    curve->nextLeftSlopes = {c.nextLeftSlope, 0};
    EXPECT_NEAR(curve->Evaluate(FbxTime(static_cast<int64_t>(c.at * second))), c.want, 1e-5)
        << c.flags << " " << c.rightSlope << " " << c.at;
  }
  s->Destroy();
  m->Destroy();
}

TEST_F(FbxKitRead, OldEncryptedDxfAndForeignFilesAreRefused) {
  std::vector<FbxRecord> tree = TemplateTree(false);
  // Versions before 6.0 keep another tree; 7.0 was never released.
  std::string v5 = EncodeFbxBinary(tree, 7400), v70 = v5;
  const uint32_t five = 5800, seven = 7000;
  // The version is the 32-bit number right after the 23-byte signature. Only these four bytes
  // change and the records stay well-formed, so a refusal can only come from the number.
  std::memcpy(&v5[23], &five, 4);
  std::memcpy(&v70[23], &seven, 4);
  std::vector<FbxRecord> enc = tree;
  // Only the header's mark says that the file is encrypted. The records after it are still
  // readable, so this checks that the mark alone is enough to refuse it.
  enc[0].Add("EncryptionType", FbxValue::Int(1));
  std::vector<FbxRecord> ascii5 = tree;
  // An ASCII file carries its version in this record, so the tree has to be changed along with the
  // version given to the encoder.
  ascii5[0].children[0].values[0] = FbxValue::Int(5800);
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"binary 5800", v5, "version"},
      {"binary 7000", v70, "version"},
      {"ASCII 5.8", EncodeFbxAscii(ascii5, 5800), "version"},
      {"encrypted", EncodeFbxBinary(enc, 7400), "encrypted"},
      {"DXF", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n", "DXF"},
      {"text", "hello there, this is not FBX\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ReadBytes(c.bytes, &why)) << c.what;
    // Searching for an empty reason finds it at position 0 of any string, so for the plain text
    // and the empty file only the refusal itself is tested.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    // A refused file leaves the scene empty, which is also why all the cases can share one scene.
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0) << c.what;
  }
  // Not a regular file.
  std::string why;
  EXPECT_FALSE(Read(dir, &why));
  EXPECT_FALSE(Read(dir + "/missing.fbx", &why));
}

// A file's cost is the tree and what its geometries become: a mesh whose
// arrays the tree could hold is still refused when the points and corners
// it would make pass the cap, naming the reason.
TEST_F(FbxKitRead, GeometriesAreChargedForWhatTheyBecome) {
  std::vector<double> xyz(3000, 0.5);
  std::vector<int64_t> corners;
  // The last corner of a polygon is stored as -(index) - 1, which marks the end even for index 0.
  // The first triangle is 0, 1, -3, meaning points 0, 1 and 2. This makes 333 triangles with 999
  // corners over the 1000 points.
  for (int k = 0; k < 999; k += 3) corners.insert(corners.end(), {k, k + 1, -(k + 2) - 1});
  std::vector<FbxRecord> tree(1, FbxRecord("Objects"));
  FbxRecord& g = tree[0].Add("Geometry", {FbxValue::Long(7), FbxValue::ObjectName("m", "Geometry"),
                                         FbxValue::String("Mesh")});
  g.Add("Vertices", FbxValue::Doubles(xyz));
  g.Add("PolygonVertexIndex", FbxValue::Ints(corners));
  const std::string bytes = EncodeFbxBinary(tree, 7400);
  // The tree holds 32 kB; the mesh's thousand points and corners add 160 kB.
  std::string why;
  // 100 KiB lies between the 32 kB of the tree and the total of about 192 kB. Decoding alone would
  // fit, so the refusal shows that the mesh was charged too. The same bytes pass under 1 MiB.
  EXPECT_FALSE(ReadBytes(bytes, &why, 100 << 10));
  EXPECT_EQ(why, "file needs more memory than allowed");
  EXPECT_TRUE(ReadBytes(bytes, &why, 1 << 20)) << why;
}

// The binary bytes of one record "A" declaring `valueCount` values held in
// `body`.
std::string RecordFile(uint32_t valueCount, const std::string& body) {
  // The length is given explicitly because the signature contains NULs, where a plain string
  // literal would be cut short.
  std::string file = std::string("Kaydara FBX Binary  \0\x1a\0", 23);
  const uint32_t version = 7400;
  file.append(reinterpret_cast<const char*>(&version), 4);
  // The end is an offset from the start of the file, not a length. At this point the file holds 27
  // bytes, then come 13 for the end, count, value length and name length, and 1 for the name. An
  // 80-byte body thus ends at 121. It has to be computed before anything more is appended.
  const uint32_t end = static_cast<uint32_t>(file.size() + 13 + 1 + body.size());
  file.append(reinterpret_cast<const char*>(&end), 4);
  const uint32_t len = static_cast<uint32_t>(body.size());
  file.append(reinterpret_cast<const char*>(&valueCount), 4);
  file.append(reinterpret_cast<const char*>(&len), 4);
  file.push_back(1);
  file.push_back('A');
  file += body;
  // Thirteen zero bytes are an empty record at this version's width, which closes the list of
  // top-level records.
  file.append(13, '\0');
  return file;
}

// One array record "A" with the declared count, encoding and stored length,
// followed by the stored bytes.
std::string ArrayFile(uint32_t count, uint32_t encoding, const std::string& stored) {
  std::string body;
  auto U32 = [&](uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); };
  // 'd' announces an array of doubles. The count and encoding are written as given and may be
  // false, while the stored length is always true, so each bad case is wrong in just the field it
  // names. Encoding 0 is plain and 1 is deflated.
  body.push_back('d');
  U32(count);
  U32(encoding);
  U32(static_cast<uint32_t>(stored.size()));
  body += stored;
  return RecordFile(1, body);
}

// 64 KiB of zeros deflated as tightly as deflate goes.
std::string PackedZeros() {
  std::string zeros(1 << 16, '\0');
  // compress2 takes the size of the buffer in packedLen and leaves the size used there, so the
  // string is cut to it afterwards. Without that, the stored length would include unused bytes.
  uLongf packedLen = compressBound(zeros.size());
  std::string packed(packedLen, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedLen,
            reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9);
  packed.resize(packedLen);
  return packed;
}

TEST(FbxDecodeTest, HostileLengthsAreRefusedBeforeAllocating) {
  // 2^31 doubles deflated from a few bytes, a count the stored bytes
  // cannot hold, a lying deflate stream, and offsets outside the file.
  const std::string packed = PackedZeros();
  const std::string good = ArrayFile(8192, 1, packed);  // 8192 doubles = 64 KiB
  std::string backwards = good;
  const uint32_t tiny = 5;
  // The record starts at byte 27 with its end offset. A value of 5 points back into the signature,
  // so following it would move the reader backwards.
  std::memcpy(&backwards[27], &tiny, 4);
  std::string pastEnd = good;
  const uint32_t huge = 0x7fffffff;
  std::memcpy(&pastEnd[27], &huge, 4);
  std::string longName = good;
  // The name length is the single byte after three 32-bit fields, hence 12 past the record's
  // start. It claims 200 bytes where only the one-letter name and the array follow.
  longName[27 + 12] = char(200);
  // Each bad row contradicts itself: 9000 doubles need 72000 bytes but the stream unpacks to
  // 65536, and 100 plain doubles need 800 bytes where 80 are stored. The good row shows that the
  // builders themselves are right, so the refusals are due to the changed fields.
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"good", good, true},
      {"huge deflated count", ArrayFile(0x80000000u, 1, packed), false},
      {"count beyond the deflated data", ArrayFile(9000, 1, packed), false},
      {"plain count beyond its bytes", ArrayFile(100, 0, std::string(80, '\0')), false},
      {"not deflate", ArrayFile(8, 1, std::string(20, 'x')), false},
      {"end before the record", backwards, false},
      {"end past the file", pastEnd, false},
      {"name past the record", longName, false},
      {"unknown encoding", ArrayFile(1, 7, std::string(8, '\0')), false},
  };
  for (const auto& c : cases) {
    std::vector<FbxRecord> top;
    int version = 0;
    std::string error;
    // A cap of 1 MiB: the good file takes well under it.
    EXPECT_EQ(DecodeFbx(c.bytes, &top, &version, &error, 1 << 20), c.ok) << c.what << ": " << error;
    if (c.ok) {
      ASSERT_EQ(top.size(), 1u);
      EXPECT_EQ(top[0].values.at(0).ds.size(), 8192u);
    }
  }
  // The good file under a cap smaller than its array.
  std::vector<FbxRecord> top;
  std::string error;
  // The array unpacks to 64 KiB, twice this cap, although its packed bytes are few. The cap
  // therefore has to count the unpacked size. The version is not wanted here, so null is passed
  // for it.
  EXPECT_FALSE(DecodeFbx(good, &top, nullptr, &error, 32 << 10));
  EXPECT_NE(error.find("memory"), std::string::npos) << error;
}

TEST(FbxDecodeTest, ClaimsTheBytesCannotHoldAreRefusedUnderTheDefaultCap) {
  // Under the default cap the budget alone would let these allocate hundreds
  // of megabytes before the values ran out; the bytes' own limits refuse
  // them first.
  const std::string packed = PackedZeros();
  // 2^22 booleans would take two bytes each; three are here.
  const std::string threeBools = std::string("C\1C\0C\1", 6);
  // Each refused row has an accepted twin close to the limit. Deflate shrinks data by little more
  // than a thousand to one, which the zeros almost reach, so 8192 doubles have to pass, while 2^24
  // doubles, 128 MiB, cannot come from the same bytes.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;  // empty when the file reads
  } cases[] = {
      {"deflate as packed as it gets", ArrayFile(8192, 1, packed), ""},
      {"2^24 doubles from a few packed bytes", ArrayFile(1u << 24, 1, packed), "too large"},
      {"values as many as their bytes hold", RecordFile(3, threeBools), ""},
      {"2^22 values in six bytes", RecordFile(1u << 22, threeBools), "more values declared"},
  };
  for (const auto& c : cases) {
    std::vector<FbxRecord> top;
    std::string error;
    // !*c.reason is true when the reason is empty, so a single field says both whether the file
    // has to read and which words the error has to contain.
    EXPECT_EQ(DecodeFbx(c.bytes, &top, nullptr, &error), !*c.reason) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(FbxDecodeTest, EveryTruncationOfAFileFailsCleanlyOrReadsAPrefix) {
  SmallScene w;
  w.Build();
  for (bool ascii : {false, true}) {
    const auto records = w.scene->BuildRecords(7500, FbxDateTime());
    const std::string bytes = ascii ? EncodeFbxAscii(records, 7500) : EncodeFbxBinary(records, 7500);
    int accepted = 0;
    // Tries every seventh length of the ASCII text and every third of the binary file, starting
    // from the empty file. Most of the value lies in the decoder getting through each cut without
    // crashing. An ASCII text cut between records can still be valid, so its count is not checked.
    for (size_t n = 0; n < bytes.size(); n += ascii ? 7 : 3) {
      std::vector<FbxRecord> top;
      std::string error;
      if (DecodeFbx(bytes.substr(0, n), &top, nullptr, &error)) ++accepted;
    }
    // Binary records carry their ends and the list its null record, so a
    // cut anywhere before the footer is seen.
    if (!ascii) {
      // At 3 bytes a step, 80 cuts cover 240 bytes, which leaves room for the cuts inside the
      // footer after the null record. Many more would mean that cuts among the records were
      // accepted.
      EXPECT_LT(accepted, 80) << bytes.size();
    }
  }
}

TEST(FbxDecodeTest, NumbersBeyondEveryIntegerStayNumbers) {
  // An ASCII array with a real no integer holds, and a property of that
  // value read as an integer.
  const std::string text = "; FBX 7.4.0 project file\nA: *3 {\n\ta: 1,7.7e28,-inf\n}\n";
  std::vector<FbxRecord> top;
  std::string error;
  ASSERT_TRUE(DecodeFbx(text, &top, nullptr, &error)) << error;
  ASSERT_EQ(top.at(0).values.at(0).ds.size(), 3u);
  EXPECT_EQ(top[0].values[0].ds[1], 7.7e28);
  FbxManager* m = FbxManager::Create();
  FbxLight* light = FbxLight::Create(m, "");
  // Converting a double to an integer type that cannot hold it is undefined in C++, and NaN fits
  // none. The test fixes the result at 0 for both signs and for NaN.
  for (double v : {1e30, -1e30, std::nan("")}) {
    light->FindProperty("LightType").Set(v);
    EXPECT_EQ(light->FindProperty("LightType").GetInt(), 0) << v;
  }
  m->Destroy();
}

TEST(FbxDecodeTest, DeepNestingIsRefused) {
  FbxRecord deep("D");
  for (int k = 0; k < 200; ++k) {
    FbxRecord outer("D");
    // Each pass wraps the tree in one more record, ending 201 levels deep. Moving hands the
    // subtree over instead of copying it on every pass, and `deep` gets a new value right after it
    // was moved from.
    outer.children.push_back(std::move(deep));
    deep = std::move(outer);
  }
  for (bool ascii : {false, true}) {
    const std::vector<FbxRecord> top = {deep};
    const std::string bytes = ascii ? EncodeFbxAscii(top, 7400) : EncodeFbxBinary(top, 7400);
    std::vector<FbxRecord> out;
    std::string error;
    EXPECT_FALSE(DecodeFbx(bytes, &out, nullptr, &error)) << ascii;
    EXPECT_NE(error.find("deep"), std::string::npos) << error;
  }
}

// Objects and connections written by hand: node ids and the links between them.
std::vector<FbxRecord> LinkTree(int nodes, const std::vector<std::pair<int, int>>& links) {
  // Ids run from 1 to `nodes` with names N1, N2 and so on, and a parent of 0 is the root. The
  // links are written unchecked, so tests can ask for loops and unknown ids. Callers rely on the
  // order: top[1] holds the objects and top[2] the connections.
  std::vector<FbxRecord> top;
  FbxRecord head("FBXHeaderExtension");
  head.Add("FBXVersion", FbxValue::Int(7400));
  top.push_back(head);
  FbxRecord objects("Objects");
  for (int k = 1; k <= nodes; ++k)
    objects.Add("Model", {FbxValue::Long(k), FbxValue::ObjectName("N" + std::to_string(k), "Model"),
                          FbxValue::String("Null")});
  top.push_back(objects);
  FbxRecord conn("Connections");
  for (auto [child, parent] : links)
    conn.Add("C", {FbxValue::String("OO"), FbxValue::Long(child), FbxValue::Long(parent)});
  top.push_back(conn);
  return top;
}

TEST_F(FbxKitRead, ClusterIndexesBeyondItsWeightsAreDropped) {
  // A cluster listing more control points than weights, and the reverse:
  // only the pairs both arrays hold are read.
  for (const auto& [indexes, weights] : {std::pair<int, int>{5, 2}, {2, 5}}) {
    std::vector<FbxRecord> top = LinkTree(1, {{1, 0}});
    FbxRecord& objects = top[1];
    FbxRecord& mesh = objects.Add(
        "Geometry", {FbxValue::Long(10), FbxValue::ObjectName("M", "Geometry"), FbxValue::String("Mesh")});
    // Fifteen zeros make five points, so indexes 0 to 4 all name existing points. Only the shorter
    // of the two arrays can then limit what is read.
    mesh.Add("Vertices", FbxValue::Doubles(std::vector<double>(15, 0.0)));
    mesh.Add("PolygonVertexIndex", FbxValue::Ints({0, 1, -3}));
    objects.Add("Deformer", {FbxValue::Long(11), FbxValue::ObjectName("S", "Deformer"), FbxValue::String("Skin")});
    FbxRecord& cluster = objects.Add(
        "Deformer", {FbxValue::Long(12), FbxValue::ObjectName("C", "SubDeformer"), FbxValue::String("Cluster")});
    std::vector<int64_t> ix(indexes);
    for (int k = 0; k < indexes; ++k) ix[k] = k;
    cluster.Add("Indexes", FbxValue::Ints(ix));
    cluster.Add("Weights", FbxValue::Doubles(std::vector<double>(weights, 0.5)));
    // The chain runs upwards from the cluster: 12 under skin 11, 11 under geometry 10, and 10
    // under node 1. With any of these links missing, the checks below would not reach the cluster.
    for (auto [child, parent] : {std::pair<int, int>{10, 1}, {11, 10}, {12, 11}})
      top[2].Add("C", {FbxValue::String("OO"), FbxValue::Long(child), FbxValue::Long(parent)});
    scene = FbxScene::Create(manager, "S");
    ASSERT_TRUE(ReadBytes(EncodeFbxBinary(top, 7400))) << indexes;
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    FbxMesh* m = scene->GetRootNode()->GetChild(0)->GetMesh();
    ASSERT_TRUE(m) << indexes;
    ASSERT_EQ(m->GetDeformerCount(), 1);
    auto* skin = dynamic_cast<FbxSkin*>(m->GetDeformer(0));
    ASSERT_TRUE(skin && skin->GetClusterCount() == 1) << indexes;
    // Both cases leave min(5, 2) = min(2, 5) = 2 pairs.
    EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 2) << indexes << " indexes";
  }
}

TEST(FbxDecodeTest, BinaryVersionsOf6xAndFrom7100To7700AreRead) {
  // A file of the version's record width with only its header's version
  // changed: 6.x files have the 32-bit records of 7.4.
  for (const auto& [version, ok] :
       {std::pair<uint32_t, bool>{5999, false}, {6000, true}, {6100, true}, {6199, true}, {6200, false},
        {7000, false}, {7099, false}, {7100, true}, {7400, true}, {7700, true}, {7701, false}}) {
    // The encoder gets a version it can write, with 64-bit record fields from 7500 on and 32-bit
    // ones below, and the number is patched in afterwards. The cases sit on both sides of each
    // limit: 6000 to 6199 and 7100 to 7700 are read, and their neighbours are refused.
    std::string bytes = EncodeFbxBinary(LinkTree(1, {}), version >= 7500 ? 7500 : 7400);
    std::memcpy(&bytes[23], &version, 4);
    std::vector<FbxRecord> top;
    int read = 0;
    std::string error;
    EXPECT_EQ(DecodeFbx(bytes, &top, &read, &error), ok) << version << ": " << error;
    if (ok) {
      EXPECT_EQ(read, static_cast<int>(version));
    } else {
      EXPECT_NE(error.find("not supported"), std::string::npos) << version << ": " << error;
    }
  }
}

// Returns the number of nodes from n down, itself included, with the first call's node at the
// given depth. `deepest` is only ever raised, so the caller has to reset it between trees. Nothing
// here stops at a loop, so the count ends only because the reader has kept loops out.
int CountNodes(FbxNode* n, int depth, int* deepest) {
  *deepest = std::max(*deepest, depth);
  int c = 1;
  for (int k = 0; k < n->GetChildCount(); ++k) c += CountNodes(n->GetChild(k), depth + 1, deepest);
  return c;
}

// A 6.1 file that breaks the rules: a loop between two nodes, a node under
// itself, a link to a name never defined, a name given twice, a key list
// that runs backwards and then stops parsing, one of letters only.
TEST_F(FbxKitRead, Version6LinksAndKeysThatBreakRulesAreLeftOut) {
  // The time, value and kind of each key follow one another in the list. In X the second key's
  // time of -5 comes before the first one's 0, Y has letters where numbers belong, and Z has a
  // time with no value.
  const char* text = R"(; FBX 6.1.0 project file
FBXHeaderExtension:  {
	FBXVersion: 6100
}
Objects:  {
	Model: "Model::A", "Null" {
	}
	Model: "Model::B", "Null" {
	}
	Model: "Model::C", "Null" {
	}
	Model: "Model::C", "Null" {
	}
}
Connections:  {
	Connect: "OO", "Model::A", "Model::Scene"
	Connect: "OO", "Model::B", "Model::A"
	Connect: "OO", "Model::A", "Model::B"
	Connect: "OO", "Model::B", "Model::B"
	Connect: "OO", "Model::C", "Model::Ghost"
	Connect: "OO", "Model::Ghost", "Model::Scene"
	Connect: "OO"
}
Takes:  {
	Current: "T"
	Take: "T" {
		LocalTime: 0,46186158000
		Model: "Model::A" {
			Channel: "Transform" {
				Channel: "T" {
					Channel: "X" {
						Key: 0,1,L,-5,2,L,10,3,Q,20,4,L
					}
					Channel: "Y" {
						Key: L,L,L
					}
					Channel: "Z" {
						Key: 0
					}
				}
			}
		}
		Model: "Model::Ghost" {
			Channel: "Visibility" {
				Key: 0,1,L
			}
		}
	}
}
)";
  ASSERT_TRUE(ReadBytes(text));
  int deepest = 0;
  // A under the scene and B under A remain. A under B would close a loop and B under B is one by
  // itself. C is linked only to a name that is never defined, so neither of its two definitions
  // gets into the tree.
  EXPECT_EQ(CountNodes(scene->GetRootNode(), 0, &deepest), 3);  // root, A, B
  EXPECT_EQ(deepest, 2);
  FbxNode* a = Child(scene->GetRootNode(), "A");
  ASSERT_TRUE(a);
  FbxAnimStack* stack = scene->FindAnimStack("T");
  ASSERT_TRUE(stack);
  // The evaluation below takes only a time, so the stack it is to read has to be made current
  // first.
  scene->SetCurrentAnimationStack(stack);
  // X keeps its first key only; Y and Z have none and keep the default.
  for (const int64_t t : {int64_t(0), int64_t(20), FbxTime::kTicksPerSecond}) {
    const FbxDouble3 v = a->LclTranslation.EvaluateValue3(FbxTime(t));
    EXPECT_EQ(v[0], 1) << t;
    EXPECT_EQ(v[1], 0) << t;
    EXPECT_EQ(v[2], 0) << t;
  }
}

TEST_F(FbxKitRead, LoopsUnknownIdsAndDeepChainsStayOutOfTheTree) {
  // 1 under root, 2 under 1, 1 under 2 (a loop), 3 under an unknown id,
  // 3 under itself.
  ASSERT_TRUE(ReadBytes(EncodeFbxBinary(LinkTree(3, {{1, 0}, {2, 1}, {1, 2}, {3, 99}, {3, 3}}), 7400)));
  int deepest = 0;
  EXPECT_EQ(CountNodes(scene->GetRootNode(), 0, &deepest), 3);  // root, 1, 2
  EXPECT_EQ(deepest, 2);
  // A chain of 400 nodes, each under the one before.
  std::vector<std::pair<int, int>> chain = {{1, 0}};
  // Adds the links {2, 1} to {400, 399}, so the last node would be 400 levels below the root if
  // nothing were cut.
  for (int k = 2; k <= 400; ++k) chain.push_back({k, k - 1});
  FbxScene* s = FbxScene::Create(manager, "Chain");
  scene = s;
  ASSERT_TRUE(ReadBytes(EncodeFbxBinary(LinkTree(400, chain), 7500)));
  // Reset because CountNodes only raises it. The chain goes into a scene of its own for a similar
  // reason, as the first file's nodes would otherwise still be in the tree.
  deepest = 0;
  CountNodes(s->GetRootNode(), 0, &deepest);
  // The two bounds leave the exact limit open: the reader has to stop by 256 levels, but may not
  // drop a chain that is merely long, so at least 200 have to remain.
  EXPECT_LE(deepest, 256);
  EXPECT_GE(deepest, 200);
}

}  // namespace
