#include "screens/encounter_interface_handler.h"

#include "platform/engine.h"

namespace meridian {

EncounterInterfaceHandler* EncounterInterfaceHandler::encounterInterfaceHandlerSingleton = nullptr;

namespace {
[[maybe_unused]] const bool registered = Engine::addResetHook([] { EncounterInterfaceHandler::resetClassState(); });
}

EncounterInterfaceHandler::~EncounterInterfaceHandler() {
  if (encounterInterfaceHandlerSingleton == this) encounterInterfaceHandlerSingleton = nullptr;
}

void EncounterInterfaceHandler::resetClassState() { encounterInterfaceHandlerSingleton = nullptr; }

void EncounterInterfaceHandler::start() { encounterInterfaceHandlerSingleton = this; }

}  // namespace meridian
