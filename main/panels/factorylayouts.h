// The factory viewport layouts the factory rooms show (the one-pane and
// few-pane ones), so that a new scene's room has its panes even where the
// user's layout set lacks them.
#pragma once

// Adds the factory layout `name` to the scene's layout set when the set
// lacks it and the name is one of them; outside the undo history (factory
// data). True when the set has the layout afterwards.
bool AddFactoryLayout(const char* name);
