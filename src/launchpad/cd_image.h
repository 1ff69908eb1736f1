// cd_image.h -- the disc image launchpad uses as its CD: from --cd, or remembered for the menu
#pragma once

#include "launchpad/command_line.h"

// The settings file (beside the games folder's) that remembers the image chosen with --menu --cd.
constexpr const char* CD_IMAGE_SETTING = "cd-image";

// Makes the image of the options (or, started from the menu, the remembered one) the first CD-ROM
// drive for this run, and from the menu remembers or forgets it. False, with a one-line reason on
// standard error, when an image given on the command line cannot be used.
bool cd_image_apply(const LaunchpadOptions& options);
