#include "tools/stellar.h"
