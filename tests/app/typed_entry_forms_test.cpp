// What a person typed into the main menu survives a fresh session's main menu.

#include "app/client/typed_entry_forms.h"

#include <gtest/gtest.h>

#include "entry/entry_fixture.h"

namespace meridian::app {
namespace {

class TypedEntryFormsTest : public testing::SceneTest {
 protected:
  // The engine and the client's state begin again, as a reconnection's session does.
  void newSession() {
    Engine::reset();
    SetUp();
    enter(assets::kMainMenu);
  }
};

TEST_F(TypedEntryFormsTest, TheLoginAndTheAccountFormAreKeptAcrossASession) {
  enter(assets::kMainMenu);
  widget(assets::kLoginUserName).text = "ann";
  widget(assets::kLoginPassword).text = "half-typed";
  std::optional<TypedEntryForms> login = TypedEntryForms::capture();
  ASSERT_TRUE(login);

  widget<Button>(assets::kNewUserButton).click();
  step();
  const char* fields[] = {assets::kAccountUserName, assets::kAccountPassword, assets::kAccountPassword2,
                          assets::kAccountEmail, assets::kAccountEmail2};
  for (const char* name : fields) widget(name).text = std::string("typed ") + name;
  std::optional<TypedEntryForms> account = TypedEntryForms::capture();
  ASSERT_TRUE(account);

  newSession();
  ASSERT_TRUE(login->restore());
  EXPECT_EQ(widget(assets::kLoginUserName).text, "ann");
  EXPECT_EQ(widget(assets::kLoginPassword).text, "half-typed");
  EXPECT_FALSE(GameObject::find(assets::kNewUserPanel));

  newSession();
  ASSERT_TRUE(account->restore());
  ASSERT_TRUE(GameObject::find(assets::kNewUserPanel));
  for (const char* name : fields) EXPECT_EQ(widget(name).text, std::string("typed ") + name);

  // Nothing to keep outside the main menu, nor to restore into.
  SceneManager::loadScene(assets::kCharacterSelect);
  step();
  EXPECT_FALSE(TypedEntryForms::capture());
  EXPECT_FALSE(login->restore());
}

}  // namespace
}  // namespace meridian::app
