// extract.cpp -- strtool extract: sub-files read through the engine's own sub-file reads
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Streamer/streamer.h"
#include "platform/host_folder.h"
#include "strtool/progress.h"
#include "strtool/stored.h"
#include "strtool/stream_writer.h"
#include "strtool/tool.h"

// A names list is text, one name a line.
static constexpr size_t NAMES_LIMIT = 16u << 20;

static bool write_host_file(const std::string& host_path, const std::vector<uint8_t>& bytes, std::string* error)
{
    return tool_write_output(host_path.c_str(), bytes.data(), bytes.size(), error);
}

// A name from the file or a list becomes a path below DIR only when it stays there: relative,
// without "." or ".." parts, both separators taken as folders.
static bool path_below(const std::string& dir, const std::string& name, std::string* out)
{
    std::string path = dir;
    std::string part;
    bool any = false;
    for (size_t i = 0; i <= name.size(); i++) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') {
            part += name[i];
            continue;
        }
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
            return false;
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += part;
        part.clear();
        any = true;
    }
    *out = path;
    return any;
}

static bool read_names(const char* names_path, std::vector<std::string>* names, std::string* error)
{
    std::vector<uint8_t> list;
    if (names_path) {
        if (!tool_read_input(names_path, NAMES_LIMIT, &list, error))
            return false;
    } else {
        if (!find_file(name_hash(SUBFILE_NAMES)))
            return tool_fail(error, "the stream file records no names: give them with --names FILE");
        if (!tool_read_subfile(SUBFILE_NAMES, &list, error))
            return false;
    }
    *names = stored_parse_names(list);
    return true;
}

// The engine finds sub-files by a hash that ignores the case of "a".."z", and both separators
// make folders: two names with the same key would write one host file.
static std::string target_key(const std::string& target)
{
    std::string key = target;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// Refuses, before anything is written, two names that would write one host file, a name that
// needs another's file as its folder, and a target that is the stream file or the names list.
static bool targets_are_distinct(const std::vector<std::pair<std::string, std::string>>& targets,
                                 const char* stream_path, const char* names_path, std::string* error)
{
    std::map<std::string, std::string> by_key;
    for (const auto& t : targets) {
        auto placed = by_key.emplace(target_key(t.second), t.first);
        if (!placed.second)
            return tool_fail(error, "\"%s\" and \"%s\" would both be written to %s; nothing extracted",
                             placed.first->second.c_str(), t.first.c_str(), t.second.c_str());
        const char* target = t.second.c_str();
        if (!tool_output_is_not_input(target, stream_path, error) ||
            (names_path && !tool_output_is_not_input(target, names_path, error)))
            return false;
    }
    for (const auto& entry : by_key)
        for (size_t slash = entry.first.find('/'); slash != std::string::npos;
             slash = entry.first.find('/', slash + 1)) {
            auto folder = by_key.find(entry.first.substr(0, slash));
            if (folder != by_key.end())
                return tool_fail(error, "\"%s\" would need the file of \"%s\" as its folder; nothing extracted",
                                 entry.second.c_str(), folder->second.c_str());
        }
    return true;
}

static bool extract_all(const char* stream_path, const char* dir, const char* names_path, std::string* error)
{
    std::vector<std::string> names;
    if (!read_names(names_path, &names, error))
        return false;
    std::string refused;
    std::vector<std::pair<std::string, std::string>> targets;
    for (const std::string& name : names) {
        if (!names_path && name == SUBFILE_NAMES)
            continue;
        std::string target;
        if (!path_below(dir, name, &target)) {
            fprintf(stderr, "strtool: \"%s\" would be written outside %s; skipped\n", name.c_str(), dir);
            refused = "some names were not extracted";
            continue;
        }
        targets.emplace_back(name, target);
    }
    if (!targets_are_distinct(targets, stream_path, names_path, error))
        return false;
    for (const auto& t : targets) {
        std::vector<uint8_t> bytes;
        std::string unread;
        if (!tool_read_subfile(t.first.c_str(), &bytes, &unread)) {
            progress_end();
            fprintf(stderr, "strtool: %s; not extracted\n", unread.c_str());
            refused = "some names were not extracted";
            continue;
        }
        // A folder that cannot be made makes the write below fail with its reason.
        size_t slash = t.second.rfind('/');
        if (slash != std::string::npos && slash > 0)
            host_make_folders(t.second.substr(0, slash));
        if (!write_host_file(t.second, bytes, error))
            return false;
        progress_end();
        printf("%s\t%zu bytes\n", t.first.c_str(), bytes.size());
    }
    if (!refused.empty())
        return tool_fail(error, "%s", refused.c_str());
    return true;
}

bool strtool_extract_command(int argc, char** argv, std::string* error)
{
    // FILE NAME OUT, or FILE --all DIR [--names LIST]
    const char* path = argc > 0 ? argv[0] : nullptr;
    const char* name = nullptr;
    const char* out = nullptr;
    const char* names_path = nullptr;
    if (argc == 3 && strcmp(argv[1], "--all") != 0) {
        name = argv[1];
        out = argv[2];
    } else if ((argc == 3 || argc == 5) && strcmp(argv[1], "--all") == 0) {
        out = argv[2];
        if (argc == 5) {
            if (strcmp(argv[3], "--names") != 0)
                return tool_fail(error, "unknown option %s", argv[3]);
            names_path = argv[4];
        }
    } else {
        return tool_fail(error, "usage: strtool extract FILE NAME OUT | strtool extract FILE --all DIR [--names LIST]");
    }
    if (name && !tool_output_is_not_input(out, path, error))
        return false;
    if (!tool_engine_start(path, error))
        return false;
    bool done;
    if (name) {
        std::vector<uint8_t> bytes;
        done = tool_read_subfile(name, &bytes, error) && write_host_file(out, bytes, error);
    } else {
        done = extract_all(path, out, names_path, error);
    }
    tool_engine_stop();
    return done;
}
