// Triangles handed to Embree 3 as it takes them (float vertices, 32-bit
// indices), for the tests and benchmarks that use it as the peer of the
// mesh ray queries; and one ray cast through it.
#pragma once

#include <embree3/rtcore.h>

#include <limits>

#include "scene/types/datatypes.h"

// positions: 3 per vertex, of any arithmetic type.
template <typename T>
RTCScene NewEmbreeScene(RTCDevice device, const T* positions, int vertexCount, const Face* faces, int faceCount) {
  RTCScene scene = rtcNewScene(device);
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* v = static_cast<float*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertexCount));
  for (int i = 0; i < 3 * vertexCount; ++i) v[i] = static_cast<float>(positions[i]);
  auto* t = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), faceCount));
  for (int i = 0; i < faceCount; ++i)
    for (int k = 0; k < 3; ++k) t[3 * i + k] = static_cast<unsigned>(faces[i].v[k]);
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(scene);
  return scene;
}

// The nearest hit of the ray from the origin along d (geomID
// RTC_INVALID_GEOMETRY_ID when none).
inline RTCRayHit EmbreeCastFromOrigin(RTCScene scene, const double d[3]) {
  RTCIntersectContext ctx;
  rtcInitIntersectContext(&ctx);
  RTCRayHit rh{};
  rh.ray.dir_x = static_cast<float>(d[0]), rh.ray.dir_y = static_cast<float>(d[1]);
  rh.ray.dir_z = static_cast<float>(d[2]);
  rh.ray.tfar = std::numeric_limits<float>::infinity();
  rh.ray.mask = 0xFFFFFFFFu;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(scene, &ctx, &rh);
  return rh;
}
