// The importer: a file's record tree made into the kit's objects. Nothing
// the file says is trusted: ids that name no object, links of the wrong
// kinds, loops and over-deep trees are left out; arrays are taken at the
// length they really have.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "interchange/fbxkit.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "interchange/fbxv6.h"

namespace {

// Deeper node trees are cut there: walks over the tree recurse.
constexpr int kMaxNodeDepth = 256;

// Floats are cut towards zero. NaN, the infinities and magnitudes from 9e18 up give 0, because a
// cast of a value outside the int64 range (about 9.22e18) is undefined behaviour.
int64_t AsInt(const FbxValue& v) {
  switch (v.kind) {
    case FbxValue::kFloat:
    case FbxValue::kDouble:
      return std::isfinite(v.d) && std::fabs(v.d) < 9e18 ? static_cast<int64_t>(v.d) : 0;
    default:
      return v.i;
  }
}
double AsDouble(const FbxValue& v) {
  return v.kind == FbxValue::kFloat || v.kind == FbxValue::kDouble ? v.d
                                                                    : static_cast<double>(v.i);
}
// Any other kind gives an empty string, so a number found where a name is expected matches nothing
// and the caller falls to its default.
std::string AsString(const FbxValue& v) {
  if (v.kind == FbxValue::kObjectName) return v.s;
  return v.kind == FbxValue::kString || v.kind == FbxValue::kRaw ? v.s : std::string();
}

// A record's first value, or the fallback.
std::string StringOf(const FbxRecord* r) {
  // A null record is allowed, so the result of FindChild can be passed straight in.
  return r && !r->values.empty() ? AsString(r->values[0]) : std::string();
}

// The numbers of a record's array value (either kind), moved out of it.
std::vector<double> TakeDoubles(FbxRecord* r) {
  // The array leaves the record: a second call on the same record returns nothing. Taking it
  // rather than copying keeps a large array from being held twice.
  std::vector<double> out;
  if (!r || r->values.empty()) return out;
  FbxValue& v = r->values[0];
  if (v.kind == FbxValue::kDoubles || v.kind == FbxValue::kFloats) {
    out.swap(v.ds);
  } else if (v.kind == FbxValue::kInts || v.kind == FbxValue::kLongs) {
    out.assign(v.is.begin(), v.is.end());
    // Swapping with a temporary releases the memory at once; clear() would keep the capacity.
    std::vector<int64_t>().swap(v.is);
  }
  return out;
}
std::vector<int64_t> TakeInts(FbxRecord* r) {
  std::vector<int64_t> out;
  if (!r || r->values.empty()) return out;
  FbxValue& v = r->values[0];
  if (v.kind == FbxValue::kInts || v.kind == FbxValue::kLongs) {
    out.swap(v.is);
  } else if (v.kind == FbxValue::kDoubles || v.kind == FbxValue::kFloats) {
    // Same guard as in AsInt: a value that does not fit becomes 0.
    for (double d : v.ds) out.push_back(std::isfinite(d) && std::fabs(d) < 9e18 ? int64_t(d) : 0);
    std::vector<double>().swap(v.ds);
  }
  return out;
}
// Saturates instead of wrapping, so a huge index stays huge: 4294967296 becomes 2147483647, where
// plain truncation would make it 0, a valid index.
int Clamp32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// The first child of that name wins and later ones are ignored. The match is case-sensitive, and r
// must not be null.
FbxRecord* FindChild(FbxRecord* r, const char* name) {
  for (FbxRecord& c : r->children)
    if (c.name == name) return &c;
  return nullptr;
}

// Used by ApplyP for properties the class has not declared itself; a declared one keeps its own
// type whatever the file says. An unknown type name falls to string.
FbxProperty::Type TypeOfP(const std::string& t) {
  if (t == "bool" || t == "Bool") return FbxProperty::kBool;
  if (t == "int" || t == "Integer") return FbxProperty::kInt;
  if (t == "enum") return FbxProperty::kEnum;
  if (t == "double" || t == "float" || t == "Float") return FbxProperty::kDouble;
  if (t == "Number" || t == "Visibility" || t == "Real" || t == "FieldOfView" ||
      t == "Intensity")
    return FbxProperty::kNumber;
  if (t == "Color" || t == "ColorRGB") return FbxProperty::kColor;
  // The prefix test covers names such as "Lcl Translation". compare clips to the string's length,
  // so a name shorter than four characters is just unequal.
  if (t == "Vector" || t == "Vector3D" || t.compare(0, 4, "Lcl ") == 0) return FbxProperty::kDouble3;
  if (t == "KTime") return FbxProperty::kTime;
  if (t == "Compound") return FbxProperty::kCompound;
  if (t == "object") return FbxProperty::kObject;
  return FbxProperty::kString;
}

// A missing or unknown name gives eNone. Three spellings stand for one value per control point.
int MappingOf(const std::string& s) {
  if (s == "ByVertice" || s == "ByVertex" || s == "ByControlPoint")
    return FbxLayerElement::eByControlPoint;
  if (s == "ByPolygonVertex") return FbxLayerElement::eByPolygonVertex;
  if (s == "ByPolygon") return FbxLayerElement::eByPolygon;
  if (s == "ByEdge") return FbxLayerElement::eByEdge;
  if (s == "AllSame") return FbxLayerElement::eAllSame;
  return FbxLayerElement::eNone;
}
int ReferenceOf(const std::string& s) {
  if (s == "Direct") return FbxLayerElement::eDirect;
  if (s == "Index") return FbxLayerElement::eIndex;
  // "IndexToDirect" has no test of its own: it arrives here together with missing and unknown
  // names.
  return FbxLayerElement::eIndexToDirect;
}

FbxAMatrix MatrixOf(FbxRecord* r) {
  // Without exactly 16 numbers the default-constructed matrix is returned. Otherwise the stored
  // rows become columns: v[12], v[13] and v[14] land in m[0][3], m[1][3] and m[2][3]. MatrixValue
  // does the reverse when writing.
  FbxAMatrix m;
  const std::vector<double> v = TakeDoubles(r);
  if (v.size() != 16) return m;
  // Files store the SDK's rows, whose last one is the translation.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[j][i] = v[i * 4 + j];
  return m;
}

}  // namespace

// The working state of one Import call. It must be fed in order: templates before objects, because
// ApplyProperties looks them up, and objects before connections, because Connect works on the
// objects made. The templates point into the importer's record tree, which has to stay in place
// until the builder is done.
struct FbxReadBuilder {
  FbxScene* scene;
  FbxManager* manager;
  // Id 0 is entered with a null pointer and stands for the scene's root, so a null entry and an
  // absent one mean different things: an absent id makes a link drop out.
  std::unordered_map<int64_t, FbxObject*> byId;
  // Property templates by object type and template name.
  std::map<std::pair<std::string, std::string>, FbxRecord*> templates;

  // Sets the property from a P record, declaring it when the class does
  // not; `own` marks it as the object's own value.
  void ApplyP(FbxObject* o, const FbxRecord& p, bool own) {
    // A P record holds the name, the type, one more entry and the flags, and then its values from
    // index 4 on. Four entries are enough to declare the property without giving it a value.
    if (p.values.size() < 4) return;
    const std::string name = AsString(p.values[0]);
    if (name.empty()) return;
    FbxProperty prop = o->FindProperty(name.c_str());
    if (!prop.IsValid()) {
      // An A among the flags turns into Declare's third argument, the one PropertyFor sets to true
      // for properties driven by a curve node.
      const std::string flags = AsString(p.values[3]);
      const int k = o->Declare(name.c_str(), TypeOfP(AsString(p.values[1])),
                               flags.find('A') != std::string::npos);
      prop = FbxProperty(o, k);
    }
    // Taken only after the possible Declare above, which can add to props and so could leave an
    // earlier reference dangling.
    FbxPropertyRec& r = o->props[prop.index];
    // At most three values are used: entries 4, 5 and 6 go to d[0], d[1] and d[2], and a fourth is
    // ignored.
    for (size_t k = 4; k < p.values.size() && k < 7; ++k) {
      const FbxValue& v = p.values[k];
      if (v.kind == FbxValue::kString || v.kind == FbxValue::kObjectName) {
        r.s = AsString(v);
      } else if (r.type == FbxProperty::kTime) {
        // Times stay integers: a double holds whole numbers exactly only up to 2^53, so large tick
        // counts would be rounded.
        r.i = AsInt(v);
      } else {
        r.d[k - 4] = AsDouble(v);
      }
    }
    // Template values overwrite the class's defaults but leave this mark alone, so a property
    // filled only from a template does not count as set by the object.
    if (own) r.set = true;
  }

  void ApplyProperties(FbxObject* o, const std::string& objectType, FbxRecord* rec) {
    // The template comes first and the object's own list second, so own values replace template
    // ones. The key pairs the record name with the object's template name, just as ReadTemplates
    // stored it.
    auto t = templates.find({objectType, o->TemplateName()});
    if (t != templates.end())
      for (const FbxRecord& p : t->second->children)
        if (p.name == "P") ApplyP(o, p, false);
    if (FbxRecord* list = FindChild(rec, "Properties70"))
      for (const FbxRecord& p : list->children)
        if (p.name == "P") ApplyP(o, p, true);
  }

  void ReadTemplates(FbxRecord* defs) {
    if (!defs) return;
    for (FbxRecord& type : defs->children) {
      if (type.name != "ObjectType") continue;
      const std::string cls = StringOf(&type);
      for (FbxRecord& t : type.children) {
        if (t.name != "PropertyTemplate") continue;
        // emplace does not overwrite, so the first template of a given pair is the one kept.
        if (FbxRecord* list = FindChild(&t, "Properties70"))
          templates.emplace(std::make_pair(cls, StringOf(&t)), list);
      }
    }
  }

  // The document's own properties: the take it marks current.
  void ReadDocuments(FbxRecord* docs) {
    // Only the first Document is looked at.
    FbxRecord* doc = docs ? FindChild(docs, "Document") : nullptr;
    FbxRecord* list = doc ? FindChild(doc, "Properties70") : nullptr;
    if (!list) return;
    for (const FbxRecord& p : list->children)
      if (p.name == "P" && p.values.size() >= 5 && AsString(p.values[0]) == "ActiveAnimStackName")
        scene->ActiveAnimStackName.Set(AsString(p.values[4]).c_str());
  }

  void ReadGlobals(FbxRecord* g) {
    if (!g) return;
    FbxGlobalSettings& gs = scene->GetGlobalSettings();
    FbxRecord* list = FindChild(g, "Properties70");
    if (!list) return;
    for (const FbxRecord& p : list->children) {
      // The value sits at index 4, so an entry with fewer than five cannot be used; AmbientColor
      // reads up to index 6 and checks for seven itself.
      if (p.name != "P" || p.values.size() < 5) continue;
      const std::string n = AsString(p.values[0]);
      const FbxValue& v = p.values[4];
      if (n == "TimeMode") {
        // The range is checked before the cast, so the enum cannot get a value outside its modes.
        // Anything outside falls back to the default mode.
        const int64_t m = AsInt(v);
        gs.SetTimeMode(m >= 0 && m < FbxTime::eModesCount ? static_cast<FbxTime::EMode>(m)
                                                           : FbxTime::eDefaultMode);
      } else if (n == "CustomFrameRate") {
        gs.SetCustomFrameRate(AsDouble(v));
      } else if (n == "TimeSpanStart") {
        gs.timeline.start = FbxTime(AsInt(v));
      } else if (n == "TimeSpanStop") {
        gs.timeline.stop = FbxTime(AsInt(v));
      } else if (n == "OriginalUpAxis") {
        gs.originalUpAxis = Clamp32(AsInt(v));
      } else if (n == "AmbientColor" && p.values.size() >= 7) {
        gs.ambient = FbxColor(AsDouble(p.values[4]), AsDouble(p.values[5]), AsDouble(p.values[6]));
      } else if (n == "UnitScaleFactor") {
        gs.SetSystemUnit(FbxSystemUnit(AsDouble(v)));
      } else if (n == "OriginalUnitScaleFactor") {
        gs.SetOriginalSystemUnit(FbxSystemUnit(AsDouble(v)));
      }
    }
  }

  FbxObject* MakeAttribute(const std::string& sub, const char* name, FbxRecord* rec) {
    if (sub == "Camera") return FbxCamera::Create(manager, name);
    if (sub == "Light") return FbxLight::Create(manager, name);
    if (sub == "Null") return FbxNull::Create(manager, name);
    if (sub == "Marker") return FbxMarker::Create(manager, name);
    if (sub == "LimbNode" || sub == "Limb" || sub == "Root" || sub == "Effector") {
      FbxSkeleton* s = FbxSkeleton::Create(scene, name);
      s->SetSkeletonType(sub == "Root"       ? FbxSkeleton::eRoot
                         : sub == "Limb"     ? FbxSkeleton::eLimb
                         : sub == "Effector" ? FbxSkeleton::eEffector
                                             : FbxSkeleton::eLimbNode);
      return s;
    }
    static const struct {
      const char* sub;
      int type;
    } kOthers[] = {{"CameraStereo", FbxNodeAttribute::eCameraStereo},
                   {"CameraSwitcher", FbxNodeAttribute::eCameraSwitcher},
                   {"OpticalReference", FbxNodeAttribute::eOpticalReference},
                   {"LodGroup", FbxNodeAttribute::eLODGroup},
                   {"CachedEffect", FbxNodeAttribute::eCachedEffect}};
    // A sub-class that is not in the table still yields an attribute, of unknown type but with its
    // sub-class string kept, rather than being dropped.
    int type = FbxNodeAttribute::eUnknown;
    for (const auto& o : kOthers)
      if (sub == o.sub) type = o.type;
    (void)rec;
    return FbxOtherAttribute::Create(manager, name, type, sub);
  }

  FbxMesh* MakeMesh(const char* name, FbxRecord* rec) {
    FbxMesh* mesh = FbxMesh::Create(manager, name);
    const std::vector<double> xyz = TakeDoubles(FindChild(rec, "Vertices"));
    // The division drops an incomplete last point: 10 numbers make 3 points and the tenth is
    // ignored. A missing array gives a mesh with no points.
    mesh->points.resize(xyz.size() / 3);
    for (size_t k = 0; k < mesh->points.size(); ++k)
      mesh->points[k] = FbxVector4(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2], 1);
    // The last corner of each polygon is stored as -(index + 1).
    const std::vector<int64_t> corners = TakeInts(FindChild(rec, "PolygonVertexIndex"));
    // True while the current polygon still waits for its last corner. The corners 0, 1, 2, -4
    // start one polygon, add 0, 1, 2 and 3 to it and close it, and the next corner starts another.
    bool open = false;
    mesh->polygonVertices.reserve(corners.size());
    for (int64_t c : corners) {
      if (!open) mesh->BeginPolygon();
      open = true;
      if (c < 0) {
        // Undoes the end mark: -4 becomes 3 and -1 becomes 0. The extra one is what lets index 0
        // be marked as last, since there is no negative zero.
        c = -c - 1;
        open = false;
      }
      mesh->AddPolygon(Clamp32(c));
    }
    std::vector<FbxLayerElementNormal*> normals;
    std::vector<FbxLayerElementUV*> uvs;
    std::vector<FbxLayerElementMaterial*> materials;
    // Elements are made and filled here but put into layers only after the loop, when the number
    // of each kind is known.
    for (FbxRecord& e : rec->children) {
      FbxLayerElement* element = nullptr;
      if (e.name == "LayerElementNormal") {
        FbxLayerElementNormal* n = FbxLayerElementNormal::Create(mesh, "");
        const std::vector<double> v = TakeDoubles(FindChild(&e, "Normals"));
        n->direct.items.resize(v.size() / 3);
        for (size_t k = 0; k < n->direct.items.size(); ++k)
          n->direct.items[k] = FbxVector4(v[3 * k], v[3 * k + 1], v[3 * k + 2], 0);
        // Index values are stored as read, only clamped to 32 bits. The list stays empty when the
        // file has none, as with direct references.
        for (int64_t i : TakeInts(FindChild(&e, "NormalsIndex"))) n->index.items.push_back(Clamp32(i));
        normals.push_back(n);
        element = n;
      } else if (e.name == "LayerElementUV") {
        FbxLayerElementUV* u = FbxLayerElementUV::Create(mesh, "");
        const std::vector<double> v = TakeDoubles(FindChild(&e, "UV"));
        u->direct.items.resize(v.size() / 2);
        for (size_t k = 0; k < u->direct.items.size(); ++k)
          u->direct.items[k] = FbxVector2(v[2 * k], v[2 * k + 1]);
        for (int64_t i : TakeInts(FindChild(&e, "UVIndex"))) u->index.items.push_back(Clamp32(i));
        uvs.push_back(u);
        element = u;
      } else if (e.name == "LayerElementMaterial") {
        FbxLayerElementMaterial* m = FbxLayerElementMaterial::Create(mesh, "");
        for (int64_t i : TakeInts(FindChild(&e, "Materials"))) m->indices.Add(Clamp32(i));
        materials.push_back(m);
        element = m;
      }
      // Children that are not one of the three element kinds, such as the vertex arrays, have no
      // mapping or reference to read.
      if (!element) continue;
      element->name = StringOf(FindChild(&e, "Name"));
      element->SetMappingMode(MappingOf(StringOf(FindChild(&e, "MappingInformationType"))));
      element->SetReferenceMode(ReferenceOf(StringOf(FindChild(&e, "ReferenceInformationType"))));
    }
    // Elements are paired by their order within each kind: one normal set and two UV sets give two
    // layers, the first with both and the second with UVs only. With no elements no layer is made.
    const size_t layerCount = std::max({normals.size(), uvs.size(), materials.size()});
    for (size_t l = 0; l < layerCount; ++l) {
      FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
      if (l < normals.size()) layer->SetNormals(normals[l]);
      if (l < uvs.size()) layer->SetUVs(uvs[l], FbxLayer::eTextureDiffuse);
      if (l < materials.size()) layer->SetMaterials(materials[l]);
    }
    return mesh;
  }

  FbxAnimCurve* MakeCurve(const char* name, FbxRecord* rec) {
    FbxAnimCurve* c = FbxAnimCurve::Create(scene, name);
    const std::vector<int64_t> times = TakeInts(FindChild(rec, "KeyTime"));
    const std::vector<double> values = TakeDoubles(FindChild(rec, "KeyValueFloat"));
    const std::vector<int64_t> attrFlags = TakeInts(FindChild(rec, "KeyAttrFlags"));
    const std::vector<double> attrData = TakeDoubles(FindChild(rec, "KeyAttrDataFloat"));
    const std::vector<int64_t> refCounts = TakeInts(FindChild(rec, "KeyAttrRefCount"));
    // Times and values are parallel arrays; whatever one has beyond the length of the other is
    // ignored.
    const size_t n = std::min(times.size(), values.size());
    // The attribute of each key: runs of refCounts keys share one.
    size_t attr = 0;
    // Walks the run lengths alongside the keys. With refCounts {2, 1}, keys 0 and 1 use attribute
    // 0 and key 2 uses attribute 1; a fourth key finds no run left and gets the default flags and
    // zero slopes.
    int64_t leftInRun = refCounts.empty() ? 0 : refCounts[0];
    for (size_t k = 0; k < n; ++k) {
      // A loop and not a single step, so that runs with a count of zero or less are passed over.
      while (attr < refCounts.size() && leftInRun <= 0) {
        ++attr;
        leftInRun = attr < refCounts.size() ? refCounts[attr] : 0;
      }
      const bool hasAttr = attr < refCounts.size() && attr < attrFlags.size();
      int32_t flags = hasAttr ? static_cast<int32_t>(attrFlags[attr])
                              : FbxAnimCurveDef::eInterpolationCubic | FbxAnimCurveDef::eTangentAuto;
      float right = 0, nextLeft = 0;
      // Each attribute has four numbers, of which the first two are used. For attribute 1 those
      // are entries 4 and 5, so at least 6 must be present; otherwise both slopes stay 0.
      if (hasAttr && attrData.size() >= 4 * attr + 2) {
        right = static_cast<float>(attrData[4 * attr]);
        nextLeft = static_cast<float>(attrData[4 * attr + 1]);
      }
      // Counted down before the key can be dropped below: a dropped key still takes up its place
      // in the run, and skipping this would shift the attributes of the keys after it.
      --leftInRun;
      // Keys must run forwards in time; one that does not is dropped.
      if (!c->times.empty() && times[k] <= c->times.back()) continue;
      c->times.push_back(times[k]);
      c->values.push_back(static_cast<float>(values[k]));
      c->flags.push_back(flags);
      c->rightSlopes.push_back(right);
      c->nextLeftSlopes.push_back(nextLeft);
    }
    return c;
  }

  // Chooses the class from the record's name and, for some, its sub-class in the third value. Null
  // means the kit has no object for it: Import then leaves its id out of byId, and links that name
  // it fall away. Properties and links are added later, by ApplyProperties and Connect.
  FbxObject* Make(FbxRecord* rec) {
    if (rec->values.size() < 2) return nullptr;
    const std::string& type = rec->name;
    const std::string name = AsString(rec->values[1]);
    const std::string sub = rec->values.size() > 2 ? AsString(rec->values[2]) : std::string();
    const char* n = name.c_str();
    if (type == "Model") return FbxNode::Create(manager, n);
    if (type == "NodeAttribute") return MakeAttribute(sub, n, rec);
    if (type == "Geometry") {
      if (sub == "Mesh") return MakeMesh(n, rec);
      if (sub == "Shape") return FbxOtherAttribute::Create(manager, n, FbxNodeAttribute::eShape, sub);
      if (sub == "NurbsCurve")
        return FbxOtherAttribute::Create(manager, n, FbxNodeAttribute::eNurbsCurve, sub);
      if (sub == "Line") return FbxLine::Create(manager, n);
      return FbxOtherAttribute::Create(manager, n, FbxNodeAttribute::eUnknown, sub);
    }
    if (type == "Material") {
      std::string model = StringOf(FindChild(rec, "ShadingModel"));
      // Lower-cased so that "Lambert" and "lambert" both match. Every other shading model, a
      // missing one included, becomes Phong.
      std::transform(model.begin(), model.end(), model.begin(), AsciiLower);
      if (model == "lambert") return FbxSurfaceLambert::Create(scene, n);
      return FbxSurfacePhong::Create(scene, n);
    }
    if (type == "Texture") {
      FbxFileTexture* t = FbxFileTexture::Create(scene, n);
      // FindChild compares case exactly, and the spellings differ: a texture has "FileName" and
      // "RelativeFilename", a video has "Filename".
      t->SetFileName(StringOf(FindChild(rec, "FileName")).c_str());
      t->relativeFileName = StringOf(FindChild(rec, "RelativeFilename"));
      return t;
    }
    if (type == "AnimationStack") return FbxAnimStack::Create(scene, n);
    if (type == "AnimationLayer") return FbxAnimLayer::Create(scene, n);
    if (type == "AnimationCurveNode") {
      FbxAnimCurveNode* c = manager->Adopt(new FbxAnimCurveNode(manager, n));
      scene->Own(c);
      int channels = 0;
      if (FbxRecord* list = FindChild(rec, "Properties70"))
        for (const FbxRecord& p : list->children) {
          // Only the first three P entries with a value are taken as channel defaults, in file
          // order; further ones are skipped.
          if (p.name != "P" || p.values.size() < 5 || channels >= 3) continue;
          c->defaults[channels++] = AsDouble(p.values[4]);
        }
      // Either three channels or one: two entries, or none, also count as one. Connect depends on
      // this to decide whether a curve's channel name has to be checked, and PropertyFor to choose
      // a property's type.
      c->channelCount = channels == 3 ? 3 : 1;
      return c;
    }
    if (type == "AnimationCurve") return MakeCurve(n, rec);
    if (type == "Deformer") {
      if (sub == "Skin") {
        FbxSkin* s = FbxSkin::Create(scene, n);
        const std::string t = StringOf(FindChild(rec, "SkinningType"));
        s->SetSkinningType(t == "Rigid"            ? FbxSkin::eRigid
                           : t == "DualQuaternion" ? FbxSkin::eDualQuaternion
                           : t == "Blend"          ? FbxSkin::eBlend
                                                   : FbxSkin::eLinear);
        return s;
      }
      if (sub == "Cluster") {
        FbxCluster* c = FbxCluster::Create(scene, n);
        const std::vector<int64_t> idx = TakeInts(FindChild(rec, "Indexes"));
        const std::vector<double> w = TakeDoubles(FindChild(rec, "Weights"));
        // Indexes and weights are paired up to the shorter of the two arrays.
        for (size_t k = 0; k < idx.size() && k < w.size(); ++k)
          c->AddControlPointIndex(Clamp32(idx[k]), w[k]);
        c->SetTransformMatrix(MatrixOf(FindChild(rec, "Transform")));
        c->SetTransformLinkMatrix(MatrixOf(FindChild(rec, "TransformLink")));
        const std::string mode = StringOf(FindChild(rec, "Mode"));
        // A missing mode means Normalize. An unrecognised one gets 99, which lies outside the
        // three modes that WriteTail can name, so it stays distinct from them in memory.
        c->SetLinkMode(mode == "Additive"   ? FbxCluster::eAdditive
                       : mode == "Total1" || mode == "TotalOne" ? FbxCluster::eTotalOne
                       : mode.empty() || mode == "Normalize" ? FbxCluster::eNormalize
                                                             : 99);
        return c;
      }
      if (sub == "VertexCacheDeformer") return FbxVertexCacheDeformer::Create(scene, n);
      if (sub == "BlendShape") {
        FbxBlendShape* b = manager->Adopt(new FbxBlendShape(manager, n));
        scene->Own(b);
        return b;
      }
      return nullptr;
    }
    if (type == "Cache") return FbxCache::Create(scene, n);
    if (type == "Video") {
      FbxVideo* v = manager->Adopt(new FbxVideo(manager, n));
      scene->Own(v);
      v->SetFileName(StringOf(FindChild(rec, "Filename")).c_str());
      return v;
    }
    return nullptr;
  }

  // Depth of a node below the root, at most `limit + 1` steps looked at;
  // -1 when the walk does not reach the root within them.
  static int DepthOf(const FbxNode* n, int limit) {
    // With a limit of 256, a node 256 links down gives 256 and one at 257 gives -1; a loop would
    // end the same way. For a subtree not yet attached, the count runs to that subtree's own top
    // and not to the scene's root.
    int d = 0;
    for (; n && n->parent; n = n->parent)
      if (++d > limit) return -1;
    return d;
  }

  // Walks up from n looking for a. The bound covers any chain that DepthOf accepts with the same
  // limit; on a longer one this may miss a, but Connect then refuses the link because of DepthOf.
  static bool IsAncestorOrSelf(const FbxNode* a, const FbxNode* n) {
    for (int d = 0; n && d <= kMaxNodeDepth + 1; n = n->parent, ++d)
      if (n == a) return true;
    return false;
  }

  // Finds the property a curve node drives, or declares it, so that an animation on a property the
  // object never listed is not lost.
  FbxProperty PropertyFor(FbxObject* o, const std::string& name, int channels) {
    FbxProperty p = o->FindProperty(name.c_str());
    if (p.IsValid()) return p;
    const int k = o->Declare(name.c_str(), channels == 3 ? FbxProperty::kDouble3 : FbxProperty::kNumber, true);
    return FbxProperty(o, k);
  }

  void Connect(const std::string& kind, FbxObject* child, FbxObject* parent, const std::string& prop) {
    // A null child is id 0: the root cannot be linked under anything.
    if (!child) return;
    if (kind == "OO") {
      if (FbxNode* c = dynamic_cast<FbxNode*>(child)) {
        FbxNode* p = parent ? dynamic_cast<FbxNode*>(parent) : scene->GetRootNode();
        // Tested before p is, because for a cluster parent p is null. Here the node is the bone of
        // the cluster and does not become a child in the tree.
        if (FbxCluster* cl = dynamic_cast<FbxCluster*>(parent)) {
          cl->SetLink(c);
          return;
        }
        // Linking a node under itself or under one of its descendants would close a loop, and
        // walks over the tree would then not end.
        if (!p || c == scene->GetRootNode() || IsAncestorOrSelf(c, p)) return;
        if (DepthOf(p, kMaxNodeDepth) < 0) return;
        p->AddChild(c);
        return;
      }
      // Only nodes may hang on the root given by id 0; for other objects a null parent leaves
      // nothing to connect to.
      if (!parent) return;
      FbxNode* pn = dynamic_cast<FbxNode*>(parent);
      if (FbxNodeAttribute* a = dynamic_cast<FbxNodeAttribute*>(child)) {
        // The first attribute linked to a node stays; later ones do not replace it.
        if (pn && !pn->GetNodeAttribute()) pn->SetNodeAttribute(a);
      } else if (FbxSurfaceMaterial* m = dynamic_cast<FbxSurfaceMaterial*>(child)) {
        if (pn) pn->AddMaterial(m);
      } else if (FbxVideo* v = dynamic_cast<FbxVideo*>(child)) {
        if (FbxFileTexture* t = dynamic_cast<FbxFileTexture*>(parent)) t->video = v;
      } else if (FbxAnimLayer* l = dynamic_cast<FbxAnimLayer*>(child)) {
        FbxAnimStack* s = dynamic_cast<FbxAnimStack*>(parent);
        if (s && !l->stack) s->AddMember(l);
      } else if (FbxAnimCurveNode* cn = dynamic_cast<FbxAnimCurveNode*>(child)) {
        FbxAnimLayer* l = dynamic_cast<FbxAnimLayer*>(parent);
        // A curve node belongs to one layer, the first that claims it, and both directions of the
        // link are set together.
        if (l && !cn->layer) {
          cn->layer = l;
          l->curveNodes.push_back(cn);
        }
      } else if (FbxCluster* cl = dynamic_cast<FbxCluster*>(child)) {
        if (FbxSkin* s = dynamic_cast<FbxSkin*>(parent)) s->AddCluster(cl);
      } else if (dynamic_cast<FbxSkin*>(child) || dynamic_cast<FbxVertexCacheDeformer*>(child) ||
                 dynamic_cast<FbxBlendShape*>(child)) {
        if (FbxMesh* mesh = dynamic_cast<FbxMesh*>(parent))
          if (std::find(mesh->deformers.begin(), mesh->deformers.end(), child) ==
              mesh->deformers.end())
            mesh->AddDeformer(child);
      } else if (FbxCache* cache = dynamic_cast<FbxCache*>(child)) {
        if (FbxVertexCacheDeformer* d = dynamic_cast<FbxVertexCacheDeformer*>(parent)) d->SetCache(cache);
      }
      return;
    }
    if (kind != "OP" || !parent || prop.empty()) return;
    if (FbxAnimCurve* curve = dynamic_cast<FbxAnimCurve*>(child)) {
      FbxAnimCurveNode* cn = dynamic_cast<FbxAnimCurveNode*>(parent);
      if (!cn) return;
      int k = 0;
      if (cn->channelCount == 3) {
        // A three-channel node takes only "d|X", "d|Y" and "d|Z", which become 0, 1 and 2. A
        // one-channel node accepts any property name and uses slot 0.
        if (prop.size() != 3 || prop.compare(0, 2, "d|") != 0 || prop[2] < 'X' || prop[2] > 'Z') return;
        k = prop[2] - 'X';
      }
      // The first curve for a channel is kept.
      if (!cn->curves[k]) cn->curves[k] = curve;
      return;
    }
    if (FbxAnimCurveNode* cn = dynamic_cast<FbxAnimCurveNode*>(child)) {
      // A curve node drives one property only, so a second target is ignored. One curve node
      // cannot drive another.
      if (cn->target || dynamic_cast<FbxAnimCurveNode*>(parent)) return;
      FbxProperty p = PropertyFor(parent, prop, cn->channelCount);
      // Taken after PropertyFor, which may have declared the property and so added to props.
      FbxPropertyRec& r = parent->props[p.index];
      cn->target = parent;
      cn->targetProperty = r.name;
      // The first curve node to reach a property takes the main slot; the others are kept in link
      // order in moreCurveNodes.
      if (!r.curveNode)
        r.curveNode = cn;
      else
        r.moreCurveNodes.push_back(cn);
      return;
    }
    // Other sources, a texture on a colour for instance, need a property that already exists; none
    // is declared for them.
    FbxProperty p = parent->FindProperty(prop.c_str());
    if (p.IsValid()) p.ConnectSrcObject(child);
  }

  // Cuts subtrees below the depth limit, walking without recursion.
  void TrimDeepNodes() {
    // Connect checks only the depth of the parent, so joining a tall subtree can still go past the
    // limit: 200 levels placed under a node at depth 200 reach about 400. This pass finds such
    // cases once the links are in place.
    std::vector<std::pair<FbxNode*, int>> stack = {{scene->GetRootNode(), 0}};
    while (!stack.empty()) {
      auto [n, d] = stack.back();
      stack.pop_back();
      // A node at depth 256 is kept but loses its children. They are handed to the scene with no
      // parent, so they are out of the tree yet still have an owner.
      if (d >= kMaxNodeDepth) {
        for (FbxNode* c : n->children) {
          c->parent = nullptr;
          scene->Own(c);
        }
        n->children.clear();
        continue;
      }
      for (FbxNode* c : n->children) stack.push_back({c, d + 1});
    }
  }
};

// ---------------------------------------------------------------- classes read

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager* manager, const char* name)
    : FbxSurfaceMaterial(manager, name) {
  DeclareString("ShadingModel", "Lambert");
  // These defaults hold where neither a template nor the object's own property list gives a value.
  Declare("EmissiveColor", FbxProperty::kColor, true);
  Declare("AmbientColor", FbxProperty::kColor, true, 0.2, 0.2, 0.2);
  Declare("DiffuseColor", FbxProperty::kColor, true, 0.8, 0.8, 0.8);
  Declare("DiffuseFactor", FbxProperty::kNumber, true, 1);
}
FbxSurfaceLambert* FbxSurfaceLambert::Create(FbxScene* scene, const char* name) {
  FbxSurfaceLambert* m = scene->GetFbxManager()->Adopt(new FbxSurfaceLambert(scene->GetFbxManager(), name));
  scene->Own(m);
  return m;
}

FbxOtherAttribute* FbxOtherAttribute::Create(FbxManager* manager, const char* name, int type,
                                             const std::string& subClass) {
  // Unlike the Create methods that take a scene, this one leaves the object with the manager only;
  // Import hands it to the scene afterwards.
  FbxOtherAttribute* a = manager->Adopt(new FbxOtherAttribute(manager, name));
  a->type = type;
  a->subClass = subClass;
  return a;
}

FbxSkeleton::FbxSkeleton(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("Color", FbxProperty::kColor, false, 0.8, 0.8, 0.8);
  Declare("Size", FbxProperty::kDouble, false, 100);
  Declare("LimbLength", FbxProperty::kDouble, false, 1);
}
FbxSkeleton* FbxSkeleton::Create(FbxScene* scene, const char* name) {
  FbxSkeleton* s = scene->GetFbxManager()->Adopt(new FbxSkeleton(scene->GetFbxManager(), name));
  scene->Own(s);
  return s;
}
void FbxSkeleton::SetLimbNodeColor(const FbxColor& c) {
  FindProperty("Color").Set(FbxDouble3(c.mRed, c.mGreen, c.mBlue));
}
const char* FbxSkeleton::FbxSubClass() const {
  static const char* kNames[] = {"Root", "Limb", "LimbNode", "Effector"};
  // The table is in the order of the skeleton type's values. A type outside 0 to 3 is named
  // "LimbNode", which is also what MakeAttribute falls back to.
  return kNames[skeletonType >= 0 && skeletonType <= 3 ? skeletonType : 2];
}
void FbxSkeleton::WriteBody(FbxRecord* rec) {
  rec->Add("TypeFlags", FbxValue::String("Skeleton"));
}

FbxCluster* FbxCluster::Create(FbxScene* scene, const char* name) {
  FbxCluster* c = scene->GetFbxManager()->Adopt(new FbxCluster(scene->GetFbxManager(), name));
  scene->Own(c);
  return c;
}
namespace {
// The reverse of MatrixOf: m[0][3] goes to v[12], so the translation ends up in the last stored
// row.
FbxValue MatrixValue(const FbxAMatrix& m) {
  std::vector<double> v(16);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) v[i * 4 + j] = m.m[j][i];
  return FbxValue::Doubles(v);
}
}  // namespace
void FbxCluster::WriteTail(FbxRecord* rec) {
  rec->Add("Version", FbxValue::Int(100));
  rec->Add("UserData", {FbxValue::String(""), FbxValue::String("")});
  static const char* kModes[] = {"Normalize", "Additive", "Total1"};
  // The table is indexed by the link mode itself, so its order must follow that enum. A mode
  // outside 0 to 2, such as the 99 given to unrecognised names, is written as "Normalize".
  rec->Add("Mode", FbxValue::String(kModes[linkMode >= 0 && linkMode <= 2 ? linkMode : 0]));
  rec->Add("Indexes", FbxValue::Ints(std::vector<int64_t>(indices.begin(), indices.end())));
  rec->Add("Weights", FbxValue::Doubles(weights));
  rec->Add("Transform", MatrixValue(transform));
  rec->Add("TransformLink", MatrixValue(transformLink));
}
// The bone links to the cluster as its source.
void FbxCluster::Sources(std::vector<FbxObject*>* out) const {
  // A cluster that was never given a bone has no source to report.
  if (link) out->push_back(link);
}

FbxSkin* FbxSkin::Create(FbxScene* scene, const char* name) {
  FbxSkin* s = scene->GetFbxManager()->Adopt(new FbxSkin(scene->GetFbxManager(), name));
  scene->Own(s);
  return s;
}
bool FbxSkin::AddCluster(FbxCluster* cluster) {
  // Refuses null and repeated clusters, so a link listed twice in a file does not make a cluster
  // count twice and Sources does not need to check for null.
  if (!cluster || std::find(clusters.begin(), clusters.end(), cluster) != clusters.end()) return false;
  clusters.push_back(cluster);
  return true;
}
void FbxSkin::WriteTail(FbxRecord* rec) {
  rec->Add("Version", FbxValue::Int(101));
  rec->Add("Link_DeformAcuracy", FbxValue::Double(50));
  static const char* kTypes[] = {"Rigid", "Linear", "DualQuaternion", "Blend"};
  // A type out of range is written as "Linear", the same default that Make uses for unknown names.
  rec->Add("SkinningType", FbxValue::String(kTypes[skinningType >= 0 && skinningType <= 3 ? skinningType : 1]));
}
void FbxSkin::Sources(std::vector<FbxObject*>* out) const {
  out->insert(out->end(), clusters.begin(), clusters.end());
}

// ---------------------------------------------------------------- importer

namespace {

// What one element of a geometry's arrays costs once read: a control point
// in the kit's mesh and the import's vertex records and lists, a corner in
// the kit's polygons and the import's faces, a normal or UV in its layer.
constexpr size_t kPointBytes = 128, kCornerBytes = 32, kNormalBytes = 32, kUvBytes = 16;

size_t ArrayCount(const FbxRecord* r) {
  if (!r || r->values.empty()) return 0;
  const FbxValue& v = r->values[0];
  // Adding both sizes gives the count for integer and floating arrays alike, without looking at
  // the kind.
  return v.ds.size() + v.is.size();
}

// The tree's arrays as they are held, and what the objects built from its
// geometries will take: a small file whose arrays inflate to a few hundred
// megabytes must not be multiplied into gigabytes by the mesh it makes.
size_t ReadCost(const std::vector<FbxRecord>& records) {
  size_t total = 0;
  // An explicit stack, so a deeply nested record tree does not use up the call stack.
  std::vector<const FbxRecord*> todo;
  for (const FbxRecord& r : records) todo.push_back(&r);
  while (!todo.empty()) {
    const FbxRecord* r = todo.back();
    todo.pop_back();
    // Both array types hold 8 bytes per element. This is added to the object costs below, not
    // replaced by them: 300 vertex numbers cost 2400 bytes here and 100 points of 128 bytes,
    // 12800, in the mesh.
    for (const FbxValue& v : r->values) total += 8 * (v.ds.size() + v.is.size());
    if (r->name == "Geometry") {
      total += ArrayCount(r->Find("Vertices")) / 3 * kPointBytes;
      total += ArrayCount(r->Find("PolygonVertexIndex")) * kCornerBytes;
      for (const FbxRecord& e : r->children) {
        if (e.name == "LayerElementNormal") total += ArrayCount(e.Find("Normals")) / 3 * kNormalBytes;
        if (e.name == "LayerElementUV") total += ArrayCount(e.Find("UV")) / 2 * kUvBytes;
      }
    }
    for (const FbxRecord& c : r->children) todo.push_back(&c);
  }
  return total;
}

}  // namespace

FbxImporter* FbxImporter::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxImporter(manager, name));
}

bool FbxImporter::Initialize(const char* fileName, int, FbxIOSettings*) {
  // Cleared first, so that after a failed call Import refuses to run instead of using what an
  // earlier file left behind.
  initialized = false;
  records.clear();
  status.Clear();
  if (!fileName || !fileName[0]) {
    status.SetCode("no file name");
    return false;
  }
  // Only a regular file, opened for reading only: never a device or a pipe.
  const int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // The check is made on the open descriptor and not on the path, so the file examined is the one
  // that gets read. O_NONBLOCK matters before this point: opening a pipe that has no writer would
  // otherwise wait.
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    status.SetCode("cannot open the file");
    return false;
  }
  // Checked before the buffer is allocated, since its size comes straight from the file's length.
  if (static_cast<uint64_t>(st.st_size) > memoryCap) {
    close(fd);
    status.SetCode("file too large");
    return false;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the buffer is full or
  // the file ends.
  while (got < bytes.size()) {
    const ssize_t n = ReadFd(fd, bytes.data() + got, bytes.size() - got);
    // A failed read is no end of the file: half a document is not decoded.
    if (n < 0) {
      // Saved before close, which may change errno.
      const int error = errno;
      close(fd);
      status.SetCode(ReadFailedText(fileName, error).c_str());
      return false;
    }
    // The file became shorter after its size was taken; the resize below trims the buffer to what
    // was read.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  std::string error;
  // The decoder gets what the raw bytes leave of the cap: with a cap of 100 and a file of 30 it
  // may use 70. The min keeps the unsigned subtraction from wrapping.
  if (!DecodeFbx(bytes, &records, &version, &error, memoryCap - std::min(memoryCap, bytes.size()))) {
    status.SetCode(error.c_str());
    return false;
  }
  // Done before the cost is measured, so that ReadCost sees the same tree that Import will build
  // from.
  if (version < 7000) UpgradeFbx6Tree(&records);
  if (ReadCost(records) > memoryCap) {
    records.clear();
    status.SetCode("file needs more memory than allowed");
    return false;
  }
  initialized = true;
  return true;
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
  // 7400 gives 7, 4, 0 and 7510 gives 7, 5, 1; the last digit is not reported.
  major = version / 1000;
  minor = version / 100 % 10;
  revision = version % 100 / 10;
}

bool FbxImporter::Import(FbxScene* scene, bool) {
  if (!initialized || !scene) return false;
  FbxReadBuilder b{scene, scene->GetFbxManager(), {}, {}};
  FbxRecord* objects = nullptr;
  FbxRecord* connections = nullptr;
  FbxRecord* takes = nullptr;
  // Objects, connections and takes are only remembered here and handled after the loop, so
  // templates and settings are known first wherever their sections stand in the file. If one of
  // the three appears twice, the last is used.
  for (FbxRecord& r : records) {
    if (r.name == "GlobalSettings") b.ReadGlobals(&r);
    if (r.name == "Documents") b.ReadDocuments(&r);
    if (r.name == "Definitions") b.ReadTemplates(&r);
    if (r.name == "Objects") objects = &r;
    if (r.name == "Connections") connections = &r;
    if (r.name == "Takes") takes = &r;
  }
  b.byId[0] = nullptr;  // the root
  if (objects) {
    for (FbxRecord& rec : objects->children) {
      if (rec.values.empty()) continue;
      const int64_t id = AsInt(rec.values[0]);
      // Id 0 is reserved for the root, and of several objects with one id the first is kept.
      if (id == 0 || b.byId.count(id)) continue;
      FbxObject* o = b.Make(&rec);
      if (!o) continue;
      o->uniqueId = id;
      b.byId[id] = o;
      // Nodes are left out here and handed over after linking. Many objects were already given to
      // the scene when they were created, so Own has to cope with being called again for the same
      // object.
      if (!dynamic_cast<FbxNode*>(o) && !dynamic_cast<FbxScene*>(o)) scene->Own(o);
      // A curve node's property list was already read in Make, as its channel defaults.
      if (!dynamic_cast<FbxAnimCurveNode*>(o) && !dynamic_cast<FbxAnimCurve*>(o))
        b.ApplyProperties(o, rec.name, &rec);
      // Has to follow ApplyProperties, because both paths come from properties filled there.
      if (FbxCache* c = dynamic_cast<FbxCache*>(o))
        c->SetCacheFileName(c->FindProperty("CacheFile").GetString().c_str(),
                            c->FindProperty("CacheFileAbsolutePath").GetString().c_str());
      if (FbxAnimStack* s = dynamic_cast<FbxAnimStack*>(o)) {
        // Reads the raw integer ticks; a stack without the property gets time 0.
        auto Time = [s](const char* n) {
          const FbxProperty p = s->FindProperty(n);
          return FbxTime(p.IsValid() ? s->props[p.index].i : 0);
        };
        s->local = FbxTimeSpan(Time("LocalStart"), Time("LocalStop"));
        s->reference = FbxTimeSpan(Time("ReferenceStart"), Time("ReferenceStop"));
      }
      rec.children.clear();  // its arrays are in the object now
    }
  }
  // Every Model made is kept by the scene until it is destroyed, also one
  // that no link puts under the root.
  std::vector<FbxNode*> models;
  // The null entry for the root drops out by itself, since a dynamic_cast of null gives null.
  for (auto& [id, o] : b.byId)
    if (FbxNode* n = dynamic_cast<FbxNode*>(o)) models.push_back(n);
  if (connections) {
    for (const FbxRecord& c : connections->children) {
      // A link holds its kind, the child's id, the parent's id and, for property links, the
      // property name as an optional fourth value.
      if (c.name != "C" || c.values.size() < 3) continue;
      auto child = b.byId.find(AsInt(c.values[1]));
      auto parent = b.byId.find(AsInt(c.values[2]));
      // An id that no made object has ends the link here, while id 0 is found and passed on as
      // null.
      if (child == b.byId.end() || parent == b.byId.end()) continue;
      b.Connect(AsString(c.values[0]), child->second, parent->second,
                c.values.size() > 3 ? AsString(c.values[3]) : std::string());
    }
  }
  // Only once the links are all made is the final depth of every node known.
  b.TrimDeepNodes();
  for (FbxNode* n : models) scene->Own(n);
  if (takes) {
    for (FbxRecord& t : takes->children) {
      if (t.name != "Take") continue;
      FbxTakeInfo info;
      info.mName = StringOf(&t);
      // Both ends must be present; otherwise the span keeps its default from FbxTakeInfo.
      if (const FbxRecord* l = FindChild(&t, "LocalTime"); l && l->values.size() >= 2)
        info.mLocalTimeSpan = FbxTimeSpan(FbxTime(AsInt(l->values[0])), FbxTime(AsInt(l->values[1])));
      if (const FbxRecord* r = FindChild(&t, "ReferenceTime"); r && r->values.size() >= 2)
        info.mReferenceTimeSpan =
            FbxTimeSpan(FbxTime(AsInt(r->values[0])), FbxTime(AsInt(r->values[1])));
      scene->takes.push_back(info);
    }
  }
  // The tree is used up by now, its arrays moved into the objects and their records emptied, so
  // importing the file again takes a new Initialize.
  records.clear();
  return true;
}
