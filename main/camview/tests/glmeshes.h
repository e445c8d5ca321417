// Test and benchmark support: meshes already projected into pixels (a
// turned cube and a UV sphere), as a camera at the origin looking along -z
// sees them, with camera distance as depth.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "camview/fragrender.h"

struct PixelMesh {
  std::vector<FragVertex> vertices;
  std::vector<std::array<int, 3>> faces;
};

// (x, y, z) camera space -> pixel with focal length f about the centre.
inline FragVertex ProjectToPixel(double x, double y, double z, int w, int h, double f) {
  return FragVertex{static_cast<int32_t>(std::lround(w / 2.0 + f * x / -z)),
                    static_cast<int32_t>(std::lround(h / 2.0 - f * y / -z)), static_cast<float>(-z)};
}

// A unit cube turned about two axes, 4 units in front of the camera.
inline PixelMesh PixelCube(int w, int h) {
  PixelMesh m;
  const double c = std::cos(0.5), s = std::sin(0.5), c2 = std::cos(0.3), s2 = std::sin(0.3);
  for (int k = 0; k < 8; ++k) {
    double x = k & 1 ? 1 : -1, y = k & 2 ? 1 : -1, z = k & 4 ? 1 : -1;
    const double x1 = c * x + s * z, z1 = -s * x + c * z;
    const double y2 = c2 * y - s2 * z1, z2 = s2 * y + c2 * z1;
    m.vertices.push_back(ProjectToPixel(x1, y2, z2 - 4, w, h, 0.6 * h));
  }
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    m.faces.push_back({q[0], q[1], q[2]});
    m.faces.push_back({q[0], q[2], q[3]});
  }
  return m;
}

// A UV sphere of about `faces` triangles filling most of the picture.
inline PixelMesh PixelSphere(int w, int h, int faces) {
  PixelMesh m;
  const int stacks = std::max(2, static_cast<int>(std::sqrt(faces / 4.0)));
  const int slices = std::max(3, faces / (2 * stacks));
  const double pi = std::acos(-1.0);
  for (int i = 0; i <= stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const double th = pi * i / stacks, ph = 2 * pi * j / slices;
      m.vertices.push_back(ProjectToPixel(std::sin(th) * std::cos(ph), std::cos(th),
                                          std::sin(th) * std::sin(ph) - 3, w, h, 0.9 * h));
    }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const int a = i * slices + j, b = i * slices + (j + 1) % slices;
      const int c = a + slices, d = b + slices;
      m.faces.push_back({a, c, b});
      m.faces.push_back({b, c, d});
    }
  return m;
}
