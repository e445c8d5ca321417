/*
 * Checks how a folder and a model name become the path to load, and what is reported when nothing
 * matches. Each test creates the entries it needs under the fixture's dir and compares full path
 * strings, which covers both the choice of extension and the joining of folder and name. The last
 * test covers the .pt file that takes over when a Core ML model fails to load.
 */
#include "ml/nerova_engine/modelpath.h"

#include "ml/nerova_engine/cryptoutil.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

using ML::Engine::resolveModelPath;
using ModelPath = EngineTest;

TEST_F(ModelPath, NamesResolveToTheFileToLoad) {
  const std::string root = dir.string();
  touch("a.mlmodel");
  touch("a.pt");
  touch("b.pt.bin");
  std::filesystem::create_directory(dir / "c.mlpackage");
  touch("d.onnx");
  // A check that follows links would call e.pt missing, so the case "e" needs a lookup that looks
  // at the entry itself.
  std::filesystem::create_symlink(dir / "missing", dir / "e.pt");  // an entry, though it leads nowhere
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"a", root + "/a.mlmodel"},         // .mlmodel before .pt
      {"b", root + "/b.pt"},              // only enciphered: the plain path
      {"c", root + "/c.mlpackage"},       // a package folder
      {"d.onnx", root + "/d.onnx"},       // present: any extension
      {"b.pt", root + "/b.pt"},
      {"e", root + "/e.pt"},
      {"resize_540x960", root + "/resize_540x960"},  // built, never looked up
      {"sub/resize_x.pt", root + "/sub/resize_x.pt"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveModelPath(root, c.name), c.path) << c.name;
  EXPECT_EQ(resolveModelPath("/nowhere/", root + "/a"), root + "/a.mlmodel") << "an absolute name ignores the folder";
  // The folder's own trailing slash must not be doubled in the result.
  EXPECT_EQ(resolveModelPath(root + "/", "a"), root + "/a.mlmodel");
}

TEST_F(ModelPath, WhatIsNotThereFailsAtOnce) {
  const std::string root = dir.string();
  touch("x.pt");
  // x.pt exists, yet x.onnx and x.mlmodel fail: a name that brings an extension is not tried with
  // another. Resize_540x960 fails because the resize_ prefix is case-sensitive; in lower case it
  // passes without a file.
  for (const char* name : {"x.onnx", "Resize_540x960", "y", "x.mlmodel"})
    EXPECT_NE(errorOf([&] { resolveModelPath(root, name); }).find("Couldnt find model: " + root + "/" + name),
              std::string::npos)
        << name;
}

TEST_F(ModelPath, TorchscriptFallbackBesideTheCoreMlModel) {
  const std::string model = (dir / "flow.mlmodel").string();
  const std::string why = errorOf([&] { ML::Engine::getTorchscriptFallbackPath(model, "no layer"); });
  EXPECT_NE(why.find("Error loading CoreML model " + model + "(no layer). Torchscript fallback " +
                     (dir / "flow.pt").string() + " does not exist"),
            std::string::npos)
      << why;
  // With flow.pt in place the same call returns a path instead of throwing. The path is the
  // model's with its extension swapped.
  ML::CryptoUtil::writeEncryptedBinaryFile(dir / "flow.pt", "net");
  EXPECT_EQ(ML::Engine::getTorchscriptFallbackPath(model, "no layer"), (dir / "flow.pt").string());
  EXPECT_EQ(logger.taken(), (std::vector<std::string>{"[NerovaEngine_coreml] [I] Error loading CoreML model " + model +
                                                      "(no layer). Using torchscript fallback " +
                                                      (dir / "flow.pt").string() + " instead"}));
}

}  // namespace
