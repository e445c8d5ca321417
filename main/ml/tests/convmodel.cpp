/*
 * Puts together the source of a forward method around a k x k weight buffer, then compiles and
 * saves the module.
 */
#include "ml/tests/convmodel.h"

#include <torch/script.h>

void WriteConvModel(const std::string& path, int k, const std::vector<float>& weights, int inputs, bool failRun) {
  torch::jit::Module m("Conv");
  m.register_buffer("w", torch::tensor(weights).reshape({1, 1, k, k}).to(torch::kFloat32));
  // Summing in double leaves the rounding to the final cast.
  std::string body =
      "    last = x.size(3) == 1 and x.size(1) != 1\n"
      "    y = x.permute(0, 3, 1, 2) if last else x\n"
      "    z = torch.conv2d(y.double(), self.w.double())\n";
  if (inputs > 1) body += "    z = z + p.reshape(-1)[0].double()\n";
  // A dimension count is never negative, so this fails whenever it runs.
  if (failRun) body += "    assert x.dim() < 0, \"the network refused to run\"\n";
  body += "    z = z.float()\n    return z.permute(0, 2, 3, 1) if last else z\n";
  m.define(std::string("def forward(self, x") + (inputs > 1 ? ", p" : "") + "):\n" + body);
  m.save(path);
}
