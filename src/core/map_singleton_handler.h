#pragma once
// Holds the map view and the camera the map kit is told to control. It lives from
// its first scene to the end of the run, published in MapSingleton.

#include "platform/drawing/camera.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class MapSingletonHandler : public Component {
 public:
  // The map view object; the first location report copies it into ClientLogic::mapView.
  ObjectRef mapView;
  // The camera the map kit places; the main camera copies it every camera step.
  ComponentRef<Camera> renderTextureCamera;

  // The one instance, set at start-up.
  static MapSingletonHandler* MapSingleton;

  ~MapSingletonHandler() override;

  static void resetClassState();

 protected:
  void start() override;
};

}  // namespace meridian
