#include "client_view.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <limits>
#include <vector>

#include "assets/ability_assets.h"
#include "assets/client_assets.h"
#include "combat/ten_second_timeout.h"
#include "core/client_logic.h"
#include "net/client_socket_thread.h"
#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/physics/collider.h"
#include "wire/text.h"
#include "world/character_instance.h"
#include "world/monster_icon_behavior.h"

namespace meridian::app {

bool opensWindow(const ClientOptions& options, const Environment& environment) {
  switch (options.window) {
    case WindowChoice::Window: return true;
    case WindowChoice::Headless: return false;
    case WindowChoice::Automatic: break;
  }
  for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    std::optional<std::string> value = environment(display);
    if (value && !value->empty()) return true;
  }
  return false;
}

std::vector<MarkerOnScreen> markersOnScreen(float margin, std::size_t most) {
  const Camera* camera = Camera::main();
  if (!camera || most == 0) return {};
  const float width = static_cast<float>(Screen::width()), height = static_cast<float>(Screen::height());
  const glm::vec3 eye = camera->transform().position();
  std::vector<std::pair<float, MarkerOnScreen>> found;
  for (const auto& monster : ClientLogic::getClientMonsterList()) {
    if (!monster || !monster->attachedObject) continue;
    const auto* marker = monster->attachedObject->getComponent<MonsterIconBehavior>();
    if (!marker || !monster->attachedObject->activeInHierarchy()) continue;
    // The top mark shows only while the monster has a target; the cone always does.
    const bool topShown = marker->topMesh && marker->topMesh->isActiveAndEnabled();
    const Renderer* part = topShown ? marker->topMesh.get() : marker->bottomMesh.get();
    // Black is the colour of a marker whose monster's full report has not come yet.
    if (!part || !part->isActiveAndEnabled() || part->color() == Color::black()) continue;
    GameObject& object = *monster->attachedObject;
    const auto* collider = object.getComponent<SphereCollider>();
    // The middle of the cone is the middle of what a tap hits.
    const glm::vec3 top =
        topShown || !collider ? part->transform().position() : object.transform().transformPoint(collider->center);
    const glm::vec3 screen = camera->worldToScreenPoint(top);
    // Bottom-up pixels and the depth in front of the camera.
    if (screen.z <= 0.0f || screen.x < margin || screen.x > width - margin || screen.y < margin ||
        screen.y > height - margin) {
      continue;
    }
    found.push_back(
        {glm::distance(eye, top), MarkerOnScreen{object.name(), screen.x, height - screen.y, part->color()}});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<MarkerOnScreen> nearest;
  for (std::size_t i = 0; i < found.size() && i < most; ++i) nearest.push_back(std::move(found[i].second));
  return nearest;
}

bool accountFormBesideLogin() {
  // The account's form is there from the start; its panel shows on "New account".
  const ObjectRef account = GameObject::find(assets::kNewUserPanel);
  const ObjectRef login = GameObject::find(assets::kLoginForm);
  return account && account->activeInHierarchy() && login && login->activeInHierarchy();
}

std::optional<TargetReport> currentTargetReport() {
  const ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  if (!logic || !logic->currentTarget) return std::nullopt;
  const CharacterInstance& target = *logic->currentTarget;
  TargetReport report{target.name, target.HP, target.MAXHP, logic->currentTargetDistance, false};
  const std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  if (self && self->attachedObject && target.attachedObject) {
    const glm::vec3 between =
        target.attachedObject->transform().position() - self->attachedObject->transform().position();
    report.distance = glm::length(glm::vec2(between.x, between.z));
  }
  // The buttons' own reach (TenSecondTimeout::maxRange).
  float reach = 0.0f;
  for (int i = 0;; ++i) {
    ObjectRef button = GameObject::find(std::string(assets::kAbilityButtonPrefix) + text::formatInt(i));
    if (!button) break;
    if (const auto* cooldown = button->getComponent<TenSecondTimeout>()) reach = std::max(reach, cooldown->maxRange);
  }
  report.outOfReach = reach > 0.0f && report.distance >= reach;
  return report;
}

std::optional<std::string> connectionAdvice() {
  using State = NetworkInterface::ClientSocketThread::ConnectionState;
  switch (NetworkInterface::ClientSocketThread::connectionState.load()) {
    case State::RetryWaiting:
    case State::Failed:
      return "Is the server running? For the development server on this machine:\n"
             "systemctl --user start meridian-server";
    case State::CertificateRefused:
      return "For the development server on this machine, write the client's settings with\n"
             "mkdir -p ~/.config/meridian\n"
             "meridian-server --client-config > ~/.config/meridian/client.toml";
    case State::StartFailed:
      return "Check the server's address and port in ~/.config/meridian/client.toml\n"
             "(meridian-server --client-config prints them).";
    default: return std::nullopt;
  }
}

}  // namespace meridian::app
