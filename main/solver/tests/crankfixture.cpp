#include "solver/tests/crankfixture.h"
CrankFixture::CrankFixture() {}
