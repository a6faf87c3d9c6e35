#include "core/map_singleton_handler.h"

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace meridian {

MapSingletonHandler* MapSingletonHandler::MapSingleton = nullptr;

namespace {
[[maybe_unused]] const bool mapSingletonHandlerResetRegistered =
    Engine::addResetHook([] { MapSingletonHandler::resetClassState(); });
}

MapSingletonHandler::~MapSingletonHandler() {
  if (MapSingleton == this) MapSingleton = nullptr;
}

void MapSingletonHandler::resetClassState() { MapSingleton = nullptr; }

void MapSingletonHandler::start() {
  MapSingleton = this;
  gameObject().markSurvivesSceneChange();
}

}  // namespace meridian
