// Stand-in for the factory viewport layouts until the layout manager's
// factory file is read: the one-pane and few-pane layouts the factory rooms
// show, so that a new scene's room has its panes.
#pragma once

// Adds the factory layout `name` to the scene's layout set when the set
// lacks it and the name is one of them; outside the undo history (factory
// data). True when the set has the layout afterwards.
bool AddFactoryLayout(const char* name);
