// Start-up wiring of the perspective view's services (app/perspwiring.cpp).
#pragma once

void InstallPerspectiveServices();
