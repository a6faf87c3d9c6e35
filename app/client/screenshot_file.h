#pragma once
// Where F12 puts a picture of the window: the desktop's pictures folder
// ($XDG_PICTURES_DIR, else the one user-dirs.dirs names, else the home folder), as
// meridian-YYYYMMDD-HHMMSS.png in local time, never over a file already there.

#include <ctime>
#include <string>

#include "client_options.h"

namespace meridian::app {

// An existing folder, or "" when not even HOME is set.
std::string picturesFolder(const Environment& environment);

std::string screenshotFileName(const std::tm& localTime);

// The path of the name in the folder, or with "-2", "-3" ... before ".png" when a file
// of that name is there already (two pictures in one second).
std::string freeScreenshotPath(const std::string& folder, const std::tm& localTime);

}  // namespace meridian::app
