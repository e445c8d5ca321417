// Stand-in: see lensid_standin.h.
#include "lens/lensid_standin.h"

#include "lens/advlens_standin.h"

int IsAdvLensIdentity(int type, const double* params, int count) {
  if (type < 2 || type > 12) return 1;
  // Exact comparison, negated so that a NaN parameter answers 0; a count of 0 answers 1.
  for (int i = 0; i < count; ++i)
    if (!(params[i] == AdvLensParamDefault(type, i))) return 0;
  return 1;
}
