#pragma once
// Hides the new-user panel when its screen starts; the login form shows first.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class panelOff : public Component {
 public:
  // Set in the scene.
  ObjectRef NewUserPanel;

 protected:
  void start() override;
};

}  // namespace meridian
