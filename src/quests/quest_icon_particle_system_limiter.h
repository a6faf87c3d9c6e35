#pragma once
// Spares a struggling device the quest marker's particles: emission stops while the
// frame rate is more than one frame below the target and resumes once it recovers.

#include "platform/drawing/renderer.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class QuestIconParticleSystemLimiter : public Component {
 public:
  // Set in the marker resource.
  ComponentRef<ParticleSystem> questIconParticleSystem;

 protected:
  void update() override;
};

}  // namespace meridian
