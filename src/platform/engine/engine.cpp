// The engine's world: every object, every component in creation order, the pending
// destructions and scene load, and the registries of scenes and prefabs.

#include "platform/engine/engine.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/physics/physics.h"

namespace meridian {
namespace {

struct PendingLoad {
  std::string name;
  int framesLeft;  // 0: when this frame ends
};

// Lets the index of names be asked with a string_view, without a string made for it.
struct ObjectNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct World {
  std::vector<std::shared_ptr<GameObject>> objects;
  // The objects of each name, in the order of `objects`: what find walks instead of
  // every object. Updated wherever an object joins, leaves or changes its name.
  std::unordered_map<std::string, std::vector<GameObject*>, ObjectNameHash, std::equal_to<>> byName;
  std::uint64_t nextSerial = 0;
  // Components in creation order that have not started yet, and those whose update
  // may do something: a steady frame walks the few of the first and only the second,
  // not every marker's texts and colliders. A component leaves the first once started
  // and the second once its update turned out to be the empty one of Component.
  std::vector<Component*> unstarted;
  std::vector<Component*> updating;
  std::vector<GameObject*> pendingDestroy;
  // Every object marked destroyed and not yet taken out of byName, subtrees included.
  std::vector<GameObject*> unindexPending;
  bool inFrame = false;
  std::map<std::string, SceneManager::Builder, std::less<>> scenes;
  std::map<std::string, Resources::Factory, std::less<>> prefabs;
  std::string activeScene;
  std::optional<PendingLoad> pendingLoad;
  double lastFrameClock = 0.0;
  double lastFrameWork = 0.0;
};

World& world() {
  static World w;
  return w;
}

std::vector<std::function<void()>>& resetHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::error(std::string(what) + ": " + e.what());
  }
}

}  // namespace

// --- Component ----------------------------------------------------------------

Transform& Component::transform() const { return owner_->transform(); }

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

// --- ObjectRef ----------------------------------------------------------------

GameObject* ObjectRef::get() const {
  if (object_.expired()) return nullptr;
  return raw_->isDestroyed() ? nullptr : raw_;
}

GameObject& ObjectRef::checked() const {
  if (GameObject* object = get()) return *object;
  throw MissingObjectError("the object has been destroyed or was never set");
}

// --- GameObject ---------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(std::make_unique<Transform>(*this)) {}

GameObject::~GameObject() = default;

ObjectRef GameObject::create(std::string name) {
  World& w = world();
  std::shared_ptr<GameObject> object(new GameObject(std::move(name)));
  object->serial_ = w.nextSerial++;
  w.objects.push_back(object);
  w.byName[object->name_].push_back(object.get());
  return object->ref();
}

void GameObject::setName(std::string name) {
  if (name == name_) return;
  World& w = world();
  auto old = w.byName.find(name_);
  GameObject* self = this;
  // An object the engine has already let go of is in no list and joins none.
  const bool indexed = old != w.byName.end() && std::erase(old->second, self) > 0;
  if (indexed && old->second.empty()) w.byName.erase(old);
  name_ = std::move(name);
  if (!indexed) return;
  std::vector<GameObject*>& named = w.byName[name_];
  auto place = std::upper_bound(named.begin(), named.end(), serial_,
                                [](std::uint64_t serial, const GameObject* o) { return serial < o->serial_; });
  named.insert(place, self);
}

ObjectRef GameObject::find(std::string_view name) {
  World& w = world();
  auto named = w.byName.find(name);
  if (named == w.byName.end()) return {};
  for (GameObject* object : named->second) {
    if (!object->destroyed_ && object->activeInHierarchy()) return object->ref();
  }
  return {};
}

ObjectRef GameObject::findWithTag(std::string_view tag) {
  for (const auto& object : world().objects) {
    if (!object->destroyed_ && object->activeInHierarchy() && object->tag_ == tag) return object->ref();
  }
  return {};
}

std::vector<ObjectRef> GameObject::findAllWithTag(std::string_view tag) {
  std::vector<ObjectRef> found;
  for (const auto& object : world().objects) {
    if (!object->destroyed_ && object->activeInHierarchy() && object->tag_ == tag) found.push_back(object->ref());
  }
  return found;
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = transform_.get(); t; t = t->parent()) {
    if (!t->gameObject().active_) return false;
  }
  return true;
}

void GameObject::attach(std::unique_ptr<Component> component) {
  component->owner_ = this;
  world().unstarted.push_back(component.get());
  world().updating.push_back(component.get());
  components_.push_back(std::move(component));
}

void GameObject::markSurvivesSceneChange() { transform_->root().gameObject().survives_ = true; }

bool GameObject::survivesSceneChange() const {
  return const_cast<Transform&>(*transform_).root().gameObject().survives_;
}

// --- Engine internals ---------------------------------------------------------

class EngineInternals {
 public:
  static void markSubtree(GameObject& object) {
    if (!object.destroyed_) world().unindexPending.push_back(&object);
    object.destroyed_ = true;
    for (Transform* child : object.transform_->children()) markSubtree(child->gameObject());
  }

  // Destroy hooks of the subtree, children first.
  static void runDestroyHooks(GameObject& object) {
    std::vector<Transform*> children = object.transform_->children();
    for (Transform* child : children) runDestroyHooks(child->gameObject());
    for (const auto& c : object.components_) {
      if (c->destroyHookRun_) continue;
      c->destroyHookRun_ = true;
      guarded("onDestroy", [&] { c->onDestroy(); });
    }
  }

  static void unlinkSubtree(GameObject& object) {
    for (Transform* child : object.transform_->children()) {
      unlinkSubtree(child->gameObject());
      child->parent_ = nullptr;
      child->invalidateWorld();
    }
    object.transform_->children_.clear();
  }

  static void processDestructions() {
    World& w = world();
    bool removedAny = false;
    while (!w.pendingDestroy.empty()) {
      std::vector<GameObject*> batch;
      batch.swap(w.pendingDestroy);
      for (GameObject* object : batch) runDestroyHooks(*object);
      for (GameObject* object : batch) {
        object->transform_->detachFromParent();
        unlinkSubtree(*object);
      }
      removedAny = true;
    }
    if (!removedAny) return;
    const auto gone = [](Component* c) { return c->owner_->destroyed_; };
    std::erase_if(w.unstarted, gone);
    std::erase_if(w.updating, gone);
    unindexDestroyed();
    // Objects are freed last, once no list refers to their components.
    std::erase_if(w.objects, [](const std::shared_ptr<GameObject>& o) { return o->destroyed_; });
  }

  // Takes the destroyed objects out of the index of names. One object leaves its list
  // by its place in creation order; where several of a name go (a scene change takes
  // hundreds of markers named alike) that name's list is filtered once.
  static void unindexDestroyed() {
    World& w = world();
    std::vector<std::pair<std::vector<GameObject*>*, GameObject*>> gone;
    gone.reserve(w.unindexPending.size());
    for (GameObject* object : w.unindexPending) {
      auto named = w.byName.find(object->name_);
      if (named != w.byName.end()) gone.emplace_back(&named->second, object);
    }
    w.unindexPending.clear();
    std::sort(gone.begin(), gone.end());
    for (std::size_t i = 0; i < gone.size();) {
      std::vector<GameObject*>& list = *gone[i].first;
      std::size_t end = i + 1;
      while (end < gone.size() && gone[end].first == &list) ++end;
      if (end - i == 1) {
        const std::uint64_t serial = gone[i].second->serial_;
        auto at = std::lower_bound(list.begin(), list.end(), serial,
                                   [](const GameObject* o, std::uint64_t s) { return o->serial_ < s; });
        if (at != list.end() && *at == gone[i].second) list.erase(at);
      } else {
        std::erase_if(list, [](const GameObject* o) { return o->destroyed_; });
      }
      if (list.empty()) w.byName.erase(gone[i].second->name_);
      i = end;
    }
  }

  static void destroy(GameObject& object) {
    if (object.destroyed_) return;
    markSubtree(object);
    world().pendingDestroy.push_back(&object);
    if (!world().inFrame) processDestructions();
  }

  // Those added during the phase wait for the next frame, as in creation order.
  static void startPhase() {
    World& w = world();
    const std::size_t n = w.unstarted.size();
    bool startedAny = false;
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = w.unstarted[i];
      if (c->started_ || c->owner_->destroyed_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      startedAny = true;
      guarded("start", [&] { c->start(); });
    }
    if (startedAny) std::erase_if(w.unstarted, [](Component* c) { return c->started_; });
  }

  static void updatePhase() {
    World& w = world();
    const std::size_t n = w.updating.size();
    bool foundEmpty = false;
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = w.updating[i];
      if (!c->started_ || c->owner_->destroyed_ || !c->isActiveAndEnabled()) continue;
      guarded("update", [&] { c->update(); });
      foundEmpty = foundEmpty || c->updateIsEmpty_;
    }
    if (foundEmpty) std::erase_if(w.updating, [](Component* c) { return c->updateIsEmpty_; });
  }

  static void loadNow(const std::string& name) {
    World& w = world();
    auto it = w.scenes.find(name);
    if (it == w.scenes.end()) {
      Log::error("Scene '" + name + "' couldn't be loaded because it is not registered");
      return;
    }
    std::vector<std::shared_ptr<GameObject>> roots;
    for (const auto& object : w.objects) {
      if (!object->destroyed_ && !object->transform_->parent() && !object->survives_) roots.push_back(object);
    }
    bool wasInFrame = w.inFrame;
    w.inFrame = true;
    for (const auto& root : roots) destroy(*root);
    processDestructions();
    w.inFrame = wasInFrame;
    w.activeScene = name;
    SceneManager::Builder builder = it->second;
    builder();
  }

  static void applyPendingLoad() {
    World& w = world();
    if (!w.pendingLoad) return;
    if (w.pendingLoad->framesLeft > 0) {
      --w.pendingLoad->framesLeft;
      return;
    }
    std::string name = w.pendingLoad->name;
    w.pendingLoad.reset();
    loadNow(name);
  }

  static void destroyEverything() {
    World& w = world();
    w.inFrame = true;
    for (const auto& object : w.objects) {
      if (!object->destroyed_ && !object->transform_->parent()) destroy(*object);
    }
    processDestructions();
    w.inFrame = false;
  }
};

void GameObject::destroy(const ObjectRef& object) {
  if (GameObject* o = object.get()) EngineInternals::destroy(*o);
}

// --- SceneManager -------------------------------------------------------------

void SceneManager::registerScene(std::string name, Builder builder) {
  world().scenes[std::move(name)] = std::move(builder);
}

bool SceneManager::hasScene(const std::string& name) { return world().scenes.count(name) > 0; }

void SceneManager::loadScene(const std::string& name) {
  if (!world().inFrame) {
    world().pendingLoad.reset();
    EngineInternals::loadNow(name);
    return;
  }
  world().pendingLoad = PendingLoad{name, 0};
}

void SceneManager::loadSceneInBackground(const std::string& name) { world().pendingLoad = PendingLoad{name, 1}; }

const std::string& SceneManager::activeSceneName() { return world().activeScene; }

bool SceneManager::isLoading() { return world().pendingLoad.has_value(); }

// --- Resources ----------------------------------------------------------------

void Resources::registerPrefab(std::string name, Factory factory) {
  world().prefabs[std::move(name)] = std::move(factory);
}

bool Resources::hasPrefab(const std::string& name) { return world().prefabs.count(name) > 0; }

ObjectRef Resources::instantiate(const std::string& name) {
  auto it = world().prefabs.find(name);
  if (it == world().prefabs.end()) return {};
  std::string base = name.substr(name.find_last_of('/') + 1);
  ObjectRef object = GameObject::create(base + "(Clone)");
  Factory factory = it->second;
  try {
    factory(*object);
  } catch (...) {
    GameObject::destroy(object);
    throw;
  }
  return object;
}

ObjectRef Resources::instantiateRequired(const std::string& name) {
  ObjectRef object = instantiate(name);
  if (!object) throw MissingObjectError("the resource " + name + " could not be created");
  return object;
}

// --- Engine -------------------------------------------------------------------

void Engine::reset(std::shared_ptr<Clock> clock) {
  EngineInternals::destroyEverything();
  world() = World{};
  Time::reset(clock ? std::move(clock) : std::make_shared<FakeClock>());
  Random::reset();
  Input::reset();
  Screen::reset();
  Application::reset();
  Physics::reset();
  world().lastFrameClock = Time::clock().now();
  for (const auto& hook : resetHooks()) hook();
}

bool Engine::addResetHook(std::function<void()> hook) {
  resetHooks().push_back(std::move(hook));
  return true;
}

void Engine::frame(double dt) {
  World& w = world();
  w.inFrame = true;
  Time::beginFrame(dt);
  EngineInternals::startPhase();
  EngineInternals::updatePhase();
  // The platform's own handling of the back key, after the components have seen it,
  // so a component that switches it off during this frame keeps the application.
  if (Input::backKeyDownThisFrame() && Input::backButtonLeavesApp()) Application::quit();
  EngineInternals::processDestructions();
  w.inFrame = false;
  EngineInternals::applyPendingLoad();
  Input::endFrame();
}

void Engine::step(double dt) {
  if (auto* fake = dynamic_cast<FakeClock*>(&Time::clock())) fake->advance(dt);
  world().lastFrameClock = Time::clock().now();
  frame(dt);
}

void Engine::runFrame() {
  double now = Time::clock().now();
  double dt = now - world().lastFrameClock;
  world().lastFrameClock = now;
  frame(dt);
}

void Engine::runRealTime(const std::function<bool()>& keepGoing) {
  using steady = std::chrono::steady_clock;
  // A frame's period starts before keepGoing, so that what the caller does there (a
  // window's drawing) comes out of the sleep, not on top of the frame rate.
  steady::time_point periodStart = steady::now();
  while (!Application::isQuitRequested() && keepGoing()) {
    steady::time_point frameStart = steady::now();
    runFrame();
    world().lastFrameWork = std::chrono::duration<double>(steady::now() - frameStart).count();
    int fps = Application::targetFrameRate();
    if (fps <= 0) fps = 60;  // "as fast as possible" still must not spin a core
    std::this_thread::sleep_until(
        periodStart + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(1.0 / fps)));
    periodStart = steady::now();
  }
}

double Engine::lastFrameWorkSeconds() { return world().lastFrameWork; }

bool Engine::inFrame() { return world().inFrame; }

std::size_t Engine::objectCount() {
  return static_cast<std::size_t>(
      std::count_if(world().objects.begin(), world().objects.end(), [](const auto& o) { return !o->isDestroyed(); }));
}

}  // namespace meridian
