#pragma once
// The streamed world map: a service that draws the map around a geographic origin
// through a camera it is given to control. It runs while a map view exists.
//
// The kit's own frame is in degrees around its origin: x east (longitude), y up,
// z north (latitude), heights in degrees too. A camera moved to an interest point
// is placed in that frame, so a copy of it scaled by the metres per degree lands in
// the game's local frame in metres, and the map and the game's scene line up.

#include "platform/drawing/camera.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class MapKit {
 public:
  // Metres per degree of the kit's frame, on both axes.
  static constexpr double kMetresPerDegree = 110000.0;

  struct Origin {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
  };

  // A map view exists.
  static bool isRunning();

  static void setOriginPoint(double latitude, double longitude, double altitude);
  static Origin originPoint();

  // The camera the kit places; none once its object is destroyed.
  static void setControlledCamera(Camera* camera);
  static bool hasControlledCamera();
  static Camera* controlledCamera();
  // Gives the camera back: the kit no longer moves it.
  static void clearControlledCamera();

  // Places the controlled camera `distance` metres from the interest point, facing
  // the compass direction `heading` and pitched `tilt` degrees below the horizon,
  // looking at the point on the ground: the terrain of the scene there (the hit a
  // ray straight down lists last), or height 0 where there is none. Nothing happens
  // without a controlled camera.
  static void moveTo(double latitude, double longitude, double distance, double heading, double tilt);

  static void reset();

 private:
  friend class MapView;
  static void viewStarted();
  static void viewGone();
};

// The map view object: the kit runs while one exists.
class MapView : public Component {
 public:
  ~MapView() override;

 protected:
  void start() override;
  void onDestroy() override;

 private:
  bool counted_ = false;
};

}  // namespace meridian
