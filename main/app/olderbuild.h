// The older build ("quillmere-older"): the same program with the previous
// release's mechanisms in place of newer ones where they have been built:
// its own dialog templates first, and Configure Multi-export editing the
// scene's simple multi-export list.
#pragma once

// Before AppEntry.
void InstallOlderBuild();
