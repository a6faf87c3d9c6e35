#pragma once
// The icon of one effect on the encounter screen's lower panel: it counts the
// effect's remaining time down once laid out, turns transparent when the time has
// run out, and destroys itself ten seconds later.

#include <memory>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class CharacterEffect;

class EffectIconController : public Component {
 public:
  // The icon resource: a picture and this component at its root, with a picture
  // (effectIcon) and a text (effectText) below it.
  static constexpr const char* kPrefab = "Prefabs/EffectIconRoot";

  // Set in the icon resource.
  ComponentRef<Image> effectIcon;
  ComponentRef<Text> effectText;
  // The effect shown; none until the first layout pass.
  std::shared_ptr<CharacterEffect> ce;

 protected:
  void update() override;
};

}  // namespace meridian
