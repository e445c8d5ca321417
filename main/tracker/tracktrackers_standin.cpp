#include "tracker/tracktrackers_standin.h"

#include "scene/qili.h"

int TheTrackTrackersAnswer = 0;
int TheTrackTrackersCalls = 0;
int TheTrackTrackersLastBackwards = -1;
int TheTrackTrackersInChange = 0;

int TrackTrackers(QilI* scene, int backwards, int, const Tab<int>*) {
  TheTrackTrackersInChange = scene && scene->holding != 0;
  ++TheTrackTrackersCalls;
  TheTrackTrackersLastBackwards = backwards;
  return TheTrackTrackersAnswer;
}
