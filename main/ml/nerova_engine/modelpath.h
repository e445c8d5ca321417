// From the name a load-model request gives to the model file to load, and
// the TorchScript file that stands in for a Core ML model that cannot load.
#pragma once

#include <string>

namespace ML::Engine {

// The name joined to the models folder (an absolute name replaces it). A
// "resize_" stem (case-sensitive) is built, not read: it is returned as it
// is. A name that exists, plain or enciphered, is returned as it is; one
// with an extension that does not fails; one without takes the first of
// ".mlmodel", ".mlpackage", ".pt" that exists (the plain path is
// returned). Nothing found: "Couldnt find model: " + the joined path.
std::string resolveModelPath(const std::string& modelsFolder, const std::string& pathName);

// Whether the path names a resize model.
bool isResizeModelPath(const std::string& path);

// The ".pt" beside a Core ML model, when it or its enciphered variant
// exists (logged); otherwise throws, with the reason in the text.
std::string getTorchscriptFallbackPath(const std::string& modelPath, const std::string& reason);

}  // namespace ML::Engine
