#pragma once
// Keeps the target marker upright above the selection, however the selection turns.

#include "platform/engine/component.h"

namespace meridian {

class TargetIconController : public Component {
 protected:
  void update() override;
};

}  // namespace meridian
