// The older build ("quillmere-older"): the same program with the previous
// release's mechanisms in place of newer ones where they have been built:
// its own dialog templates first, the layout manager over the layout list
// (which every new and opened scene reloads), Configure Multi-export
// editing the scene's simple multi-export list, script dialogs remembering
// their values in files of their own, the shot settings dialog's
// image-format presets in a text file, and the networks run directly
// through our Core ML layer.
#pragma once

// Before AppEntry.
void InstallOlderBuild();
