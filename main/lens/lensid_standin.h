// Stand-in for the lens models' identity test until the lens subsystem is
// built: a pre-lens parameter set leaves the image unchanged when every
// parameter holds its type's neutral value (AdvLensParamDefault).
#pragma once

// 1 when the count parameters of the pre-lens type are all neutral; types
// outside 2 to 12 have no parameters and answer 1.
int IsAdvLensIdentity(int type, const double* params, int count);
