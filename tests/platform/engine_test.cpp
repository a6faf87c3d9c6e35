#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using testing::EngineTest;

std::vector<std::string> events;

class Recorder : public Component {
 public:
  explicit Recorder(std::string name) : name_(std::move(name)) {}
  int updates = 0;

 protected:
  void start() override { events.push_back(name_ + ".start"); }
  void update() override {
    ++updates;
    events.push_back(name_ + ".update");
  }
  void onDestroy() override { events.push_back(name_ + ".destroy"); }

 private:
  std::string name_;
};

class EngineLifecycle : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    events.clear();
  }
};

TEST_F(EngineLifecycle, StartsBeforeFirstUpdateAndUpdatesInCreationOrder) {
  ObjectRef b = GameObject::create("b");
  ObjectRef a = GameObject::create("a");
  b->addComponent<Recorder>("b1");
  a->addComponent<Recorder>("a1");
  b->addComponent<Recorder>("b2");
  step();
  EXPECT_EQ(events,
            (std::vector<std::string>{"b1.start", "a1.start", "b2.start", "b1.update", "a1.update", "b2.update"}));
  events.clear();
  step();
  EXPECT_EQ(events, (std::vector<std::string>{"b1.update", "a1.update", "b2.update"}));
}

TEST_F(EngineLifecycle, ComponentAddedDuringAFrameStartsOnTheNext) {
  class Spawner : public Component {
   protected:
    void update() override {
      if (!spawned) GameObject::create("late")->addComponent<Recorder>("late");
      spawned = true;
    }
    bool spawned = false;
  };
  GameObject::create("spawner")->addComponent<Spawner>();
  step();
  EXPECT_TRUE(events.empty());
  step();
  EXPECT_EQ(events, (std::vector<std::string>{"late.start", "late.update"}));
}

TEST_F(EngineLifecycle, InactiveObjectsAndDisabledComponentsDoNotRun) {
  ObjectRef parent = GameObject::create("parent");
  ObjectRef child = GameObject::create("child");
  child->transform().setParent(&parent->transform());
  auto& r = child->addComponent<Recorder>("child");
  parent->setActive(false);
  step();
  EXPECT_EQ(r.updates, 0);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_FALSE(GameObject::find("child"));
  parent->setActive(true);
  r.setEnabled(false);
  step();
  EXPECT_EQ(r.updates, 0);
  r.setEnabled(true);
  step();
  EXPECT_EQ(r.updates, 1);
}

TEST_F(EngineLifecycle, DestructionIsDeferredToTheFrameEndAndRunsChildrenFirst) {
  class DestroyOther : public Component {
   public:
    ObjectRef target;

   protected:
    void update() override { GameObject::destroy(target); }
  };
  ObjectRef killer = GameObject::create("killer");
  auto& destroyer = killer->addComponent<DestroyOther>();
  ObjectRef parent = GameObject::create("parent");
  ObjectRef child = GameObject::create("child");
  child->transform().setParent(&parent->transform());
  parent->addComponent<Recorder>("parent");
  child->addComponent<Recorder>("child");
  // The killer updates first: the victims skip their updates of that frame, and
  // their memory stays valid until the frame ends.
  destroyer.target = parent;
  step();
  EXPECT_FALSE(parent);
  EXPECT_FALSE(child);
  EXPECT_EQ(events, (std::vector<std::string>{"parent.start", "child.start", "child.destroy", "parent.destroy"}));
  EXPECT_EQ(Engine::objectCount(), 1u);
}

TEST_F(EngineLifecycle, HandlesReadAsNoneAndThrowOnUse) {
  ObjectRef object = GameObject::create("x");
  ComponentRef<Recorder> recorder = &object->addComponent<Recorder>("x");
  ObjectRef copy = object;
  GameObject::destroy(object);
  EXPECT_FALSE(copy);
  EXPECT_FALSE(recorder);
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_THROW(copy->name(), MissingObjectError);
  EXPECT_THROW(recorder->updates, MissingObjectError);
  EXPECT_FALSE(ObjectRef{});
}

TEST_F(EngineLifecycle, FindByNameAndTag) {
  ObjectRef a = GameObject::create("thing");
  ObjectRef b = GameObject::create("thing");
  b->setTag("MainCamera");
  EXPECT_EQ(GameObject::find("thing"), a);
  EXPECT_EQ(GameObject::findWithTag("MainCamera"), b);
  EXPECT_FALSE(GameObject::find("nothing"));
  a->setActive(false);
  EXPECT_EQ(GameObject::find("thing"), b);
}

TEST_F(EngineLifecycle, ExceptionInAComponentIsLoggedAndOthersStillRun) {
  class Thrower : public Component {
   protected:
    void update() override { throw std::runtime_error("boom"); }
  };
  GameObject::create("t")->addComponent<Thrower>();
  auto& r = GameObject::create("r")->addComponent<Recorder>("r");
  step();
  EXPECT_EQ(r.updates, 1);
  EXPECT_TRUE(log.contains(LogLevel::Error, "update: boom"));
}

class SceneTest : public EngineLifecycle {
 protected:
  void SetUp() override {
    EngineLifecycle::SetUp();
    SceneManager::registerScene("one", [] { GameObject::create("from one")->addComponent<Recorder>("one"); });
    SceneManager::registerScene("two", [] { GameObject::create("from two"); });
  }
};

TEST_F(SceneTest, LoadOutsideAFrameIsImmediateAndKeepsSurvivors) {
  SceneManager::loadScene("one");
  EXPECT_EQ(SceneManager::activeSceneName(), "one");
  ObjectRef keeper = GameObject::create("keeper");
  ObjectRef child = GameObject::create("child of keeper");
  child->transform().setParent(&keeper->transform());
  child->markSurvivesSceneChange();  // marks the whole hierarchy from its root
  step();
  SceneManager::loadScene("two");
  EXPECT_TRUE(keeper);
  EXPECT_TRUE(child);
  EXPECT_FALSE(GameObject::find("from one"));
  EXPECT_TRUE(GameObject::find("from two"));
  EXPECT_EQ(events.back(), "one.destroy");
}

TEST_F(SceneTest, ForegroundLoadDuringAFrameAppliesWhenItEnds) {
  class Loader : public Component {
   public:
    std::string seenDuringFrame;

   protected:
    void update() override {
      SceneManager::loadScene("two");
      seenDuringFrame = SceneManager::activeSceneName();
    }
  };
  SceneManager::loadScene("one");
  ObjectRef keeper = GameObject::create("loader");
  keeper->markSurvivesSceneChange();
  auto& loader = keeper->addComponent<Loader>();
  step();
  EXPECT_EQ(loader.seenDuringFrame, "one");
  EXPECT_EQ(SceneManager::activeSceneName(), "two");
}

TEST_F(SceneTest, BackgroundLoadCompletesOnALaterFrame) {
  class Loader : public Component {
   protected:
    void update() override {
      if (!asked) SceneManager::loadSceneInBackground("two");
      asked = true;
    }
    bool asked = false;
  };
  SceneManager::loadScene("one");
  ObjectRef keeper = GameObject::create("loader");
  keeper->markSurvivesSceneChange();
  keeper->addComponent<Loader>();
  step();
  EXPECT_EQ(SceneManager::activeSceneName(), "one");
  EXPECT_TRUE(SceneManager::isLoading());
  step();
  EXPECT_EQ(SceneManager::activeSceneName(), "two");
  EXPECT_FALSE(SceneManager::isLoading());
}

TEST_F(SceneTest, UnknownSceneIsAnErrorAndChangesNothing) {
  SceneManager::loadScene("one");
  SceneManager::loadScene("nowhere");
  EXPECT_EQ(SceneManager::activeSceneName(), "one");
  EXPECT_TRUE(log.contains(LogLevel::Error, "Scene 'nowhere' couldn't be loaded because it is not registered"));
}

TEST_F(EngineLifecycle, PrefabsBuildNamedClones) {
  Resources::registerPrefab("Prefabs/Thing", [](GameObject& o) { o.addComponent<Recorder>("thing"); });
  ObjectRef thing = Resources::instantiate("Prefabs/Thing");
  ASSERT_TRUE(thing);
  EXPECT_EQ(thing->name(), "Thing(Clone)");
  EXPECT_NE(thing->getComponent<Recorder>(), nullptr);
  EXPECT_FALSE(Resources::instantiate("Prefabs/Missing"));
}

TEST_F(EngineLifecycle, ResetDestroysEverythingAndRunsHooks) {
  static int hookRuns = 0;
  static const bool added = Engine::addResetHook([] { ++hookRuns; });
  (void)added;
  int before = hookRuns;
  ObjectRef survivor = GameObject::create("s");
  survivor->markSurvivesSceneChange();
  survivor->addComponent<Recorder>("s");
  Application::quit();
  Engine::reset();
  EXPECT_FALSE(survivor);
  EXPECT_EQ(events, (std::vector<std::string>{"s.destroy"}));
  EXPECT_EQ(hookRuns, before + 1);
  EXPECT_FALSE(Application::isQuitRequested());
}

}  // namespace
}  // namespace meridian
