// Our FBX kit: the part of the FBX SDK's programming interface that the
// export calls, under the SDK's names, over our own writer (fbxtree.h).
//
// Objects are made by T::Create(owner, name) and belong to the manager; a
// scene writes the objects reachable from its root node, its animation
// stacks and layers, and what those objects connect to (attributes,
// materials, textures, videos, curve nodes, curves). Nothing is freed
// before the manager or the scene that made it (FbxObject::Destroy of a
// scene frees what was made for it).
//
// Properties are named, typed values of an object ("Lcl Translation",
// "FieldOfView"); an object's class declares its own with defaults, and
// FindProperty of an undeclared name gives an invalid property whose Set
// does nothing. Values set are written in the object's Properties70.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "interchange/fbxtree.h"

class FbxManager;
class FbxScene;
class FbxObject;
class FbxAnimLayer;
class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxMesh;
class FbxCamera;
class FbxLight;
class FbxNull;
class FbxSkeleton;
struct FbxAMatrix;

// ---------------------------------------------------------------- time

// 46186158000 ticks per second, as the SDK counts.
class FbxTime {
 public:
  enum EMode {
    eDefaultMode = 0,
    eFrames120,
    eFrames100,
    eFrames60,
    eFrames50,
    eFrames48,
    eFrames30,
    eFrames30Drop,
    eNTSCDropFrame,
    eNTSCFullFrame,
    ePAL,
    eFrames24,
    eFrames1000,
    eFilmFullFrame,
    eCustom,
    eFrames96,
    eFrames72,
    eFrames59dot94,
    eFrames119dot88,
    eModesCount
  };
  static constexpr int64_t kTicksPerSecond = 46186158000LL;

  FbxTime(int64_t t = 0) : ticks(t) {}
  // frame × the ticks of one frame of the mode (the custom mode and the
  // default one count at the global rate, FbxSetGlobalTimeMode).
  void SetFrame(int64_t frame, EMode mode = eDefaultMode);
  int64_t Get() const { return ticks; }
  // Whole frames of the mode in the time, counted toward zero as the SDK does.
  int64_t GetFrameCount(EMode mode = eDefaultMode) const;
  // The mode whose rate is within `precision` of the rate; eDefaultMode
  // when none is. Of modes with one rate the full-frame one is chosen.
  static EMode ConvertFrameRateToTimeMode(double rate, double precision);
  // Frames per second of a mode; the global custom rate for eCustom and
  // eDefaultMode.
  static double GetFrameRate(EMode mode);

 private:
  int64_t ticks;
};
// The mode and the custom rate that SetFrame and the default mode use.
void FbxSetGlobalTimeMode(FbxTime::EMode mode, double customRate);
// The time-code definition of newer files (0, the default of 2020 files);
// stored, for the record's sake only.
void FbxTCSetDefinition(int definition);
int FbxTCGetDefinition();

class FbxTimeSpan {
 public:
  FbxTimeSpan(FbxTime start = FbxTime(), FbxTime stop = FbxTime()) : start(start), stop(stop) {}
  FbxTime GetStart() const { return start; }
  FbxTime GetStop() const { return stop; }
  FbxTime start, stop;
};

// ---------------------------------------------------------------- values

struct FbxDouble3 {
  double v[3] = {0, 0, 0};
  FbxDouble3() = default;
  FbxDouble3(double x, double y, double z) : v{x, y, z} {}
  double operator[](int k) const { return v[k]; }
};
struct FbxDouble4 {
  double v[4] = {0, 0, 0, 0};
  FbxDouble4() = default;
  FbxDouble4(double x, double y, double z, double w) : v{x, y, z, w} {}
  double operator[](int k) const { return v[k]; }
};
using FbxVector4 = FbxDouble4;
struct FbxColor {
  double mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
  FbxColor() = default;
  FbxColor(double r, double g, double b, double a = 1) : mRed(r), mGreen(g), mBlue(b), mAlpha(a) {}
};

// An affine transform as the SDK keeps it: points are column vectors
// (p' = M · p), so a · b applies b first; the translation is column 3.
struct FbxAMatrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  FbxAMatrix() = default;
  // T · R · S, R from XYZ Euler angles in degrees (x applied first).
  FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
  FbxVector4 GetT() const { return FbxVector4(m[0][3], m[1][3], m[2][3], 1); }
  // XYZ Euler angles in degrees of the rotation with the scale taken out.
  FbxVector4 GetR() const;
  // The lengths of the axes, the first negated when the axes are mirrored.
  FbxVector4 GetS() const;
  void SetT(const FbxVector4& t);
  void SetR(const FbxVector4& r);  // keeps T, drops any scale
  FbxAMatrix operator*(const FbxAMatrix& b) const;
  FbxAMatrix Inverse() const;
  FbxVector4 MultT(const FbxVector4& p) const;
};
// The rotation of Euler angles (degrees) in the SDK's order numbering:
// 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX (the first letter applied
// first); other values act as XYZ.
FbxAMatrix FbxEulerRotation(const FbxDouble3& degrees, int order);

// ---------------------------------------------------------------- properties

class FbxProperty {
 public:
  enum Type {
    kBool,
    kInt,
    kEnum,
    kDouble,
    kNumber,
    kDouble3,
    kColor,
    kVector,
    kString,
    kTime,
    kDateTime,
    kObject,
    kCompound
  };
  FbxProperty() = default;
  FbxProperty(FbxObject* owner, int index) : owner(owner), index(index) {}

  bool IsValid() const { return owner != nullptr; }
  std::string GetName() const;
  void Set(bool v);
  void Set(int v);
  void Set(double v);
  void Set(const FbxDouble3& v);
  void Set(const char* v);
  void Set(const FbxTime& v);
  bool GetBool() const;
  int GetInt() const;
  double GetDouble() const;
  FbxDouble3 GetDouble3() const;
  std::string GetString() const;
  // The curve node of the property on the layer (made, with one channel
  // per component, when `create`); null for a property that cannot be keyed.
  FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer, bool create = false);
  // The curve of one channel ("X", "Y", "Z"; null for a one-component
  // property), made with its curve node when `create`.
  FbxAnimCurve* GetCurve(FbxAnimLayer* layer, const char* channel, bool create = false);
  FbxAnimCurve* GetCurve(FbxAnimLayer* layer, bool create = false) {
    return GetCurve(layer, nullptr, create);
  }
  // The value at the time through the curves of the owner's scene's current
  // animation stack; the stored value where no curve drives a component
  // (fbxeval.cpp).
  FbxDouble3 EvaluateValue3(FbxTime time) const;
  double EvaluateValue(FbxTime time) const { return EvaluateValue3(time)[0]; }
  // Connects an object (a texture) as a source of this property.
  bool ConnectSrcObject(FbxObject* source);

  FbxObject* owner = nullptr;
  int index = -1;
};

// One declared property of an object.
struct FbxPropertyRec {
  std::string name;
  FbxProperty::Type type = FbxProperty::kDouble;
  bool animatable = false;
  bool set = false;         // written in the object's Properties70
  double d[3] = {0, 0, 0};  // numbers, colours, vectors; bools and ints too
  int64_t i = 0;            // times
  std::string s;
  double def[3] = {0, 0, 0};  // the declared default, which templates carry
  std::string defS;
  std::vector<FbxObject*> sources;  // objects connected to the property
  FbxAnimCurveNode* curveNode = nullptr;
  // Curve nodes of further layers, which files read may hold.
  std::vector<FbxAnimCurveNode*> moreCurveNodes;
};

// ---------------------------------------------------------------- objects

class FbxObject {
 public:
  virtual ~FbxObject() = default;
  FbxObject(const FbxObject&) = delete;
  FbxObject& operator=(const FbxObject&) = delete;

  const char* GetName() const { return name.c_str(); }
  void SetName(const char* n) { name = n ? n : ""; }
  FbxProperty FindProperty(const char* propName);
  FbxManager* GetFbxManager() const { return manager; }
  // Frees the object now (a scene with everything made for it).
  virtual void Destroy();

  // Writer side: the record of the object in "Objects", its class and sub
  // class in the name and the third value, and the template it uses.
  virtual const char* FbxClass() const = 0;      // "Model", "NodeAttribute", ...
  virtual const char* FbxSubClass() const = 0;   // "Camera", "Null", "" ...
  virtual const char* TemplateName() const = 0;  // "FbxNode", "FbxCamera", ...
  virtual const char* DefinitionType() const { return FbxClass(); }  // Definitions' ObjectType
  virtual void WriteBody(FbxRecord* rec) {}                          // records before Properties70
  virtual void WriteTail(FbxRecord* rec) {}                          // records after Properties70
  // Objects this one links to as its own sources (attributes, materials,
  // videos, curves): the writer's walk and the "OO" connections.
  virtual void Sources(std::vector<FbxObject*>* out) const {}

  int64_t uniqueId = 0;
  std::string name;
  std::vector<FbxPropertyRec> props;

 protected:
  explicit FbxObject(FbxManager* manager, const char* name);
  int Declare(const char* propName, FbxProperty::Type type, bool animatable = false, double a = 0,
              double b = 0, double c = 0);
  int DeclareString(const char* propName, const char* value);
  FbxManager* manager;
  friend class FbxManager;
  friend struct FbxReadBuilder;
};

class FbxIOSettings;
class FbxIOPluginRegistry;

class FbxManager {
 public:
  static FbxManager* Create();
  void Destroy();
  ~FbxManager();

  void SetIOSettings(FbxIOSettings* settings) { ioSettings = settings; }
  FbxIOSettings* GetIOSettings() const { return ioSettings; }
  FbxIOPluginRegistry* GetIOPluginRegistry() const { return registry.get(); }

  // Keeps an object until it is destroyed or the manager goes.
  template <typename T>
  T* Adopt(T* object) {
    objects.emplace_back(object);
    return object;
  }
  void Free(FbxObject* object);
  void FreeAll(const std::unordered_set<FbxObject*>& objects);
  int64_t NextId() { return nextId++; }
  size_t ObjectCount() const { return objects.size(); }

 private:
  FbxManager();
  std::vector<std::unique_ptr<FbxObject>> objects;
  FbxIOSettings* ioSettings = nullptr;
  std::unique_ptr<FbxIOPluginRegistry> registry;
  int64_t nextId;
};

// Named export settings ("Export|AdvOptGrp|Fbx|EMBEDDED").
class FbxIOSettings : public FbxObject {
 public:
  static FbxIOSettings* Create(FbxManager* manager, const char* name);
  void SetBoolProp(const char* path, bool v);
  bool GetBoolProp(const char* path, bool fallback) const;
  void SetStringProp(const char* path, const char* v);
  std::string GetStringProp(const char* path) const;
  const char* FbxClass() const override { return "IOSettings"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return ""; }

 private:
  using FbxObject::FbxObject;
  std::vector<std::pair<std::string, std::string>> values;
};

// The writer formats: 0 "FBX binary (*.fbx)", the native one, and 1
// "FBX ascii (*.fbx)".
class FbxIOPluginRegistry {
 public:
  int GetNativeWriterFormat() const { return 0; }
  int GetWriterFormatCount() const { return 2; }
  const char* GetWriterFormatDescription(int index) const;
};

class FbxSystemUnit {
 public:
  explicit FbxSystemUnit(double cmPerUnit = 1.0) : scale(cmPerUnit) {}
  double GetScaleFactor() const { return scale; }
  static const FbxSystemUnit mm, cm, dm, m, km, Inch, Foot, Yard, Mile;

 private:
  double scale;
};

class FbxDateTime {
 public:
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  static FbxDateTime currentDateTimeGMT();
  std::string toString() const;  // "28/12/2026 11:04:05.000"
};

// ---------------------------------------------------------------- scene content

class FbxNodeAttribute : public FbxObject {
 public:
  // The SDK's attribute type numbers.
  enum EType {
    eUnknown,
    eNull,
    eMarker,
    eSkeleton,
    eMesh,
    eNurbs,
    ePatch,
    eCamera,
    eCameraStereo,
    eCameraSwitcher,
    eLight,
    eOpticalReference,
    eOpticalMarker,
    eNurbsCurve,
    eTrimNurbsSurface,
    eBoundary,
    eNurbsSurface,
    eShape,
    eLODGroup,
    eSubDiv,
    eCachedEffect,
    eLine
  };
  virtual int GetAttributeType() const { return eUnknown; }
  const char* FbxClass() const override { return "NodeAttribute"; }
  void WriteBody(FbxRecord* rec) override;

 protected:
  using FbxObject::FbxObject;
};

class FbxSurfaceMaterial;

class FbxNode : public FbxObject {
 public:
  static FbxNode* Create(FbxManager* manager, const char* name);
  static FbxNode* Create(FbxScene* scene, const char* name);

  bool AddChild(FbxNode* child);  // moves it from its former parent
  FbxNode* GetParent() const { return parent; }
  int GetChildCount() const { return static_cast<int>(children.size()); }
  FbxNode* GetChild(int k) const { return children[k]; }
  FbxNodeAttribute* SetNodeAttribute(FbxNodeAttribute* attribute);  // the previous one
  FbxNodeAttribute* GetNodeAttribute() const { return attribute; }
  FbxMesh* GetMesh() const;  // the attribute when it is a mesh, else null
  // The attribute when it is of that kind, else null (fbxeval.cpp).
  FbxCamera* GetCamera() const;
  FbxLight* GetLight() const;
  FbxNull* GetNull() const;
  FbxSkeleton* GetSkeleton() const;
  void SetVisibility(bool visible);
  bool GetVisibility() const;
  int AddMaterial(FbxSurfaceMaterial* material);
  void RemoveAllMaterials() { materials.clear(); }
  int GetMaterialCount() const { return static_cast<int>(materials.size()); }
  FbxSurfaceMaterial* GetMaterial(int k) const {
    return k >= 0 && k < GetMaterialCount() ? materials[k] : nullptr;
  }
  // The node's placement in the world at the time, its properties taken
  // through the scene's current animation stack (fbxeval.cpp):
  // parent · T · Roff · Rp · Rpre · R · Rpost⁻¹ · Rp⁻¹ · Soff · Sp · S · Sp⁻¹,
  // R and the pre- and post-rotations in the node's rotation order (XYZ,
  // without pre- and post-rotations, when its rotation is not active).
  FbxAMatrix EvaluateGlobalTransform(FbxTime time = FbxTime(kInfinite));
  FbxAMatrix EvaluateLocalTransform(FbxTime time = FbxTime(kInfinite));
  // The SDK's infinite time: the values without animation.
  static constexpr int64_t kInfinite = 0x7fffffffffffffffLL;

  const char* FbxClass() const override { return "Model"; }
  const char* FbxSubClass() const override;
  const char* TemplateName() const override { return "FbxNode"; }
  void WriteBody(FbxRecord* rec) override;
  void WriteTail(FbxRecord* rec) override;
  void Sources(std::vector<FbxObject*>* out) const override;

  FbxProperty LclTranslation, LclRotation, LclScaling, RotationOrder;
  FbxNode* parent = nullptr;
  std::vector<FbxNode*> children;
  FbxNodeAttribute* attribute = nullptr;
  std::vector<FbxSurfaceMaterial*> materials;

 private:
  FbxNode(FbxManager* manager, const char* name);
};

class FbxNull : public FbxNodeAttribute {
 public:
  static FbxNull* Create(FbxManager* manager, const char* name);
  int GetAttributeType() const override { return eNull; }
  const char* FbxSubClass() const override { return "Null"; }
  const char* TemplateName() const override { return "FbxNull"; }
  void WriteBody(FbxRecord* rec) override;

 private:
  FbxNull(FbxManager* manager, const char* name);
};

class FbxCamera : public FbxNodeAttribute {
 public:
  enum EAspectRatioMode { eWindowSize, eFixedRatio, eFixedResolution, eFixedWidth, eFixedHeight };
  enum EApertureMode { eHorizAndVert, eHorizontal, eVertical, eFocalLength };
  static FbxCamera* Create(FbxManager* manager, const char* name);
  int GetAttributeType() const override { return eCamera; }
  double GetApertureWidth();
  double GetApertureHeight();
  int GetApertureMode();
  void SetAspect(int mode, double width, double height);
  void SetPixelRatio(double ratio);
  void SetApertureMode(int mode);
  void SetApertureFormat(int format);
  void SetApertureWidth(double inches);
  void SetApertureHeight(double inches);
  void SetBackPlateFitImage(bool fit);
  const char* FbxSubClass() const override { return "Camera"; }
  const char* TemplateName() const override { return "FbxCamera"; }
  void WriteBody(FbxRecord* rec) override;

 private:
  FbxCamera(FbxManager* manager, const char* name);
};

class FbxLight : public FbxNodeAttribute {
 public:
  enum EType { ePoint, eDirectional, eSpot };
  static FbxLight* Create(FbxManager* manager, const char* name);
  int GetAttributeType() const override { return eLight; }
  const char* FbxSubClass() const override { return "Light"; }
  const char* TemplateName() const override { return "FbxLight"; }
  void WriteBody(FbxRecord* rec) override;

 private:
  FbxLight(FbxManager* manager, const char* name);
};

class FbxMarker : public FbxNodeAttribute {
 public:
  enum EType { eStandard, eOptical, eEffectorFK, eEffectorIK };
  static FbxMarker* Create(FbxManager* manager, const char* name);
  int GetAttributeType() const override { return eMarker; }
  void SetType(int type) { markerType = type; }
  const char* FbxSubClass() const override { return "Marker"; }
  const char* TemplateName() const override { return "FbxMarker"; }
  void WriteBody(FbxRecord* rec) override;
  int markerType = eStandard;

 private:
  FbxMarker(FbxManager* manager, const char* name);
};

// A polyline: control points and an index array whose ends of lines are
// marked.
class FbxLine : public FbxNodeAttribute {
 public:
  static FbxLine* Create(FbxManager* manager, const char* name);
  int GetAttributeType() const override { return eLine; }
  void InitControlPoints(int count) { points.assign(count, FbxVector4(0, 0, 0, 1)); }
  void SetControlPointAt(const FbxVector4& p, int k);
  int GetControlPointsCount() const { return static_cast<int>(points.size()); }
  void SetIndexArraySize(int count);
  bool SetPointIndexAt(int pointIndex, int k, bool endOfLine);
  void ComputeBBox();
  const char* FbxClass() const override { return "Geometry"; }
  const char* FbxSubClass() const override { return "Line"; }
  const char* TemplateName() const override { return "FbxLine"; }
  void WriteBody(FbxRecord* rec) override;
  void WriteTail(FbxRecord* rec) override;

  std::vector<FbxVector4> points;
  std::vector<int> indices;
  std::vector<bool> ends;
  FbxDouble3 bboxMin, bboxMax;

 private:
  FbxLine(FbxManager* manager, const char* name);
};

// A material layer element: which material each polygon uses.
class FbxLayerElement {
 public:
  enum EMappingMode { eNone, eByControlPoint, eByPolygonVertex, eByPolygon, eByEdge, eAllSame };
  enum EReferenceMode { eDirect, eIndex, eIndexToDirect };
  virtual ~FbxLayerElement() = default;
  void SetMappingMode(int mode) { mappingMode = mode; }
  void SetReferenceMode(int mode) { referenceMode = mode; }
  int GetMappingMode() const { return mappingMode; }
  int GetReferenceMode() const { return referenceMode; }
  std::string name;
  int mappingMode = eAllSame, referenceMode = eIndexToDirect;
};
class FbxLayerElementMaterial : public FbxLayerElement {
 public:
  // Owned by the mesh it is made for.
  static FbxLayerElementMaterial* Create(FbxMesh* owner, const char* name);
  struct IndexArray {
    std::vector<int> items;
    int Add(int v) {
      items.push_back(v);
      return static_cast<int>(items.size()) - 1;
    }
    int GetCount() const { return static_cast<int>(items.size()); }
  };
  IndexArray& GetIndexArray() { return indices; }
  IndexArray indices;
};
struct FbxVector2 {
  double v[2] = {0, 0};
  FbxVector2() = default;
  FbxVector2(double u, double w) : v{u, w} {}
  double operator[](int k) const { return v[k]; }
};
// The values of a layer element, and the indices into them.
template <typename T>
struct FbxLayerElementArray {
  std::vector<T> items;
  int Add(const T& v) {
    items.push_back(v);
    return static_cast<int>(items.size()) - 1;
  }
  int GetCount() const { return static_cast<int>(items.size()); }
  const T& GetAt(int k) const { return items[k]; }
};
// Normals (x, y, z, w) by control point, polygon corner or polygon.
class FbxLayerElementNormal : public FbxLayerElement {
 public:
  static FbxLayerElementNormal* Create(FbxMesh* owner, const char* name);
  FbxLayerElementArray<FbxVector4>& GetDirectArray() { return direct; }
  FbxLayerElementArray<int>& GetIndexArray() { return index; }
  FbxLayerElementArray<FbxVector4> direct;
  FbxLayerElementArray<int> index;
};
// Texture coordinates of one UV set, named by the element.
class FbxLayerElementUV : public FbxLayerElement {
 public:
  static FbxLayerElementUV* Create(FbxMesh* owner, const char* name);
  FbxLayerElementArray<FbxVector2>& GetDirectArray() { return direct; }
  FbxLayerElementArray<int>& GetIndexArray() { return index; }
  FbxLayerElementArray<FbxVector2> direct;
  FbxLayerElementArray<int> index;
};
class FbxLayer {
 public:
  // The texture channels a UV set can serve.
  enum { eTextureDiffuse = 14, eTextureEmissive = 16, eTextureTransparency = 26 };
  void SetMaterials(FbxLayerElementMaterial* element) { materials = element; }
  FbxLayerElementMaterial* GetMaterials() const { return materials; }
  void SetNormals(FbxLayerElementNormal* element) { normals = element; }
  FbxLayerElementNormal* GetNormals() const { return normals; }
  // One UV set per channel; setting a channel again replaces its set.
  void SetUVs(FbxLayerElementUV* element, int channel);
  FbxLayerElementUV* GetUVs(int channel) const;
  FbxLayerElementMaterial* materials = nullptr;
  FbxLayerElementNormal* normals = nullptr;
  std::vector<std::pair<int, FbxLayerElementUV*>> uvs;  // in the order set
};

// A polygon mesh: control points, polygons and layers.
class FbxMesh : public FbxNodeAttribute {
 public:
  static FbxMesh* Create(FbxManager* manager, const char* name);
  static FbxMesh* Create(FbxScene* scene, const char* name);
  ~FbxMesh() override;
  int GetAttributeType() const override { return eMesh; }
  int GetPolygonSize(int p) const {
    if (p < 0 || p >= GetPolygonCount()) return -1;
    const int end = p + 1 < GetPolygonCount() ? polygonStarts[p + 1]
                                              : static_cast<int>(polygonVertices.size());
    return end - polygonStarts[p];
  }
  // The control point of corner k of polygon p; -1 outside the polygon.
  int GetPolygonVertex(int p, int k) const {
    const int n = GetPolygonSize(p);
    return k >= 0 && k < n ? polygonVertices[polygonStarts[p] + k] : -1;
  }
  const FbxVector4* GetControlPoints() const { return points.empty() ? nullptr : points.data(); }
  int GetElementNormalCount() const;
  FbxLayerElementNormal* GetElementNormal(int k) const;
  int GetElementUVCount() const;
  FbxLayerElementUV* GetElementUV(int k) const;
  void InitControlPoints(int count) {
    points.assign(count > 0 ? count : 0, FbxVector4(0, 0, 0, 1));
  }
  void SetControlPointAt(const FbxVector4& p, int k);
  int GetControlPointsCount() const { return static_cast<int>(points.size()); }
  void BeginPolygon() { polygonStarts.push_back(static_cast<int>(polygonVertices.size())); }
  void AddPolygon(int controlPoint) { polygonVertices.push_back(controlPoint); }
  void EndPolygon() {}
  int GetPolygonCount() const { return static_cast<int>(polygonStarts.size()); }
  // The edge list, called once the polygons are added: one entry per pair
  // of control points that a polygon side joins, in polygon and corner
  // order, each the polygon-vertex index of the first corner met that
  // starts such a side. Written as the geometry's "Edges".
  void BuildMeshEdgeArray();
  int GetMeshEdgeCount() const { return static_cast<int>(edges.size()); }
  int CreateLayer();  // the new layer's index
  int GetLayerCount() const { return static_cast<int>(layers.size()); }
  FbxLayer* GetLayer(int k) { return k >= 0 && k < GetLayerCount() ? layers[k].get() : nullptr; }
  const char* FbxClass() const override { return "Geometry"; }
  const char* FbxSubClass() const override { return "Mesh"; }
  const char* TemplateName() const override { return "FbxMesh"; }
  void WriteTail(FbxRecord* rec) override;

  std::vector<FbxVector4> points;
  std::vector<int> polygonStarts, polygonVertices;
  std::vector<int> edges;
  std::vector<std::unique_ptr<FbxLayer>> layers;
  std::vector<std::unique_ptr<FbxLayerElement>> elements;
  // Deformers of the geometry (vertex caches), in the order added.
  int AddDeformer(FbxObject* deformer);
  int GetDeformerCount() const { return static_cast<int>(deformers.size()); }
  FbxObject* GetDeformer(int k) const {
    return k >= 0 && k < GetDeformerCount() ? deformers[k] : nullptr;
  }
  void Sources(std::vector<FbxObject*>* out) const override;
  std::vector<FbxObject*> deformers;

 private:
  FbxMesh(FbxManager* manager, const char* name);
};

// The outcome of a call that can fail, with the reason.
class FbxStatus {
 public:
  bool Error() const { return !text.empty(); }
  const char* GetErrorString() const { return text.c_str(); }
  void SetCode(const char* why) { text = why ? why : ""; }
  void Clear() { text.clear(); }

 private:
  std::string text;
};

// The FBX record of an external point cache: its file relative to the FBX
// file's folder and absolute, and its format (1 PC2, 2 the Maya cache).
class FbxCache : public FbxObject {
 public:
  enum EFileFormat { eUnknownFileFormat, eMaxPointCacheV2, eMayaCache };
  static FbxCache* Create(FbxScene* scene, const char* name);
  void SetCacheFileName(const char* relative, const char* absolute);
  void SetCacheFileFormat(int format);
  std::string GetCacheFileName() const { return relativeName; }
  std::string GetAbsoluteFileName() const { return absoluteName; }
  int GetCacheFileFormat() const { return fileFormat; }
  ~FbxCache() override;

  // Writing the cache file (fbxcache.cpp). The Maya cache: one channel in
  // one data file, `dataType` 6 (three floats a point) in 64-bit (format 1)
  // ".mcx" data beside the ".xml" description, times at 6000 ticks a second.
  bool OpenFileForWrite(int fileCount, double frameRate, const char* channel, int dataFormat,
                        int dataType, const char* interpretation, FbxStatus* status);
  int GetChannelIndex(const char* channel) const;
  bool BeginWriteAt(FbxTime time, FbxStatus* status);
  bool Write(int channel, FbxTime time, const float* points, unsigned int count,
             FbxStatus* status);
  bool EndWriteAt(FbxStatus* status);
  // The PC2 file: `sampleCount` samples of `pointCount` points from
  // `startFrame`; sample i is written from three doubles a point.
  bool OpenFileForWrite(double startFrame, double frameRate, unsigned int sampleCount,
                        unsigned int pointCount, FbxStatus* status);
  bool Write(unsigned int sampleIndex, const double* points, FbxStatus* status);
  // Completes the files; false (with the reason) when any write failed.
  bool CloseFile(FbxStatus* status);

  const char* FbxClass() const override { return "Cache"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return "FbxCache"; }

 private:
  FbxCache(FbxManager* manager, const char* name);
  bool Fail(FbxStatus* status, const char* why);
  std::string relativeName, absoluteName;
  int fileFormat = 0;
  // The open file and what the writes need of it.
  std::FILE* file = nullptr;
  bool failed = false;
  std::string channelName, interpretation;
  double rate = 24;
  unsigned int points = 0, samples = 0;
  int64_t firstTick = 0, lastTick = 0;
  int frames = 0;
  bool inFrame = false;
};

// Drives a geometry's control points from a cache's channel.
class FbxVertexCacheDeformer : public FbxObject {
 public:
  static FbxVertexCacheDeformer* Create(FbxScene* scene, const char* name);
  void SetCache(FbxCache* c) { cache = c; }
  FbxCache* GetCache() const { return cache; }
  const char* FbxClass() const override { return "Deformer"; }
  const char* FbxSubClass() const override { return "VertexCacheDeformer"; }
  const char* TemplateName() const override { return "FbxVertexCacheDeformer"; }
  void Sources(std::vector<FbxObject*>* out) const override;

 private:
  FbxVertexCacheDeformer(FbxManager* manager, const char* name);
  FbxCache* cache = nullptr;
};

class FbxSurfaceMaterial : public FbxObject {
 public:
  const char* FbxClass() const override { return "Material"; }
  const char* FbxSubClass() const override { return ""; }
  void Sources(std::vector<FbxObject*>* out) const override;

 protected:
  using FbxObject::FbxObject;
};

class FbxSurfacePhong : public FbxSurfaceMaterial {
 public:
  static FbxSurfacePhong* Create(FbxScene* scene, const char* name);
  const char* TemplateName() const override { return "FbxSurfacePhong"; }
  void WriteBody(FbxRecord* rec) override;

 private:
  FbxSurfacePhong(FbxManager* manager, const char* name);
};

class FbxSurfaceLambert : public FbxSurfaceMaterial {
 public:
  static FbxSurfaceLambert* Create(FbxScene* scene, const char* name);
  const char* TemplateName() const override { return "FbxSurfaceLambert"; }

 private:
  FbxSurfaceLambert(FbxManager* manager, const char* name);
};

// A joint of a skeleton: 0 root, 1 limb, 2 limb node, 3 effector.
class FbxSkeleton : public FbxNodeAttribute {
 public:
  enum EType { eRoot, eLimb, eLimbNode, eEffector };
  static FbxSkeleton* Create(FbxScene* scene, const char* name);
  int GetAttributeType() const override { return eSkeleton; }
  void SetSkeletonType(int type) { skeletonType = type; }
  int GetSkeletonType() const { return skeletonType; }
  void SetLimbNodeColor(const FbxColor& c);
  const char* FbxSubClass() const override;
  const char* TemplateName() const override { return "FbxSkeleton"; }
  void WriteBody(FbxRecord* rec) override;
  int skeletonType = eRoot;

 private:
  FbxSkeleton(FbxManager* manager, const char* name);
};

// A node attribute of a kind the kit cannot read; it keeps its type.
class FbxOtherAttribute : public FbxNodeAttribute {
 public:
  static FbxOtherAttribute* Create(FbxManager* manager, const char* name, int type,
                                   const std::string& subClass);
  int GetAttributeType() const override { return type; }
  const char* FbxSubClass() const override { return subClass.c_str(); }
  const char* TemplateName() const override { return ""; }
  int type = eUnknown;
  std::string subClass;

 private:
  using FbxNodeAttribute::FbxNodeAttribute;
};

// A bone's influence on a skinned geometry: the control points it moves,
// their weights, and the bind poses of the geometry (transform) and of the
// bone (transform link).
class FbxCluster : public FbxObject {
 public:
  enum ELinkMode { eNormalize, eAdditive, eTotalOne };
  static FbxCluster* Create(FbxScene* scene, const char* name);
  void SetLink(FbxNode* node) { link = node; }
  FbxNode* GetLink() const { return link; }
  void SetLinkMode(int mode) { linkMode = mode; }
  int GetLinkMode() const { return linkMode; }
  void SetTransformMatrix(const FbxAMatrix& t) { transform = t; }
  FbxAMatrix& GetTransformMatrix(FbxAMatrix& t) const { return t = transform; }
  void SetTransformLinkMatrix(const FbxAMatrix& t) { transformLink = t; }
  FbxAMatrix& GetTransformLinkMatrix(FbxAMatrix& t) const { return t = transformLink; }
  void AddControlPointIndex(int index, double weight) {
    indices.push_back(index);
    weights.push_back(weight);
  }
  int GetControlPointIndicesCount() const { return static_cast<int>(indices.size()); }
  const int* GetControlPointIndices() const { return indices.data(); }
  const double* GetControlPointWeights() const { return weights.data(); }
  const char* FbxClass() const override { return "Deformer"; }
  const char* FbxSubClass() const override { return "Cluster"; }
  const char* TemplateName() const override { return ""; }
  const char* DefinitionType() const override { return "Deformer"; }
  void WriteTail(FbxRecord* rec) override;
  void Sources(std::vector<FbxObject*>* out) const override;

  FbxNode* link = nullptr;
  int linkMode = eNormalize;
  FbxAMatrix transform, transformLink;
  std::vector<int> indices;
  std::vector<double> weights;

 private:
  using FbxObject::FbxObject;
};

class FbxSkin : public FbxObject {
 public:
  enum EType { eRigid, eLinear, eDualQuaternion, eBlend };
  static FbxSkin* Create(FbxScene* scene, const char* name);
  void SetSkinningType(int type) { skinningType = type; }
  int GetSkinningType() const { return skinningType; }
  bool AddCluster(FbxCluster* cluster);
  int GetClusterCount() const { return static_cast<int>(clusters.size()); }
  FbxCluster* GetCluster(int k) const {
    return k >= 0 && k < GetClusterCount() ? clusters[k] : nullptr;
  }
  const char* FbxClass() const override { return "Deformer"; }
  const char* FbxSubClass() const override { return "Skin"; }
  const char* TemplateName() const override { return ""; }
  void WriteTail(FbxRecord* rec) override;
  void Sources(std::vector<FbxObject*>* out) const override;
  int skinningType = eLinear;
  std::vector<FbxCluster*> clusters;

 private:
  using FbxObject::FbxObject;
};

// A blend-shape deformer read from a file; the kit keeps only that it is one.
class FbxBlendShape : public FbxObject {
 public:
  const char* FbxClass() const override { return "Deformer"; }
  const char* FbxSubClass() const override { return "BlendShape"; }
  const char* TemplateName() const override { return ""; }

 private:
  using FbxObject::FbxObject;
  friend struct FbxReadBuilder;
};

class FbxVideo;

class FbxFileTexture : public FbxObject {
 public:
  enum ETextureUse { eStandard };
  enum EMappingType { eNull, ePlanar, eSpherical, eCylindrical, eBox, eFace, eUV };
  enum EMaterialUse { eModelMaterial, eDefaultMaterial };
  enum EBlendMode { eTranslucent, eAdditive, eModulate, eModulate2, eOver };
  enum EAlphaSource { eNone, eRGBIntensity, eBlack };
  static FbxFileTexture* Create(FbxScene* scene, const char* name);
  void SetBlendMode(int mode) { blendMode = mode; }
  void SetAlphaSource(int source) { alphaSource = source; }
  void SetTextureUse(int use) { textureUse = use; }
  void SetMappingType(int type) { mappingType = type; }
  void SetMaterialUse(int use) { materialUse = use; }
  void SetSwapUV(bool swap) { swapUV = swap; }
  void SetTranslation(double u, double v);
  void SetScale(double u, double v);
  void SetRotation(double u, double v, double w = 0);
  bool SetFileName(const char* path) {
    fileName = path ? path : "";
    return true;
  }
  const char* GetFileName() const { return fileName.c_str(); }
  const char* GetRelativeFileName() const { return relativeFileName.c_str(); }
  std::string relativeFileName;  // read from files
  const char* FbxClass() const override { return "Texture"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return "FbxFileTexture"; }
  void WriteBody(FbxRecord* rec) override;
  void Sources(std::vector<FbxObject*>* out) const override;

  FbxProperty UVSet;
  std::string fileName;
  int textureUse = eStandard, mappingType = eUV, materialUse = eModelMaterial;
  int blendMode = eTranslucent, alphaSource = eNone;
  bool swapUV = false;
  FbxVideo* video = nullptr;  // its clip, set when the video is made with it as container

 private:
  FbxFileTexture(FbxManager* manager, const char* name);
};

class FbxVideo : public FbxObject {
 public:
  enum EInterlaceMode {
    eNone,
    eFields,
    eHalfEven,
    eHalfOdd,
    eFullEven,
    eFullOdd,
    eFullEvenOdd,
    eFullOddEven
  };
  // `container` (a texture) takes the video as its clip.
  static FbxVideo* Create(FbxObject* container, const char* name);
  void SetImageSequence(bool on);
  void SetImageSequenceOffset(int offset);
  void SetPlaySpeed(double speed);
  void SetInterlaceMode(int mode);
  void SetFreeRunning(bool on);
  void SetLoop(bool on);
  bool SetFileName(const char* path);
  const char* FbxClass() const override { return "Video"; }
  const char* FbxSubClass() const override { return "Clip"; }
  const char* TemplateName() const override { return "FbxVideo"; }
  void WriteBody(FbxRecord* rec) override;
  void WriteTail(FbxRecord* rec) override;

  std::string fileName;
  std::string content;  // the embedded file, when the export embeds media

 private:
  FbxVideo(FbxManager* manager, const char* name);
  friend struct FbxReadBuilder;
};

// ---------------------------------------------------------------- animation

class FbxAnimCurveDef {
 public:
  static constexpr int eInterpolationConstant = 2, eInterpolationLinear = 4,
                       eInterpolationCubic = 8;
  static constexpr int eTangentAuto = 256;
  static constexpr int eConstantNext = 256;  // with constant interpolation
  static constexpr int eWeightedNone = 0;
  static constexpr float sDEFAULT_WEIGHT = 0.333333f;
  static constexpr float sDEFAULT_VELOCITY = 0.0f;
};

class FbxAnimCurve : public FbxObject {
 public:
  static FbxAnimCurve* Create(FbxScene* scene, const char* name);
  void KeyModifyBegin() {}
  void KeyModifyEnd() {}
  // Adds a key at the time (replacing one there); its index.
  int KeyAdd(FbxTime time, int* last = nullptr);
  void KeySet(int index, FbxTime time, float value,
              int interpolation = FbxAnimCurveDef::eInterpolationCubic,
              int tangentMode = FbxAnimCurveDef::eTangentAuto, float rightSlope = 0,
              float nextLeftSlope = 0, int weightedMode = FbxAnimCurveDef::eWeightedNone,
              float rightWeight = FbxAnimCurveDef::sDEFAULT_WEIGHT,
              float nextLeftWeight = FbxAnimCurveDef::sDEFAULT_WEIGHT,
              float rightVelocity = FbxAnimCurveDef::sDEFAULT_VELOCITY,
              float nextLeftVelocity = FbxAnimCurveDef::sDEFAULT_VELOCITY);
  int KeyGetCount() const { return static_cast<int>(times.size()); }
  FbxTime KeyGetTime(int k) const { return FbxTime(times[k]); }
  float KeyGetValue(int k) const { return values[k]; }
  const char* FbxClass() const override { return "AnimationCurve"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return ""; }
  void WriteBody(FbxRecord* rec) override;

  // The value at the time (fbxeval.cpp): constant keys hold their value
  // (or, with eConstantNext, the next key's), linear keys interpolate,
  // cubic keys follow their slopes as a Hermite segment; before the first
  // key its value, after the last the last's.
  float Evaluate(FbxTime time) const;

  std::vector<int64_t> times;
  std::vector<float> values;
  std::vector<int32_t> flags;
  // Per key, read from files: the slope leaving it and the slope arriving
  // at the next key, in value per second.
  std::vector<float> rightSlopes, nextLeftSlopes;

 private:
  using FbxObject::FbxObject;
  friend class FbxProperty;
};

class FbxAnimCurveNode : public FbxObject {
 public:
  const char* FbxClass() const override { return "AnimationCurveNode"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return "FbxAnimCurveNode"; }
  void Sources(std::vector<FbxObject*>* out) const override;
  FbxAnimCurve* Curve(int channel) const { return curves[channel]; }

  FbxAnimLayer* layer = nullptr;
  FbxObject* target = nullptr;  // the animated object
  std::string targetProperty;
  int channelCount = 0;
  FbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
  double defaults[3] = {0, 0, 0};  // read from files: the channels' values without a curve

 private:
  FbxAnimCurveNode(FbxManager* manager, const char* name);
  friend class FbxProperty;
  friend struct FbxReadBuilder;
};

class FbxAnimStack;

class FbxAnimLayer : public FbxObject {
 public:
  static FbxAnimLayer* Create(FbxScene* scene, const char* name);
  const char* FbxClass() const override { return "AnimationLayer"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return "FbxAnimLayer"; }
  void Sources(std::vector<FbxObject*>* out) const override;
  std::vector<FbxAnimCurveNode*> curveNodes;
  FbxAnimStack* stack = nullptr;  // the stack it is a member of

 private:
  using FbxObject::FbxObject;
};

class FbxAnimStack : public FbxObject {
 public:
  static FbxAnimStack* Create(FbxScene* scene, const char* name);
  void AddMember(FbxAnimLayer* layer) {
    layers.push_back(layer);
    layer->stack = this;
  }
  void SetLocalTimeSpan(const FbxTimeSpan& span);
  void SetReferenceTimeSpan(const FbxTimeSpan& span);
  const char* FbxClass() const override { return "AnimationStack"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return "FbxAnimStack"; }
  void Sources(std::vector<FbxObject*>* out) const override;
  std::vector<FbxAnimLayer*> layers;
  FbxTimeSpan local, reference;
  FbxScene* scene = nullptr;

 private:
  FbxAnimStack(FbxManager* manager, const char* name);
};

// ---------------------------------------------------------------- document

class FbxDocumentInfo : public FbxObject {
 public:
  static FbxDocumentInfo* Create(FbxManager* manager, const char* name);
  const char* FbxClass() const override { return "SceneInfo"; }
  const char* FbxSubClass() const override { return "UserData"; }
  const char* TemplateName() const override { return ""; }
  // "Original|ApplicationVendor" and the other values of the Original and
  // LastSaved groups.
  FbxProperty Original_ApplicationVendor, Original_ApplicationName, Original_ApplicationVersion,
      Original_FileName, Original_DateTime_GMT;

 private:
  FbxDocumentInfo(FbxManager* manager, const char* name);
};

// A take of the file: its name and time spans.
struct FbxTakeInfo {
  std::string mName;
  FbxTimeSpan mLocalTimeSpan, mReferenceTimeSpan;
};

class FbxGlobalSettings {
 public:
  void SetAmbientColor(const FbxColor& c) { ambient = c; }
  void SetDefaultCamera(const char* name) { defaultCamera = name ? name : ""; }
  void SetTimeMode(FbxTime::EMode mode) { timeMode = mode; }
  FbxTime::EMode GetTimeMode() const { return timeMode; }
  void SetCustomFrameRate(double rate) { customRate = rate; }
  double GetCustomFrameRate() const { return customRate; }
  void SetTimelineDefaultTimeSpan(const FbxTimeSpan& span) { timeline = span; }
  void GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const { span = timeline; }
  FbxColor GetAmbientColor() const { return ambient; }
  // The file's up axis as written: 0 X, 1 Y, 2 Z.
  int GetOriginalUpAxis() const { return originalUpAxis; }
  int originalUpAxis = 1;
  void SetSystemUnit(const FbxSystemUnit& unit) { systemUnit = unit; }
  void SetOriginalSystemUnit(const FbxSystemUnit& unit) { originalUnit = unit; }

  FbxColor ambient{0, 0, 0, 0};
  std::string defaultCamera = "Producer Perspective";
  FbxTime::EMode timeMode = FbxTime::eFrames30;
  double customRate = -1;
  FbxTimeSpan timeline;
  FbxSystemUnit systemUnit, originalUnit;
};

class FbxScene : public FbxObject {
 public:
  static FbxScene* Create(FbxManager* manager, const char* name);
  FbxNode* GetRootNode() const { return root; }
  FbxGlobalSettings& GetGlobalSettings() { return globals; }
  void SetDocumentInfo(FbxDocumentInfo* info) { documentInfo = info; }
  FbxDocumentInfo* GetDocumentInfo() const { return documentInfo; }
  // Frees the scene and every object made for it.
  void Destroy() override;
  const char* FbxClass() const override { return "Document"; }
  const char* FbxSubClass() const override { return "Scene"; }
  const char* TemplateName() const override { return ""; }

  // Objects made with the scene as owner and nodes under its root, in the
  // order they were made.
  void Own(FbxObject* object) { owned.push_back(object); }
  // The file's records (fbxdoc.cpp).
  std::vector<FbxRecord> BuildRecords(int version, const FbxDateTime& now) const;

  // Reading (fbxeval.cpp): the stacks' names, a stack's take information
  // (null when the file had none of that name), and the stack whose curves
  // evaluation uses (the first one until set).
  void FillAnimStackNameArray(std::vector<std::string>& names) const;
  FbxAnimStack* FindAnimStack(const char* name) const;
  const FbxTakeInfo* GetTakeInfo(const char* name) const;
  bool SetCurrentAnimationStack(FbxAnimStack* stack);
  FbxAnimStack* GetCurrentAnimationStack() const;

  FbxProperty ActiveAnimStackName;
  std::vector<FbxAnimStack*> stacks;
  std::vector<FbxObject*> owned;
  std::vector<FbxTakeInfo> takes;
  FbxAnimStack* currentStack = nullptr;

 private:
  FbxScene(FbxManager* manager, const char* name);
  FbxNode* root = nullptr;
  FbxGlobalSettings globals;
  FbxDocumentInfo* documentInfo = nullptr;
};

class FbxExporter : public FbxObject {
 public:
  static FbxExporter* Create(FbxManager* manager, const char* name);
  // Checks that the file can be made (it is written by Export beside its
  // final name and renamed into place once complete).
  bool Initialize(const char* fileName, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // "FBX202000" and the other identifiers of the SDK's table; false (the
  // version unchanged) for any other.
  bool SetFileExportVersion(const char* version, int renamingMode = 0);
  int GetFileVersion() const { return fileVersion; }
  bool Export(FbxScene* scene, bool nonBlocking = false);
  const char* FbxClass() const override { return "Exporter"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return ""; }

  std::string fileName;
  int format = 0;
  int fileVersion = 7700;
  FbxIOSettings* settings = nullptr;
  bool initialized = false;

 private:
  using FbxObject::FbxObject;
};

// Reads a binary or ASCII FBX file of versions 6000 to 6199 or 7100 to 7700
// into a scene (fbxkitread.cpp; the older object model through fbxv6.h).
// The file must be a regular file; it is read whole and checked by
// DecodeFbx. Other versions, encrypted files and DXF files fail to open,
// with the reason in GetStatus().
class FbxImporter : public FbxObject {
 public:
  static FbxImporter* Create(FbxManager* manager, const char* name);
  bool Initialize(const char* fileName, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // Builds the file's objects in the scene: nodes and their attributes,
  // meshes with their layers and deformers, materials and textures,
  // animation stacks, layers, curve nodes and curves, the takes and the
  // global settings; every object's properties start from its class's
  // template in the file. Links that name no object, or would make a loop
  // or too deep a tree, are left out.
  bool Import(FbxScene* scene, bool nonBlocking = false);
  void GetFileVersion(int& major, int& minor, int& revision) const;
  const FbxStatus& GetStatus() const { return status; }
  const char* FbxClass() const override { return "Importer"; }
  const char* FbxSubClass() const override { return ""; }
  const char* TemplateName() const override { return ""; }

  // The most memory a file's tree may take; the default suits files
  // of a few hundred megabytes.
  size_t memoryCap = kFbxDefaultMemoryCap;

 private:
  using FbxObject::FbxObject;
  FbxStatus status;
  std::vector<FbxRecord> records;
  int version = 0;
  bool initialized = false;
};

// The file's version number for an SDK version identifier, 0 for none.
int FbxFileVersionFor(const char* identifier);
