// cd_image.cpp -- the disc image launchpad uses as its CD
#include "launchpad/cd_image.h"

#include "platform/cfg.h"
#include "platform/drive.h"
#include "platform/host_folder.h"

#include <cstdio>
#include <string>

static const size_t CD_IMAGE_PATH_SIZE = 4096;

bool cd_image_apply(const LaunchpadOptions& options)
{
    bool from_menu = options.start == LAUNCHPAD_MENU;
    if (options.cd_image) {
        // Remembered and given to the drive table as an absolute path: the launcher changes folder.
        std::string image;
        if (!host_real_path(options.cd_image, &image) || host_is_folder(image.c_str()) ||
            !drive_use_disc_image(image.c_str())) {
            fprintf(stderr, "launchpad: cannot use the disc image %s\n", options.cd_image);
            return false;
        }
        if (from_menu && !cfg_write_line(CD_IMAGE_SETTING, image.c_str()))
            fprintf(stderr, "launchpad: cannot remember the disc image %s\n", image.c_str());
        return true;
    }
    if (!from_menu)
        return true;
    if (options.forget_cd_image) {
        // An empty line reads as nothing remembered.
        if (!cfg_write_line(CD_IMAGE_SETTING, ""))
            fprintf(stderr, "launchpad: cannot forget the disc image\n");
        return true;
    }
    char remembered[CD_IMAGE_PATH_SIZE];
    // A remembered image that has gone is a drive with no disc, which the drive table reports.
    if (cfg_read_line(CD_IMAGE_SETTING, remembered, sizeof remembered))
        drive_use_disc_image(remembered);
    return true;
}
