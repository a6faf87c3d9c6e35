#pragma once
// On the target marker: when the marker goes with the object it hangs above, a
// fresh marker takes its place as the client's target marker.

#include "platform/engine/component.h"

namespace meridian {

class RespawnOnParentDestroy : public Component {
 protected:
  void onDestroy() override;
};

}  // namespace meridian
