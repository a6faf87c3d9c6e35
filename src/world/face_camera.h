#pragma once
// Camera facers. faceCamera turns an object gradually to look horizontally away
// from the encounter camera; UIAlwaysFaceCamera points an object at the main camera
// at once.

#include "platform/engine/component.h"

namespace meridian {

class faceCamera : public Component {
 protected:
  void update() override;
};

class UIAlwaysFaceCamera : public Component {
 protected:
  void update() override;
};

}  // namespace meridian
