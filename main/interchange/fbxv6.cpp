// The older object model rewritten into the newer one. Nothing here trusts
// the file: a link is kept only when both its names were defined, a key
// list is read only as far as it parses, and every record walked is one the
// decoder already bounded in size and depth.
#include "interchange/fbxv6.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/base/localefree.h"
#include "interchange/fbxkit.h"

namespace {

// Ids given to the objects; 0 is the root ("Model::Scene").
constexpr int64_t kFirstId = 1000;

bool IsNumber(const FbxValue& v) {
  switch (v.kind) {
    case FbxValue::kShort:
    case FbxValue::kInt:
    case FbxValue::kLong:
    case FbxValue::kFloat:
    case FbxValue::kDouble:
      return true;
    default:
      return false;
  }
}
double NumberOf(const FbxValue& v) {
  return v.kind == FbxValue::kFloat || v.kind == FbxValue::kDouble ? v.d : static_cast<double>(v.i);
}
int64_t WholeOf(const FbxValue& v) {
  if (v.kind != FbxValue::kFloat && v.kind != FbxValue::kDouble) return v.i;
  return std::isfinite(v.d) && std::fabs(v.d) < 9e18 ? static_cast<int64_t>(v.d) : 0;
}
bool IsText(const FbxValue& v) {
  return v.kind == FbxValue::kString || v.kind == FbxValue::kObjectName;
}
std::string TextOf(const FbxValue& v) { return IsText(v) ? v.s : std::string(); }

// "Class::Name" of either spelling: ASCII files split it into an object
// name, binary ones keep the text.
std::string FullName(const FbxValue& v) {
  if (v.kind == FbxValue::kObjectName) return v.cls + "::" + v.s;
  return v.kind == FbxValue::kString ? v.s : std::string();
}
std::string ShortName(const std::string& full) {
  const size_t sep = full.find("::");
  return sep == std::string::npos ? full : full.substr(sep + 2);
}

FbxRecord* FindChild(FbxRecord* r, const char* name) {
  for (FbxRecord& c : r->children)
    if (c.name == name) return &c;
  return nullptr;
}

// Every number of a record, scalars and arrays alike, as one array value.
FbxValue ArrayOf(FbxRecord* r, bool whole) {
  std::vector<double> ds;
  std::vector<int64_t> is;
  for (FbxValue& v : r->values) {
    if (IsNumber(v)) {
      if (whole)
        is.push_back(WholeOf(v));
      else
        ds.push_back(NumberOf(v));
    } else if (whole) {
      for (double d : v.ds) is.push_back(std::isfinite(d) && std::fabs(d) < 9e18 ? int64_t(d) : 0);
      is.insert(is.end(), v.is.begin(), v.is.end());
    } else {
      ds.insert(ds.end(), v.ds.begin(), v.ds.end());
      for (int64_t i : v.is) ds.push_back(static_cast<double>(i));
    }
  }
  r->values.clear();
  return whole ? FbxValue::Longs(std::move(is)) : FbxValue::Doubles(std::move(ds));
}

// The arrays of geometries and clusters, by whether they hold indices.
const struct {
  const char* name;
  bool whole;
} kArrays[] = {{"Vertices", false},        {"PolygonVertexIndex", true}, {"Normals", false},
               {"NormalsIndex", true},     {"UV", false},                {"UVIndex", true},
               {"Materials", true},        {"Indexes", true},            {"Weights", false},
               {"Transform", false},       {"TransformLink", false},     {"Edges", true}};

// A "Property" line (name, type, flags, values) as a "P" line (name, type,
// label, flags, values).
FbxRecord PLine(FbxRecord&& property) {
  FbxRecord p("P");
  std::vector<FbxValue>& in = property.values;
  for (size_t k = 0; k < in.size(); ++k) {
    if (k == 2) p.values.push_back(FbxValue::String(""));
    p.values.push_back(std::move(in[k]));
  }
  return p;
}

// A record's children made newer: Properties60 as Properties70, the known
// arrays as array values, the layer elements' arrays likewise.
void UpgradeChildren(FbxRecord* r) {
  for (FbxRecord& c : r->children) {
    if (c.name == "Properties60") {
      FbxRecord list("Properties70");
      for (FbxRecord& p : c.children)
        if (p.name == "Property" && p.values.size() >= 3) list.children.push_back(PLine(std::move(p)));
      c = std::move(list);
      continue;
    }
    for (const auto& a : kArrays)
      if (c.name == a.name) c.values = {ArrayOf(&c, a.whole)};
    if (c.name.compare(0, 12, "LayerElement") == 0) UpgradeChildren(&c);
  }
}

FbxRecord Object(const char* type, int64_t id, const std::string& name, const std::string& cls,
                 const std::string& sub) {
  FbxRecord r(type);
  r.values = {FbxValue::Long(id), FbxValue::ObjectName(name, cls), FbxValue::String(sub)};
  return r;
}

FbxRecord Link(const char* kind, int64_t child, int64_t parent, const std::string& property = "") {
  FbxRecord c("C");
  c.values = {FbxValue::String(kind), FbxValue::Long(child), FbxValue::Long(parent)};
  if (!property.empty()) c.values.push_back(FbxValue::String(property));
  return c;
}

FbxRecord P(const char* name, const char* type, std::vector<FbxValue> values) {
  FbxRecord p("P");
  p.values = {FbxValue::String(name), FbxValue::String(type), FbxValue::String(""), FbxValue::String("")};
  for (FbxValue& v : values) p.values.push_back(std::move(v));
  return p;
}

// One key list parsed: "time,value,interpolation..." repeated, where the
// interpolation is "C" (constant, then its mode letter), "L" (linear) or
// "U" (cubic: a tangent letter, "a" auto, "s" user or "b" broken with two
// slopes, "t" TCB with three parameters, then a weight letter, "n" none, or
// "a", "w" or "v" with two numbers).
struct Keys {
  std::vector<int64_t> times;
  std::vector<double> values;
  std::vector<int64_t> flags;
  std::vector<double> data;  // four per key: right slope, next left slope, two weights
  std::vector<bool> automatic;
};

class KeyReader {
 public:
  explicit KeyReader(const FbxRecord& key) {
    for (const FbxValue& v : key.values) {
      if (IsNumber(v) || IsText(v)) {
        tokens.push_back(&v);
      } else {
        for (size_t k = 0; k < v.ds.size(); ++k) numbers.push_back(v.ds[k]);
        for (size_t k = 0; k < v.is.size(); ++k) numbers.push_back(static_cast<double>(v.is[k]));
      }
    }
  }

  void Read(Keys* out) {
    // A binary file may hold a key list as one array of numbers: pairs of
    // time and value, linear.
    if (tokens.empty()) {
      for (size_t k = 0; k + 1 < numbers.size(); k += 2)
        if (TimeFits(numbers[k]))
          Add(out, static_cast<int64_t>(numbers[k]), numbers[k + 1],
              FbxAnimCurveDef::eInterpolationLinear, 0, 0, false);
      return;
    }
    while (at < tokens.size()) {
      double t = 0, v = 0, right = 0, nextLeft = 0;
      std::string kind;
      if (!Number(&t) || !Number(&v) || !Letter(&kind)) return;
      int flags = 0;
      bool automatic = false;
      if (kind == "C") {
        flags = FbxAnimCurveDef::eInterpolationConstant;
        std::string mode;
        if (PeekLetter()) Letter(&mode);
      } else if (kind == "L") {
        flags = FbxAnimCurveDef::eInterpolationLinear;
      } else if (kind == "U") {
        flags = FbxAnimCurveDef::eInterpolationCubic;
        std::string tangent, weight;
        if (!Letter(&tangent)) return;
        if (tangent == "s" || tangent == "b") {
          if (!Number(&right) || !Number(&nextLeft)) return;
        } else if (tangent == "t") {
          double unused;
          for (int k = 0; k < 3; ++k)
            if (!Number(&unused)) return;
          automatic = true;
        } else if (tangent == "a") {
          automatic = true;
        } else {
          return;
        }
        if (PeekLetter()) {
          Letter(&weight);
          double unused;
          if (weight == "a" || weight == "w" || weight == "v")
            for (int k = 0; k < 2; ++k)
              if (!Number(&unused)) return;
        }
      } else {
        return;
      }
      if (!TimeFits(t)) return;
      Add(out, static_cast<int64_t>(t), v, flags, right, nextLeft, automatic);
    }
  }

 private:
  std::vector<const FbxValue*> tokens;
  std::vector<double> numbers;
  size_t at = 0;

  // A time a key may have: finite and well inside the tick counter.
  static bool TimeFits(double t) { return std::isfinite(t) && std::fabs(t) <= 9e18; }
  bool Number(double* out) {
    if (at >= tokens.size() || !IsNumber(*tokens[at])) return false;
    *out = NumberOf(*tokens[at++]);
    return true;
  }
  bool PeekLetter() const { return at < tokens.size() && IsText(*tokens[at]); }
  bool Letter(std::string* out) {
    if (!PeekLetter()) return false;
    *out = TextOf(*tokens[at++]);
    return true;
  }
  static void Add(Keys* out, int64_t t, double v, int flags, double right, double nextLeft, bool automatic) {
    // Keys run forwards in time; one that does not is dropped.
    if (!out->times.empty() && t <= out->times.back()) return;
    out->times.push_back(t);
    out->values.push_back(v);
    out->flags.push_back(flags | (automatic ? FbxAnimCurveDef::eTangentAuto : 0));
    out->data.insert(out->data.end(), {right, nextLeft, 1 / 3.0, 1 / 3.0});
    out->automatic.push_back(automatic);
  }
};

// Auto tangents: the slope through the neighbouring keys, flat at the ends,
// in value per second as the user slopes are.
void AutoSlopes(Keys* k) {
  const size_t n = k->times.size();
  auto Slope = [k, n](size_t i) {
    if (i == 0 || i + 1 >= n) return 0.0;
    // In doubles: keys at both ends of the tick range are further apart
    // than a tick count holds.
    const double seconds =
        (static_cast<double>(k->times[i + 1]) - static_cast<double>(k->times[i - 1])) /
        FbxTime::kTicksPerSecond;
    return seconds > 0 ? (k->values[i + 1] - k->values[i - 1]) / seconds : 0.0;
  };
  for (size_t i = 0; i < n; ++i) {
    if (!k->automatic[i]) continue;
    k->data[4 * i] = Slope(i);
    k->data[4 * i + 1] = Slope(i + 1);
  }
}

class Upgrade {
 public:
  void Run(std::vector<FbxRecord>* top) {
    FbxRecord* objects = nullptr;
    FbxRecord* connections = nullptr;
    FbxRecord* takes = nullptr;
    FbxRecord* version5 = nullptr;
    FbxRecord* header = nullptr;
    for (FbxRecord& r : *top) {
      if (r.name == "Objects") objects = &r;
      if (r.name == "Connections") connections = &r;
      if (r.name == "Takes") takes = &r;
      if (r.name == "Version5") version5 = &r;
      if (r.name == "FBXHeaderExtension") header = &r;
    }
    ids["Model::Scene"] = 0;
    FbxRecord globals("GlobalSettings");
    globals.Add("Properties70");
    if (objects)
      for (FbxRecord& r : objects->children) {
        if (r.name == "GlobalSettings") {
          UpgradeChildren(&r);
          if (FbxRecord* list = FindChild(&r, "Properties70")) globals.children[0] = std::move(*list);
        } else {
          AddObject(&r);
        }
      }
    Timing(version5, &globals.children[0]);
    if (connections) Connect(connections);
    std::string current;
    if (takes) current = Animate(takes);

    std::vector<FbxRecord> out;
    if (header) out.push_back(std::move(*header));
    out.push_back(std::move(globals));
    FbxRecord docs("Documents");
    FbxRecord& doc = docs.Add("Document");
    doc.Add("Properties70").children.push_back(P("ActiveAnimStackName", "KString", {FbxValue::String(current)}));
    out.push_back(std::move(docs));
    FbxRecord objs("Objects");
    objs.children = std::move(made);
    out.push_back(std::move(objs));
    FbxRecord links("Connections");
    links.children = std::move(madeLinks);
    out.push_back(std::move(links));
    if (takes) out.push_back(std::move(*takes));
    *top = std::move(out);
  }

 private:
  std::vector<FbxRecord> made, madeLinks;
  std::unordered_map<std::string, int64_t> ids;
  std::unordered_map<int64_t, int64_t> geometryOf, attributeOf, materialOf;
  std::unordered_set<int64_t> deformers, textures, materials, models;
  int64_t next = kFirstId;

  int64_t Name(const std::string& full) {
    const int64_t id = next++;
    if (!full.empty()) ids.emplace(full, id);  // a name given twice keeps its first object
    return id;
  }

  void AddObject(FbxRecord* r) {
    if (r->values.empty()) return;
    const std::string full = FullName(r->values[0]);
    const std::string name = ShortName(full);
    const std::string sub = r->values.size() > 1 ? TextOf(r->values[1]) : std::string();
    UpgradeChildren(r);
    const int64_t id = Name(full);
    if (r->name == "Model") return AddModel(r, id, name, sub);
    static const char* const kKept[] = {"Material", "Texture", "Video", "Deformer", "SubDeformer"};
    bool kept = false;
    for (const char* k : kKept) kept = kept || r->name == k;
    if (!kept) return;  // poses, scene information and kinds the importer does not read
    const char* type = r->name == "SubDeformer" ? "Deformer" : r->name.c_str();
    FbxRecord o = Object(type, id, name, type, sub);
    o.children = std::move(r->children);
    if (r->name == "Deformer") deformers.insert(id);
    if (r->name == "Texture") textures.insert(id);
    if (r->name == "Material") materials.insert(id);
    made.push_back(std::move(o));
  }

  // A model: its node, its geometry (a mesh model holds it) or the node
  // attribute that carries its camera's or light's properties.
  void AddModel(FbxRecord* r, int64_t id, const std::string& name, const std::string& sub) {
    models.insert(id);
    FbxRecord node = Object("Model", id, name, "Model", sub);
    FbxRecord* props = FindChild(r, "Properties70");
    FbxRecord own("Properties70");
    if (props) {
      // The node's transform is its own; the rest belongs to its camera or
      // light, when it has one.
      const bool attributed = !sub.empty() && sub != "Mesh";
      std::vector<FbxRecord> rest;
      for (FbxRecord& p : props->children)
        (!attributed || IsNodeProperty(p) ? own.children : rest).push_back(std::move(p));
      props->children = std::move(rest);
    }
    node.children.push_back(std::move(own));
    if (sub == "Mesh") {
      const int64_t g = next++;
      FbxRecord geometry = Object("Geometry", g, name, "Geometry", "Mesh");
      for (FbxRecord& c : r->children)
        if (c.name != "Properties70") geometry.children.push_back(std::move(c));
      geometryOf[id] = g;
      made.push_back(std::move(geometry));
      madeLinks.push_back(Link("OO", g, id));
    } else if (!sub.empty()) {
      const int64_t a = next++;
      FbxRecord attribute = Object("NodeAttribute", a, name, "NodeAttribute", sub);
      if (props) attribute.children.push_back(std::move(*props));
      attributeOf[id] = a;
      made.push_back(std::move(attribute));
      madeLinks.push_back(Link("OO", a, id));
    }
    made.push_back(std::move(node));
  }

  static bool IsNodeProperty(const std::string& name) {
    static const char* const kPrefixes[] = {"Lcl ",      "Rotation", "Scaling",    "Translation",
                                            "Pre",       "Post",     "Geometric",  "Inherit",
                                            "Visibility", "Show",    "QuaternionInterpolate"};
    for (const char* prefix : kPrefixes)
      if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
  }
  static bool IsNodeProperty(const FbxRecord& p) {
    return IsNodeProperty(p.values.empty() ? std::string() : TextOf(p.values[0]));
  }

  int64_t IdOf(const FbxValue& v) const {
    auto it = ids.find(FullName(v));
    return it == ids.end() ? -1 : it->second;
  }

  // Links by name made links by number. A skin or cache hangs on the
  // model in these files and on its geometry in newer ones; a texture on
  // the model, and on its material's diffuse colour in newer ones.
  void Connect(FbxRecord* connections) {
    for (const FbxRecord& c : connections->children) {
      if (c.name != "Connect" || c.values.size() < 3) continue;
      const int64_t child = IdOf(c.values[1]), parent = IdOf(c.values[2]);
      if (child > 0 && parent >= 0 && models.count(parent) && !textures.count(child) &&
          !materialOf.count(parent) && materials.count(child))
        materialOf[parent] = child;
    }
    for (const FbxRecord& c : connections->children) {
      if (c.name != "Connect" || c.values.size() < 3) continue;
      const std::string kind = TextOf(c.values[0]);
      int64_t child = IdOf(c.values[1]), parent = IdOf(c.values[2]);
      if (child <= 0 || parent < 0) continue;
      if (deformers.count(child) && geometryOf.count(parent)) parent = geometryOf[parent];
      if (textures.count(child) && models.count(parent)) {
        if (!materialOf.count(parent)) continue;
        madeLinks.push_back(Link("OP", child, materialOf[parent], "DiffuseColor"));
        continue;
      }
      madeLinks.push_back(Link(kind == "OP" ? "OP" : "OO", child, parent,
                               c.values.size() > 3 ? TextOf(c.values[3]) : std::string()));
    }
  }

  // The frame rate, time line and ambient colour of "Version5", where the
  // global settings do not already say them.
  static void Timing(FbxRecord* version5, FbxRecord* list) {
    std::unordered_set<std::string> said;
    for (const FbxRecord& p : list->children)
      if (!p.values.empty()) said.insert(TextOf(p.values[0]));
    auto Say = [&](FbxRecord p) {
      if (said.insert(TextOf(p.values[0])).second) list->children.push_back(std::move(p));
    };
    // The axis a file was written with is its up axis when it does not say.
    FbxRecord upAxis;
    for (const FbxRecord& p : list->children)
      if (p.values.size() >= 5 && TextOf(p.values[0]) == "UpAxis" && upAxis.values.empty()) upAxis = p;
    if (!upAxis.values.empty()) {
      upAxis.values[0] = FbxValue::String("OriginalUpAxis");
      Say(std::move(upAxis));
    }
    if (!version5) return;
    if (FbxRecord* settings = FindChild(version5, "Settings")) {
      if (FbxRecord* rate = FindChild(settings, "FrameRate"); rate && !rate->values.empty()) {
        const FbxValue& v = rate->values[0];
        const double fps = IsNumber(v) ? NumberOf(v) : CStrtod(TextOf(v).c_str(), nullptr);
        if (std::isfinite(fps) && fps > 0) {
          FbxTime::EMode mode = FbxTime::ConvertFrameRateToTimeMode(fps, 0.001);
          if (mode == FbxTime::eDefaultMode) mode = FbxTime::eCustom;
          Say(P("TimeMode", "enum", {FbxValue::Int(mode)}));
          Say(P("CustomFrameRate", "double", {FbxValue::Double(fps)}));
        }
      }
      const struct {
        const char* from;
        const char* to;
      } kSpan[] = {{"TimeLineStartTime", "TimeSpanStart"}, {"TimeLineStopTime", "TimeSpanStop"}};
      for (const auto& s : kSpan)
        if (FbxRecord* t = FindChild(settings, s.from); t && !t->values.empty() && IsNumber(t->values[0]))
          Say(P(s.to, "KTime", {FbxValue::Long(WholeOf(t->values[0]))}));
    }
    if (FbxRecord* ambient = FindChild(version5, "AmbientRenderSettings"))
      if (FbxRecord* c = FindChild(ambient, "AmbientLightColor"); c && c->values.size() >= 3) {
        std::vector<FbxValue> rgb;
        for (int k = 0; k < 3; ++k) rgb.push_back(FbxValue::Double(IsNumber(c->values[k]) ? NumberOf(c->values[k]) : 0));
        Say(P("AmbientColor", "ColorRGB", std::move(rgb)));
      }
  }

  // Each take as a stack with one layer; the current take's name.
  std::string Animate(FbxRecord* takes) {
    FbxRecord* marked = FindChild(takes, "Current");
    const std::string current = marked && !marked->values.empty() ? TextOf(marked->values[0]) : std::string();
    for (FbxRecord& take : takes->children) {
      if (take.name != "Take" || take.values.empty()) continue;
      const std::string name = TextOf(take.values[0]);
      const int64_t stack = next++, layer = next++;
      FbxRecord s = Object("AnimationStack", stack, name, "AnimStack", "");
      FbxRecord& list = s.Add("Properties70");
      const struct {
        const char* record;
        const char* start;
        const char* stop;
      } kSpans[] = {{"LocalTime", "LocalStart", "LocalStop"}, {"ReferenceTime", "ReferenceStart", "ReferenceStop"}};
      for (const auto& span : kSpans)
        if (FbxRecord* t = FindChild(&take, span.record); t && t->values.size() >= 2) {
          list.children.push_back(P(span.start, "KTime", {FbxValue::Long(WholeOf(t->values[0]))}));
          list.children.push_back(P(span.stop, "KTime", {FbxValue::Long(WholeOf(t->values[1]))}));
        }
      made.push_back(std::move(s));
      made.push_back(Object("AnimationLayer", layer, "BaseLayer", "AnimLayer", ""));
      madeLinks.push_back(Link("OO", layer, stack));
      for (FbxRecord& model : take.children) {
        if (model.name != "Model" || model.values.empty()) continue;
        const int64_t target = IdOf(model.values[0]);
        if (target <= 0 || !models.count(target)) continue;
        for (FbxRecord& channel : model.children)
          if (channel.name == "Channel") Channel(&channel, target, layer);
      }
      // Only the take's times stay: its channels are objects now.
      std::vector<FbxRecord> kept;
      for (FbxRecord& c : take.children)
        if (c.name == "LocalTime" || c.name == "ReferenceTime") kept.push_back(std::move(c));
      take.children = std::move(kept);
    }
    return current;
  }

  // "Transform" holds T, R and S for the node; any other channel is a
  // property of the node's camera or light when it has one, else of the node.
  void Channel(FbxRecord* channel, int64_t model, int64_t layer) {
    const std::string name = channel->values.empty() ? std::string() : TextOf(channel->values[0]);
    if (name.empty()) return;
    if (name == "Transform") {
      static const struct {
        const char* channel;
        const char* property;
      } kParts[] = {{"T", "Lcl Translation"}, {"R", "Lcl Rotation"}, {"S", "Lcl Scaling"}};
      for (FbxRecord& c : channel->children)
        for (const auto& part : kParts)
          if (c.name == "Channel" && !c.values.empty() && TextOf(c.values[0]) == part.channel)
            CurveNode(&c, part.property, model, layer);
      return;
    }
    auto a = attributeOf.find(model);
    const bool own = a == attributeOf.end() || IsNodeProperty(name);
    CurveNode(channel, name.c_str(), own ? model : a->second, layer);
  }

  // A property's curves: X, Y and Z channels, or the channel's own keys.
  void CurveNode(FbxRecord* channel, const char* property, int64_t target, int64_t layer) {
    static const char* const kAxes[] = {"X", "Y", "Z"};
    FbxRecord* axes[3] = {};
    for (FbxRecord& c : channel->children)
      for (int k = 0; k < 3; ++k)
        if (c.name == "Channel" && !c.values.empty() && TextOf(c.values[0]) == kAxes[k] && !axes[k]) axes[k] = &c;
    const bool three = axes[0] && axes[1] && axes[2];
    const int64_t node = next++;
    FbxRecord n = Object("AnimationCurveNode", node, property, "AnimCurveNode", "");
    FbxRecord& list = n.Add("Properties70");
    bool anyKeys = false;
    for (int k = 0; k < (three ? 3 : 1); ++k) {
      FbxRecord* c = three ? axes[k] : channel;
      const std::string component = std::string("d|") + (three ? kAxes[k] : property);
      list.children.push_back(P(component.c_str(), "Number", {FbxValue::Double(Default(c))}));
      anyKeys = Curve(c, node, component) || anyKeys;
    }
    if (!anyKeys) return;
    made.push_back(std::move(n));
    madeLinks.push_back(Link("OO", node, layer));
    madeLinks.push_back(Link("OP", node, target, property));
  }

  static double Default(FbxRecord* c) {
    FbxRecord* d = FindChild(c, "Default");
    return d && !d->values.empty() && IsNumber(d->values[0]) ? NumberOf(d->values[0]) : 0;
  }

  bool Curve(FbxRecord* channel, int64_t node, const std::string& component) {
    FbxRecord* key = FindChild(channel, "Key");
    if (!key) return false;
    Keys keys;
    KeyReader(*key).Read(&keys);
    key->values.clear();
    if (keys.times.empty()) return false;
    AutoSlopes(&keys);
    const int64_t id = next++;
    FbxRecord c = Object("AnimationCurve", id, "", "AnimCurve", "");
    c.Add("KeyTime", FbxValue::Longs(std::move(keys.times)));
    c.Add("KeyValueFloat", FbxValue::Doubles(std::move(keys.values)));
    c.Add("KeyAttrFlags", FbxValue::Longs(std::move(keys.flags)));
    c.Add("KeyAttrDataFloat", FbxValue::Doubles(std::move(keys.data)));
    c.Add("KeyAttrRefCount", FbxValue::Longs(std::vector<int64_t>(keys.automatic.size(), 1)));
    made.push_back(std::move(c));
    madeLinks.push_back(Link("OP", id, node, component));
    return true;
  }
};

}  // namespace

void UpgradeFbx6Tree(std::vector<FbxRecord>* top) { Upgrade().Run(top); }
