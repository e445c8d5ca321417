// Blips: the feature candidates of automatic tracking, one list of 32-byte
// Blip records (scene/types/datatypes.h) per frame of a shot in scene table 7,
// row = shot, child = frame. The BlipAccess operations of the scene
// interface (scene/qili.h) are defined in blipaxs.cpp; the readers below
// never change the scene.
#pragma once

#include <cstdint>

#include "scene/blipread.h"
#include "scene/types/datatypes.h"

class Scene;

// Bits of Blip::type.
constexpr uint16_t kBlipBig = 0x4000;     // found by the big-size spot pass
constexpr uint16_t kBlipCorner = 0x2000;  // corner; bits 0-9 two 5-bit direction codes
constexpr uint16_t kBlipNeural = 0x0040;  // picked by a neural network
constexpr uint16_t kBlipBright = 0x0001;  // spot blips: 1 bright, 0 dark
// A type with this bit set is an element that holds no blip.
constexpr uint16_t kBlipEmpty = 0x8000;

// Element `element` of the shot's blip and edge settings (shot field 11)
// as an int or a double; `otherwise` when it is missing or of another type.
int ShotDetectorInt(Scene* db, int shot, int element, int otherwise = 0);
double ShotDetectorDouble(Scene* db, int shot, int element, double otherwise = 0);

// One line in the error log for input that a tracking step refuses
// (printf-style).
void BlipLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
