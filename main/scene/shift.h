// Shifting a shot's frames: when a shot's image source gains or loses
// frames at its start, everything indexed by that shot's frames moves by the
// same amount. n > 0 inserts n frames before frame 0; n < 0 removes -n
// frames from the start. All changes go through the path interface inside
// the caller's hold.
#pragma once

class QilI;
class Scene;

// Shifts every datum of shot s by n frames; returns 0.
int ShiftShotFrames(QilI* scene, int s, int n);

// The shift operations, each usable alone. Paths are (table, row, field) and
// for the ...5 form one element more; a slot without a list is left alone.
// A GenKey channel: the value from the new frame 0 on is unchanged.
void ShiftKeyChannel(Scene* scene, int table, int row, int field, int n);
void ShiftKeyChannel5(Scene* scene, int table, int row, int field, int element, int n);
// A list of on/off change words (DT_ENABLE).
void ShiftEnableTrack(Scene* scene, int table, int row, int field, int n, bool backward);
// A per-frame list of flag words: the new first word carries bits 12-23.
void ShiftFrameFlags(Scene* scene, int table, int row, int field, int n);
// One element per frame from frame 0: n default elements inserted at the
// start (an empty list stays empty), or the first -n deleted.
void ShiftPerFrameList(Scene* scene, int table, int row, int field, int n);
// A per-frame ArealMap list of a shot; their frame words follow within [0, L).
void ShiftArealMapFrames(Scene* scene, int shot, int field, int n, int length);
// Every image-preprocessor channel of a shot row or prep set, by n / factor.
void ShiftPrepChannels(Scene* scene, int table, int row, int n, int fieldFactor);
