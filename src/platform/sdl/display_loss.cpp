#include "platform/sdl/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>

#include "platform/engine/log.h"

namespace meridian::sdl {
namespace {

// Xlib ends the process if this returns, so it never does. Nothing may run down
// the process's statics now: the other threads still use them. The error line is
// flushed as every error is.
int displayLost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  Log::error(std::string("The display ") + (name && *name ? name : "") +
             " went away; the game ends without its summary");
  _exit(kDisplayLostStatus);
}

}  // namespace

void endTheGameOnALostDisplay() { XSetIOErrorHandler(displayLost); }

}  // namespace meridian::sdl
