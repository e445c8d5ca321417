// Optional int fields read with one walk of the tree: the drawing loops
// read a handful of such fields of every row each paint.
#pragma once

class Scene;

// GetInt(path) when GetSafeType(path) is DT_INT there, else `def`; never
// asserts where those two would not. A field of a row is found in one walk
// instead of two; a path into a list reads as before.
int SafeIntOr(Scene* scene, int def, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
