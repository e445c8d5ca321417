/*
 * Settles the tracker list and the frame first, then tracks each entry in list order.
 */
#include "tracker/tracktrackers_standin.h"

#include "scene/qili.h"

void TrackTrackers(QilI* scene, int, int targetFrame, const Tab<int>* list) {
  // Lives outside the branch because list may point to it until the last loop ends.
  Tab<int> selected;
  if (!list) {
    for (int i = 0; i < scene->SelectedCount(); ++i) selected.Add(scene->GetSelected(i));
    list = &selected;
  }
  const int frame = targetFrame < 0 ? scene->currentFrame : targetFrame;
  for (int i = 0; i < list->Count(); ++i) scene->TrackFrame((*list)[i], frame);
}
