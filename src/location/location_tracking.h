#pragma once
// Satellite position and compass tracking. All state is class-wide and kept across
// scene changes.

namespace meridian {

class Compass;

class LocationTracking {
 public:
  // The user has allowed the positioning service.
  static bool locationEnabled;
  // The compass, from which readers take the true heading; null until start-up.
  static Compass* lastDirection;

  static void resetClassState();
};

}  // namespace meridian
