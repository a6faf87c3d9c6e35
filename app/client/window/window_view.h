#pragma once
// The client's window (SDL2, OpenGL and ImGui): linked only into meridian-client,
// never into the libraries its tests drive.

#include <memory>

#include "client_view.h"

namespace meridian::app {

// Opens the window for a run; throws std::runtime_error with the reason when it cannot.
std::unique_ptr<ClientView> makeWindowView(const ClientOptions& options);

}  // namespace meridian::app
