// The older build's dialog templates (older.rc), put before the program's.
#pragma once

// Once per process; later calls do nothing.
void InstallOlderResources();
