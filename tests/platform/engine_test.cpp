#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using testing::EngineTest;

// Shared by the whole file and outlives each test, so the fixture empties it before a test body
// runs.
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
    // Cleared after the base set-up, so that entries recorded up to this point can't reach the
    // test's comparisons.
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
  // Spawner records nothing itself, so an empty list means that the new component neither started
  // nor updated in the frame that made it.
  EXPECT_TRUE(events.empty());
  step();
  EXPECT_EQ(events, (std::vector<std::string>{"late.start", "late.update"}));
}

// A component without an update of its own drops out of the frames after its first;
// one that waits inactive still starts once its object is active, in its place.
TEST_F(EngineLifecycle, StateOnlyComponentsLeaveTheFramesWithoutChangingTheirOrder) {
  class StartOnly : public Component {
   protected:
    void start() override { events.push_back("state.start"); }
    void onDestroy() override { events.push_back("state.destroy"); }
  };
  GameObject::create("a")->addComponent<Recorder>("a");
  ObjectRef state = GameObject::create("state");
  state->addComponent<StartOnly>();
  ObjectRef late = GameObject::create("late");
  late->addComponent<Recorder>("late");
  late->setActive(false);
  GameObject::create("b")->addComponent<Recorder>("b");
  step();
  step();
  EXPECT_EQ(events, (std::vector<std::string>{"a.start", "state.start", "b.start", "a.update", "b.update", "a.update",
                                              "b.update"}));
  events.clear();
  late->setActive(true);
  GameObject::destroy(state);
  step();
  EXPECT_EQ(events, (std::vector<std::string>{"state.destroy", "late.start", "a.update", "late.update", "b.update"}));
}

TEST_F(EngineLifecycle, InactiveObjectsAndDisabledComponentsDoNotRun) {
  ObjectRef parent = GameObject::create("parent");
  ObjectRef child = GameObject::create("child");
  child->transform().setParent(&parent->transform());
  auto& r = child->addComponent<Recorder>("child");
  parent->setActive(false);
  step();
  EXPECT_EQ(r.updates, 0);
  // The child's own flag was never touched; it is inactive through its parent, and that also hides
  // it from find().
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_FALSE(GameObject::find("child"));
  parent->setActive(true);
  r.setEnabled(false);
  step();
  EXPECT_EQ(r.updates, 0);
  r.setEnabled(true);
  step();
  // One update, not three: the frames missed while inactive or disabled are not made up for.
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
  // Both starts are there because the start pass was over before the killer's update ran.
  // Destroying the parent takes the child with it, and the child's onDestroy comes first.
  EXPECT_EQ(events, (std::vector<std::string>{"parent.start", "child.start", "child.destroy", "parent.destroy"}));
  // Only the killer is left.
  EXPECT_EQ(Engine::objectCount(), 1u);
}

TEST_F(EngineLifecycle, HandlesReadAsNoneAndThrowOnUse) {
  ObjectRef object = GameObject::create("x");
  ComponentRef<Recorder> recorder = &object->addComponent<Recorder>("x");
  // A separate handle to the same object: destroying through one handle empties the others too,
  // including the one to the component.
  ObjectRef copy = object;
  GameObject::destroy(object);
  EXPECT_FALSE(copy);
  EXPECT_FALSE(recorder);
  EXPECT_EQ(copy.get(), nullptr);
  // get() gives a null pointer for a missing object, while the arrow operator throws instead of
  // handing one out.
  EXPECT_THROW(copy->name(), MissingObjectError);
  EXPECT_THROW(recorder->updates, MissingObjectError);
  EXPECT_FALSE(ObjectRef{});
}

TEST_F(EngineLifecycle, FindByNameAndTag) {
  ObjectRef a = GameObject::create("thing");
  ObjectRef b = GameObject::create("thing");
  b->setTag("MainCamera");
  // Of two objects with the same name, the one created first is found.
  EXPECT_EQ(GameObject::find("thing"), a);
  EXPECT_EQ(GameObject::findWithTag("MainCamera"), b);
  EXPECT_FALSE(GameObject::find("nothing"));
  a->setActive(false);
  // Inactive objects are skipped, so the search goes on to the second "thing".
  EXPECT_EQ(GameObject::find("thing"), b);
}

TEST_F(EngineLifecycle, ExceptionInAComponentIsLoggedAndOthersStillRun) {
  class Thrower : public Component {
   protected:
    void update() override { throw std::runtime_error("boom"); }
  };
  GameObject::create("t")->addComponent<Thrower>();
  // Created after the thrower, so its update comes later in the same frame and shows that the
  // exception didn't end the pass.
  auto& r = GameObject::create("r")->addComponent<Recorder>("r");
  step();
  EXPECT_EQ(r.updates, 1);
  // The log entry puts the name of the failing callback before the exception's text.
  EXPECT_TRUE(log.contains(LogLevel::Error, "update: boom"));
}

class SceneTest : public EngineLifecycle {
 protected:
  void SetUp() override {
    EngineLifecycle::SetUp();
    // Only this scene holds a Recorder, so that its unloading leaves an entry in the list; scene
    // "two" adds none.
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
  // The frame above gave "one.start" and "one.update"; the load then destroyed the old scene's
  // object within the call, without another step().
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
  // Without this the change of scene would destroy the loader, and the reference read after step()
  // would dangle.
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
      // Asked for only once: a second request on the next frame could leave a load pending when
      // the test expects none.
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
  // The frame that asks for the load ends with the old scene still active, unlike a foreground
  // load, which is applied at the end of that same frame.
  EXPECT_TRUE(SceneManager::isLoading());
  step();
  EXPECT_EQ(SceneManager::activeSceneName(), "two");
  EXPECT_FALSE(SceneManager::isLoading());
}

TEST_F(SceneTest, UnknownSceneIsAnErrorAndChangesNothing) {
  SceneManager::loadScene("one");
  SceneManager::loadScene("nowhere");
  // The failed load is reported through the log, without an exception, and the current scene
  // stays.
  EXPECT_EQ(SceneManager::activeSceneName(), "one");
  EXPECT_TRUE(log.contains(LogLevel::Error, "Scene 'nowhere' couldn't be loaded because it is not registered"));
}

TEST_F(EngineLifecycle, PrefabsBuildNamedClones) {
  Resources::registerPrefab("Prefabs/Thing", [](GameObject& o) { o.addComponent<Recorder>("thing"); });
  ObjectRef thing = Resources::instantiate("Prefabs/Thing");
  ASSERT_TRUE(thing);
  // The clone is named after the last part of the path: "Prefabs/Thing" gives "Thing(Clone)".
  EXPECT_EQ(thing->name(), "Thing(Clone)");
  EXPECT_NE(thing->getComponent<Recorder>(), nullptr);
  EXPECT_FALSE(Resources::instantiate("Prefabs/Missing"));
}

TEST_F(EngineLifecycle, ResetDestroysEverythingAndRunsHooks) {
  static int hookRuns = 0;
  // Static, so the hook is added once per process even if the test is repeated; a second copy
  // would raise the count by two for each reset.
  static const bool added = Engine::addResetHook([] { ++hookRuns; });
  (void)added;
  // Other resets in the process may run the hook as well, so only the difference is checked.
  int before = hookRuns;
  ObjectRef survivor = GameObject::create("s");
  survivor->markSurvivesSceneChange();
  survivor->addComponent<Recorder>("s");
  Application::quit();
  Engine::reset();
  EXPECT_FALSE(survivor);
  // Surviving scene changes is no protection from a reset. There is no "s.start" because no frame
  // ran before it.
  EXPECT_EQ(events, (std::vector<std::string>{"s.destroy"}));
  EXPECT_EQ(hookRuns, before + 1);
  EXPECT_FALSE(Application::isQuitRequested());
}

// find answers from an index of names; these hold it to what a walk over every object
// in creation order would answer, after each way an object's name, life or activity
// changes, inside a frame and out.
class FindByName : public EngineLifecycle {
 protected:
  ObjectRef make(const std::string& name) {
    made.push_back(GameObject::create(name));
    return made.back();
  }
  ObjectRef walk(const std::string& name) const {
    for (const ObjectRef& object : made) {
      if (object && object->activeInHierarchy() && object->name() == name) return object;
    }
    return {};
  }
  void expectAsWalk(const std::string& when) const {
    for (const char* name : {"a", "b", "c", "p"}) {
      EXPECT_EQ(GameObject::find(name).get(), walk(name).get()) << when << ": find(\"" << name << "\")";
    }
  }

  std::vector<ObjectRef> made;
};

// Runs `body` during the update phase of the next frame.
class DuringFrame : public Component {
 public:
  std::function<void()> body;

 protected:
  void update() override {
    if (body) std::exchange(body, nullptr)();
  }
};

TEST_F(FindByName, AnswersAsAWalkInCreationOrder) {
  struct Case {
    const char* what;
    std::function<void(std::vector<ObjectRef>&)> change;
  };
  // made: p (parent of the first "a"), a, a, b, a
  const std::vector<Case> cases = {
      {"duplicates", [](auto&) {}},
      {"the first renamed away", [](auto& m) { m[1]->setName("c"); }},
      {"an older one renamed into a newer one's name", [](auto& m) { m[1]->setName("b"); }},
      {"a newer one renamed into an older one's name", [](auto& m) { m[4]->setName("p"); }},
      {"renamed away and back",
       [](auto& m) {
         m[1]->setName("c");
         m[1]->setName("a");
       }},
      {"renamed to its own name", [](auto& m) { m[1]->setName("a"); }},
      {"the first destroyed", [](auto& m) { GameObject::destroy(m[1]); }},
      {"every one of a name destroyed",
       [](auto& m) {
         for (int i : {1, 2, 4}) GameObject::destroy(m[i]);
       }},
      {"the first inactive", [](auto& m) { m[1]->setActive(false); }},
      {"the first's parent inactive", [](auto& m) { m[0]->setActive(false); }},
      {"inactive, then active again",
       [](auto& m) {
         m[0]->setActive(false);
         m[0]->setActive(true);
       }},
      {"the parent destroyed with its child", [](auto& m) { GameObject::destroy(m[0]); }},
      {"destroyed, then a new one of the name",
       [](auto& m) {
         GameObject::destroy(m[1]);
         m.push_back(GameObject::create("a"));
       }},
  };
  for (const Case& c : cases) {
    Engine::reset();
    made.clear();
    ObjectRef parent = make("p");
    make("a")->transform().setParent(&parent->transform());
    make("a");
    make("b");
    make("a");
    c.change(made);
    expectAsWalk(c.what);
    step();
    expectAsWalk(std::string(c.what) + ", a frame later");
  }
}

TEST_F(FindByName, SeesWhatAFrameChangesAtOnce) {
  ObjectRef first = make("a");
  make("b");
  auto& driver = GameObject::create("driver")->addComponent<DuringFrame>();
  ObjectRef created;
  driver.body = [&] {
    created = make("c");
    expectAsWalk("created during the frame");
    EXPECT_EQ(GameObject::find("c"), created);
    GameObject::destroy(first);  // removed when the frame ends, but gone for find at once
    expectAsWalk("destroyed during the frame");
    created->setName("a");
    expectAsWalk("renamed during the frame");
  };
  step();
  EXPECT_EQ(GameObject::find("a"), created);
  expectAsWalk("after the frame");
}

TEST_F(FindByName, AnObjectRenamedByItsDestroyHookIsNotFoundByEitherName) {
  class Renamer : public Component {
   protected:
    void onDestroy() override { gameObject().setName("c"); }
  };
  ObjectRef doomed = make("a");
  doomed->addComponent<Renamer>();
  make("c");
  GameObject::destroy(doomed);
  expectAsWalk("after the destroy");
  EXPECT_EQ(GameObject::find("c"), made[1]);
}

// Many changes of every kind, drawn at random from a fixed seed, half of them inside
// frames, each followed by the comparison: what a list of names misordered or left
// holding a removed object would show somewhere.
TEST_F(FindByName, AgreesWithTheWalkThroughAnyMixOfChanges) {
  std::mt19937 rng(20240601);
  const std::vector<std::string> names = {"a", "b", "c", "p"};
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto live = [&] {
    std::vector<ObjectRef> alive;
    for (const ObjectRef& o : made) {
      if (o) alive.push_back(o);
    }
    return alive;
  };
  auto change = [&](int i) {
    std::vector<ObjectRef> alive = live();
    const std::size_t kind = alive.empty() ? 0 : pick(6);
    if (kind <= 1) {
      make(names[pick(names.size())]);
    } else if (kind == 2) {
      alive[pick(alive.size())]->setName(names[pick(names.size())]);
    } else if (kind == 3) {
      GameObject::destroy(alive[pick(alive.size())]);
    } else if (kind == 4) {
      GameObject& o = *alive[pick(alive.size())];
      o.setActive(!o.activeSelf());
    } else {
      // A root under an object outside its own hierarchy, or a child back to the root.
      GameObject& child = *alive[pick(alive.size())];
      GameObject& parent = *alive[pick(alive.size())];
      if (child.transform().parent()) {
        child.transform().setParent(nullptr);
      } else if (&parent.transform().root() != &child.transform()) {
        child.transform().setParent(&parent.transform());
      }
    }
    expectAsWalk("change " + std::to_string(i));
  };
  auto& driver = GameObject::create("driver")->addComponent<DuringFrame>();
  for (int i = 0; i < 600; i += 2) {
    change(i);
    driver.body = [&, i] { change(i + 1); };
    step();
    expectAsWalk("after frame " + std::to_string(i + 1));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace meridian
