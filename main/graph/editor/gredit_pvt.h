// Drawing helpers that the graph editor's passes share. Each batch goes
// through a vertex array, never vertex by vertex.
#pragma once

#include <vector>

// The current colour: an 0x00BBGGRR number, or an entry of the colour list.
void GreditRgb(int rgb, float alpha = 1);
void GreditColour(int colourNumber, float alpha = 1);
// (x, y) pairs drawn as one batch of the mode (GL_LINES and the like).
void GreditDraw(const std::vector<float>& xy, unsigned mode);
void GreditFill(double x0, double y0, double x1, double y1);
void GreditLine(double x0, double y0, double x1, double y1);
// Undoes OGLFont::BeginText.
void GreditEndText();
