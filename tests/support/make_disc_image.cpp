// make_disc_image.cpp -- disc images for the end-to-end tests:
//   make_disc_image iso FOLDER VOLUME_ID OUT.iso        (Rock Ridge names)
//   make_disc_image bincue IN.iso mode1|mode2 OUT.bin OUT.cue
#include "support/disc_images.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "iso") == 0)
        return disc_make_iso(argv[2], argv[3], DISC_ROCK_RIDGE, argv[4]) ? 0 : 1;
    if (argc == 6 && strcmp(argv[1], "bincue") == 0)
        return disc_make_bin_cue(argv[2], strcmp(argv[3], "mode2") == 0, argv[4], argv[5]) ? 0 : 1;
    fputs("usage: make_disc_image iso FOLDER VOLUME_ID OUT.iso | bincue IN.iso mode1|mode2 OUT.bin OUT.cue\n", stderr);
    return 2;
}
