// Script line graphics over the shot: named groups of line segments, each
// group owned by the graphics-owner text of the interpreter that made it.
// The list is kept sorted by (owner, name), both compared as bytes, so the
// groups a name pattern selects are consecutive.
//
// Name patterns: a pattern ending in '*' selects every group of the owner
// whose name begins with the text before the '*' ("*" alone: all of the
// owner's groups); any other pattern selects the group of exactly that name
// (the empty pattern only a group with an empty name).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"

class ImgBuffer;
class QilI;
class CamView;

struct CamOverlayGroup {
  CamOverlayGroup() = default;
  CamOverlayGroup(const CamOverlayGroup&) = delete;
  CamOverlayGroup& operator=(const CamOverlayGroup&) = delete;
  ~CamOverlayGroup();

  bool Matches(const char* owner, const char* pattern) const;

  Str owner;
  Str name;
  uint32_t colour = 0;        // 0x00BBGGRR
  std::vector<float> points;  // (x, y) pairs in normalised image coordinates; two points a line
  ImgBuffer* mask = nullptr;  // referenced while held
};

class CamOverlayPoints {
 public:
  CamOverlayPoints() = default;
  CamOverlayPoints(const CamOverlayPoints&) = delete;
  CamOverlayPoints& operator=(const CamOverlayPoints&) = delete;
  ~CamOverlayPoints();

  // A group with no points and no mask; an existing group of this owner
  // and name is replaced (0), else the new one is inserted (1).
  int Add(const char* owner, const char* name, uint32_t colour);
  // Appends a line to the group of exactly this owner and name; 0 when
  // there is none.
  int AddLine(const char* owner, const char* name, const double p1[2], const double p2[2]);
  // The first selected group, or -1.
  int Find(const char* owner, const char* pattern) const;
  // These return the number of groups they changed.
  int Clear(const char* owner, const char* pattern);
  int SetColor(const char* owner, const char* pattern, uint32_t colour);
  // Each selected group takes a reference to `mask` (null: no mask).
  int SetMask(const char* owner, const char* pattern, ImgBuffer* mask);
  int Delete(const char* owner, const char* pattern);
  // The index of the group with exactly this key, or -1 with *insertAt the
  // first group that sorts after it.
  int Search(const char* owner, const char* name, int* insertAt) const;

  int Count() const { return groups.Count(); }
  const CamOverlayGroup* At(int i) const { return groups[i]; }

 private:
  Tab<CamOverlayGroup*> groups;
};

// The scene interface's group list, made on first use.
CamOverlayPoints* GetCamOverlayPoints(QilI* scene);

// The last group with a line within the line hit tolerance of a client
// point of a camera view that shows the active shot; -1 when none.
int PickOverlaySegment(CamView* view, POINT pt);
