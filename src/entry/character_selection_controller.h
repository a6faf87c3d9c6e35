#pragma once
// The character-selection scene: the user names a new character and asks for it.

#include <string>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class CharacterSelectionController : public Component {
 public:
  static CharacterSelectionController* CharacterSelectionControllerSingleton;

  ComponentRef<InputField> CharacterNamingText;
  ComponentRef<Button> CharacterSelectButton;

  ~CharacterSelectionController() override;

  // The select button: asks the server for a character of the typed name.
  void TryCharacterCreation();
  // The server refused the name: it turns red and the button works again.
  void CharacterCreationFail(const std::string& reason);
  void CharacterCreationSuccess();

  static void resetClassState();

 protected:
  void start() override;
};

}  // namespace meridian
