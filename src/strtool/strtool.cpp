// strtool.cpp -- the stream-file tool's entry: one command per run
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane_version.h"
#include "strtool/progress.h"
#include "strtool/tool.h"

// The usage: on standard output when asked for, else on standard error with exit status 2.
static int usage(FILE* out = stderr)
{
    // The text goes to either stream, and the return value tells the caller which it was.
    fprintf(out,
            "usage: strtool build DESCRIPTION.json OUT.str\n"
            "       strtool info [--json] FILE.str\n"
            "       strtool extract FILE.str NAME OUT | FILE.str --all DIR [--names LIST]\n"
            "       strtool play FILE.str [--cue K] [--level L] [--branch B] [--volume V] [--seconds S] [--trace]\n"
            "                     [--read NAME]\n"
            "       strtool render FILE.str OUT.wav [--cue K] [--level L] [--volume V] [--seconds S]\n"
            "                     [--at SECONDS:branch=B] [--at SECONDS:level=L] [--trace]\n"
            "       strtool graph FILE.str OUT.svg|OUT.png|OUT.dot\n"
            "       strtool check FILE.str\n"
            "       strtool --help | --version\n");
    // Only a usage printed to standard output, for --help, counts as success.
    return out == stderr ? 2 : 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    // --help and --version are taken only when they stand alone.
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return usage(stdout);
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("strtool %s\n", CORVANE_VERSION);
        return 0;
    }
    std::string error;
    bool done;
    // build, info, graph and check are dispatched here only with their exact argument counts, and
    // any other count falls to usage. extract, play and render parse their own arguments.
    if (strcmp(argv[1], "build") == 0 && argc == 4)
        done = strtool_build(argv[2], argv[3], &error);
    else if (strcmp(argv[1], "info") == 0 && argc == 3 && strcmp(argv[2], "--json") != 0)
        done = strtool_info(argv[2], false, &error);
    else if (strcmp(argv[1], "info") == 0 && argc == 4 && strcmp(argv[2], "--json") == 0)
        done = strtool_info(argv[3], true, &error);
    else if (strcmp(argv[1], "graph") == 0 && argc == 4)
        done = strtool_graph(argv[2], argv[3], &error);
    else if (strcmp(argv[1], "check") == 0 && argc == 3)
        done = strtool_check(argv[2], &error);
    else if (strcmp(argv[1], "extract") == 0)
        done = strtool_extract_command(argc - 2, argv + 2, &error);
    else if (strcmp(argv[1], "play") == 0)
        done = strtool_play_command(argc - 2, argv + 2, &error);
    else if (strcmp(argv[1], "render") == 0)
        done = strtool_render_command(argc - 2, argv + 2, &error);
    else
        return usage();
    // The progress line is cleared first, so an error message starts on a clean line.
    progress_end();
    if (!done) {
        // Standard output is flushed first, so whatever a command printed appears before the error
        // when both streams go to one place.
        fflush(stdout);
        fprintf(stderr, "strtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
