// strtool.cpp -- the stream-file tool's entry: one command per run
#include <cstdio>
#include <cstring>
#include <string>

#include "strtool/progress.h"
#include "strtool/tool.h"

static int usage()
{
    fprintf(stderr,
            "usage: strtool build DESCRIPTION.json OUT.str\n"
            "       strtool info [--json] FILE.str\n"
            "       strtool extract FILE.str NAME OUT | FILE.str --all DIR [--names LIST]\n"
            "       strtool play FILE.str [--cue K] [--level L] [--branch B] [--volume V] [--seconds S] [--trace]\n"
            "                     [--read NAME]\n"
            "       strtool graph FILE.str OUT.svg|OUT.png|OUT.dot\n"
            "       strtool check FILE.str\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string error;
    bool done;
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
    else
        return usage();
    progress_end();
    if (!done) {
        fflush(stdout);
        fprintf(stderr, "strtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
