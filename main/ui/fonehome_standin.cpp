#include "ui/fonehome_standin.h"

// Nothing is asked and no check starts: there is no update check yet.
void AskUpdateConsent() {}
