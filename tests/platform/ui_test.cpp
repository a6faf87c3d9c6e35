#include <gtest/gtest.h>

#include <algorithm>

#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using testing::EngineTest;

class WidgetList : public EngineTest {};

// Compares addresses only and never follows the pointer, so it may be asked about a widget that
// has already been destroyed.
bool listed(const Widget* widget) {
  return std::find(Widget::all().begin(), Widget::all().end(), widget) != Widget::all().end();
}

// A renderer walks this list every frame: it must never hold a widget that is gone.
TEST_F(WidgetList, HoldsEveryWidgetInCreationOrderUntilItsObjectIsRemoved) {
  ObjectRef form = GameObject::create("Form");
  Widget* text = &form->addComponent<Text>();
  Widget* button = &form->addComponent<Button>();
  ObjectRef other = GameObject::create("Other");
  Widget* image = &other->addComponent<Image>();
  other->addComponent<Panel>();

  ASSERT_EQ(Widget::all().size(), 4u);
  EXPECT_EQ(Widget::all()[0], text);
  EXPECT_EQ(Widget::all()[1], button);
  EXPECT_EQ(Widget::all()[2], image);

  GameObject::destroy(form);
  // The list is checked after a full frame, by which time the removal must be complete.
  step();
  EXPECT_FALSE(listed(text));
  EXPECT_FALSE(listed(button));
  EXPECT_TRUE(listed(image));

  Engine::reset();
  EXPECT_TRUE(Widget::all().empty());
}

}  // namespace
}  // namespace meridian
