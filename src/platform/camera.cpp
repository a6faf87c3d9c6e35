#include "platform/camera.h"

#include "platform/game_object.h"

namespace meridian {

Camera* Camera::main() {
  for (const ObjectRef& object : GameObject::findAllWithTag(kMainCameraTag)) {
    if (Camera* camera = object->getComponent<Camera>(); camera && camera->enabled()) return camera;
  }
  return nullptr;
}

}  // namespace meridian
