// Stand-in for the update check's consent question until it is built: the
// scene commands call it before they start, open or merge a scene.
#pragma once

// Checks the update-check consent preference (and may start the check).
void AskUpdateConsent();
