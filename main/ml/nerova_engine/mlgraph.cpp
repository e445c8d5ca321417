/*
 * Converts a model graph between JSON text and ModelGraph. Reading parses the document, checks
 * features and nodes through small helpers, and follows the names made so far, so that an accepted
 * graph can be evaluated in node order. Structural errors leave through bad as a runtime_error
 * that says where they occurred. Writing performs no such checks and produces the same layout.
 */
#include "ml/nerova_engine/mlgraph.h"

#include <set>
#include <stdexcept>

#include "ml/nerova/mljson.h"
#include "ml/nerova_engine/mlmultiarray.h"

namespace CoreML {

namespace {

using nlohmann::json;

[[noreturn]] void bad(const std::string& why) { throw std::runtime_error("Invalid model graph: " + why); }

// Used in both directions: name to value when reading, value to name when writing.
const std::pair<const char*, int32_t> kTypes[] = {{"float32", MLMultiArrayDataTypeFloat32},
                                                  {"float16", MLMultiArrayDataTypeFloat16},
                                                  {"int32", MLMultiArrayDataTypeInt32},
                                                  {"double", MLMultiArrayDataTypeDouble}};

std::string text(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) bad(where + " needs the text \"" + key + "\"");
  return it->get<std::string>();
}

// The reference points into the given object, so the document must outlive its use.
const json& array(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) bad(where + " needs the list \"" + key + "\"");
  return *it;
}

std::vector<GraphFeature> features(const json& doc, const char* key) {
  std::vector<GraphFeature> out;
  std::set<std::string> seen;
  for (const json& f : array(doc, key, "the model")) {
    if (!f.is_object()) bad(std::string(key) + " holds a value that is not an object");
    GraphFeature feature;
    feature.name = text(f, "name", key);
    if (feature.name.empty() || !seen.insert(feature.name).second) bad("empty or repeated name in " + std::string(key));
    const std::string type = text(f, "type", feature.name);
    if (type != "multiArray" && type != "image") bad(feature.name + " has the unknown type " + type);
    feature.multiArray = type == "multiArray";
    if (const auto it = f.find("dataType"); it != f.end()) {
      if (!it->is_string()) bad(feature.name + "'s dataType is not a text");
      for (const auto& [name, value] : kTypes)
        if (*it == name) feature.dataType = value;
      // Still unset after the loop means that no name in kTypes matched. A feature without the key
      // stays unset and is accepted.
      if (!feature.dataType) bad(feature.name + " has the unknown dataType " + it->get<std::string>());
    }
    out.push_back(std::move(feature));
  }
  return out;
}

std::vector<std::string> names(const json& node, const char* key, const std::string& where) {
  std::vector<std::string> out;
  for (const json& n : array(node, key, where)) {
    if (!n.is_string() || n.get<std::string>().empty()) bad(where + "'s " + key + " holds a value that is not a name");
    out.push_back(n.get<std::string>());
  }
  return out;
}

// Collects six bits per digit and emits a byte once eight are waiting. For "TWFu", T (19) and W
// (22) give 1238 in 12 bits; shifted right by 4 that is 77, "M", and four bits wait for the next
// digit. Missing padding is accepted and leftover bits are dropped, but white space is refused.
std::string decodeBase64(const std::string& in, const std::string& where) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  size_t i = 0;
  for (; i < in.size() && in[i] != '='; ++i) {
    const size_t v = kDigits.find(in[i]);
    if (v == std::string::npos) bad(where + "'s module is not base64");
    bits = bits << 6 | static_cast<uint32_t>(v);
    // Bits already emitted stay in the unsigned word until they shift out at the top; the mask
    // below removes them from the byte.
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>(bits >> count & 0xff));
    }
  }
  // After the first "=" nothing but "=" may follow.
  for (; i < in.size(); ++i)
    if (in[i] != '=') bad(where + "'s module is not base64");
  return out;
}

std::string encodeBase64(const std::string& in) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts stop bytes from 0x80 up from being sign-extended where char is signed, which would
    // overwrite the neighbouring bits.
    const uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8 | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kDigits[v >> s & 63]);
  }
  // One remaining byte gives two digits and "==", two give three digits and "=". A lone "M" (77)
  // becomes "TQ==".
  if (i < in.size()) {
    const uint32_t v = uint8_t(in[i]) << 16 | (i + 1 < in.size() ? uint8_t(in[i + 1]) << 8 : 0);
    out.push_back(kDigits[v >> 18 & 63]);
    out.push_back(kDigits[v >> 12 & 63]);
    out.push_back(i + 1 < in.size() ? kDigits[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

json featuresJson(const std::vector<GraphFeature>& list) {
  json out = json::array();
  for (const GraphFeature& f : list) {
    json j = {{"name", f.name}, {"type", f.multiArray ? "multiArray" : "image"}};
    for (const auto& [name, value] : kTypes)
      if (f.dataType == value) j["dataType"] = name;
    out.push_back(j);
  }
  return out;
}

}  // namespace

ModelGraph readModelGraph(const std::string& text_) {
  json doc;
  try {
    // Parser exceptions are turned into the same kind of error as the structural checks below.
    doc = ML::Util::parseJson(text_);
  } catch (const json::exception& e) {
    bad(e.what());
  }
  if (!doc.is_object()) bad("not a JSON object");
  ModelGraph graph;
  graph.inputs = features(doc, "inputs");
  graph.outputs = features(doc, "outputs");
  if (const auto it = doc.find("creatorDefined"); it != doc.end()) {
    if (!it->is_object()) bad("creatorDefined is not an object");
    for (const auto& [key, value] : it->items()) {
      if (!value.is_string()) bad("creatorDefined's " + key + " is not a text");
      graph.creatorDefined[key] = value.get<std::string>();
    }
  }
  // Names available so far, beginning with the graph's inputs. Nodes must therefore be listed in
  // execution order.
  std::set<std::string> made;
  for (const GraphFeature& f : graph.inputs) made.insert(f.name);
  int index = 0;
  for (const json& n : array(doc, "nodes", "the model")) {
    const std::string where = "node " + std::to_string(index++);
    if (!n.is_object()) bad(where + " is not an object");
    GraphNode node;
    const bool script = n.contains("torchscript"), custom = n.contains("customLayer");
    // Equal flags mean both keys or neither, so one test refuses both cases.
    if (script == custom) bad(where + " needs either \"torchscript\" or \"customLayer\"");
    if (script) node.torchscript = decodeBase64(text(n, "torchscript", where), where);
    // An empty class name must not pass, because writeModelGraph takes it as the sign of a
    // TorchScript node.
    if (custom && (node.customLayer = text(n, "customLayer", where)).empty()) bad(where + " names no layer class");
    if (const auto it = n.find("parameters"); it != n.end()) node.parameters = *it;
    node.inputs = names(n, "inputs", where);
    node.outputs = names(n, "outputs", where);
    // Inputs are checked before the node's own outputs are added, so a node cannot read what it
    // makes itself.
    for (const std::string& name : node.inputs)
      if (!made.count(name)) bad(where + " reads " + name + ", which nothing made before");
    // The insertion also fails for a graph input's name and for a name listed twice in this node,
    // so a name has a single origin.
    for (const std::string& name : node.outputs)
      if (!made.insert(name).second) bad(where + " makes " + name + " a second time");
    graph.nodes.push_back(std::move(node));
  }
  // A graph input may be named as an output directly, since the set includes the inputs.
  for (const GraphFeature& f : graph.outputs)
    if (!made.count(f.name)) bad("no node makes the output " + f.name);
  return graph;
}

std::string writeModelGraph(const ModelGraph& graph) {
  json doc = {{"inputs", featuresJson(graph.inputs)}, {"outputs", featuresJson(graph.outputs)}};
  doc["creatorDefined"] = graph.creatorDefined;
  doc["nodes"] = json::array();
  for (const GraphNode& n : graph.nodes) {
    json j = {{"inputs", n.inputs}, {"outputs", n.outputs}};
    // Module bytes are arbitrary and JSON text must be UTF-8, hence base64.
    if (n.customLayer.empty()) j["torchscript"] = encodeBase64(n.torchscript);
    else j["customLayer"] = n.customLayer;
    // Null stands for absent parameters, so leaving the key out reads back the same.
    if (!n.parameters.is_null()) j["parameters"] = n.parameters;
    doc["nodes"].push_back(j);
  }
  return doc.dump(1);
}

}  // namespace CoreML
