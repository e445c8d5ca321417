// Stand-in: see advlens_standin.h.
#include "lens/advlens_standin.h"

#include "scene/lens/advlensneutral.h"
#include "scene/qili.h"

// Gives each parameter of a lens type a one-entry DT_GENKEY list holding its neutral value. Mode 1
// replaces what is there; other modes fill just the fields that are not yet DT_LIS.
int InitAdvLensChannels(QilI* scene, int type, int table, int row, int firstField, int mode) {
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    if (mode == 1 || scene->GetSafeType(table, row, firstField + i) != DT_LIS) {
      GenKey def{AdvLensParamDefault(type, i), 0, 0, -1, 1};
      scene->NewList(DT_GENKEY, &def, sizeof def, table, row, firstField + i);
    }
  }
  return 0;
}

double AdvLensParamScale(int, int, double) { return 1.0; }

double AdvLensParamDefault(int type, int i) { return AdvLensNeutral(type, i); }
