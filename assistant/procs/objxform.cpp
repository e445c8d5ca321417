// Applying a transform, or its inverse ("to"), to a camera or moving object
// through the object's script method ApplyTransform.
#include <cmath>
#include <cstdio>

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/objectprocs.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"
#include "core/base/localefree.h"

namespace {

void ReadTransform(const char* text, double m[12]) {
  for (int k = 0; k < 12; ++k) m[k] = 0;
  CScan(text, "[[%lg,%lg,%lg], [%lg,%lg,%lg], [%lg,%lg,%lg], [%lg,%lg,%lg]]", &m[0], &m[1], &m[2], &m[3],
              &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11]);
}

int NonTermPlace(RCLWorld* w, const RCLRule* rule, const char* type) {
  return SinglePlace(rule, KnownNonTerm(w, type));
}

bool HasWordOnce(RCLWorld* w, const RCLRule* rule, const char* word) {
  return SinglePlace(rule, KnownWord(w, word)) >= 0;
}

}  // namespace

bool InvertTransform(const double m[12], double r[12]) {
  const double det = m[6] * (m[1] * m[5] - m[2] * m[4]) + m[7] * (m[2] * m[3] - m[0] * m[5]) +
                     m[8] * (m[0] * m[4] - m[1] * m[3]);
  if (det == 0 || !std::isfinite(det)) return false;
  const double f = 1 / det;
  r[0] = (m[4] * m[8] - m[5] * m[7]) * f;
  r[1] = (m[2] * m[7] - m[1] * m[8]) * f;
  r[2] = (m[1] * m[5] - m[2] * m[4]) * f;
  r[3] = (m[5] * m[6] - m[3] * m[8]) * f;
  r[4] = (m[0] * m[8] - m[2] * m[6]) * f;
  r[5] = (m[2] * m[3] - m[0] * m[5]) * f;
  r[6] = (m[3] * m[7] - m[4] * m[6]) * f;
  r[7] = (m[1] * m[6] - m[0] * m[7]) * f;
  r[8] = (m[0] * m[4] - m[1] * m[3]) * f;
  // t' = -t·R', so that p = p'·R' + t' maps back.
  for (int j = 0; j < 3; ++j) r[9 + j] = -(m[9] * r[j] + m[10] * r[3 + j] + m[11] * r[6 + j]);
  return true;
}

// A singular matrix has no inverse to apply: sending the zeros it would
// give collapses the object, so "to" refuses it before anything is sent
// (the change opened stays open, as after the other refusals).
RCLXTree* OBapplyxf(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  if (!rule) return new RCLXTree(kNeedsItsRule);
  face->Begin();
  const int objectAt = NonTermPlace(w, rule, "object");
  RCLAtom* object = objectAt >= 0 ? ArgAtom(call, objectAt) : nullptr;
  if (!object) return new RCLXTree("object to transform is not valid");

  double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const int transformAt = NonTermPlace(w, rule, "transform");
  if (transformAt >= 0) ReadTransform(ArgTextAt(call, transformAt), m);
  const int numberAt = NonTermPlace(w, rule, "number");
  const double number = numberAt >= 0 ? ArgNumber(ProcArg(call, numberAt)) : 1;
  const int modeAt = NonTermPlace(w, rule, "applymode");
  double mode = modeAt >= 0 ? std::round(ArgNumber(ProcArg(call, modeAt))) : 0;
  if (HasWordOnce(w, rule, "to")) {
    double inverse[12];
    if (!InvertTransform(m, inverse)) return new RCLXTree("transform can't be inverted");
    for (int k = 0; k < 12; ++k) m[k] = inverse[k];
    mode = 1;
  }
  const double meshes = HasWordOnce(w, rule, "meshes") ? 1 : 0;

  const int row = face->GetIndex(object, "OBJ");
  if (row < 0) return new RCLXTree("object to transform is not valid");
  face->EmitD(number);
  face->SendS("DBL");
  for (double x : m) face->EmitD(x);
  face->SendS("XFM");
  face->EmitD(meshes);
  face->SendS("DBL");
  face->EmitD(mode);
  face->SendS("DBL");
  face->EmitI(4);
  face->SendS("ApplyTransform");
  face->EmitI(row);
  face->SendS("OBJ");
  face->SendIdent("CALLTMSvararg1");
  face->Sync();  // the method's answer is not used
  return nullptr;
}
