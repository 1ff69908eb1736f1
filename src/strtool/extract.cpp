// extract.cpp -- strtool extract: sub-files read through the engine's own sub-file reads
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Streamer/file.h"
#include "Streamer/streamer.h"
#include "dsp/dsp.h"
#include "strtool/stream_writer.h"
#include "strtool/tool.h"

static bool fail(std::string* error, const std::string& reason)
{
    *error = reason;
    return false;
}

// The whole sub-file, read by streamer_thread as the engine serves any reader.
static bool read_subfile(const char* name, std::vector<uint8_t>* bytes, std::string* error)
{
    SubFile* file = open_file(name, 0);
    if (!file)
        return fail(error, std::string("no sub-file \"") + name + "\" in the stream file");
    bytes->resize(file->size());
    file->read(bytes->data(), file->size());
    uint32_t delivered = file->wait();
    bool damaged = file->is_damaged();
    uint32_t chunk = file->damaged_chunk();
    close_file(file);
    // The engine delivers such a chunk as zeros; a copy of them is no extract.
    if (damaged)
        return tool_fail(error, "sub-file \"%s\": chunk %u has no intact copy", name, chunk);
    bytes->resize(delivered);
    return true;
}

static bool write_host_file(const std::string& host_path, const std::vector<uint8_t>& bytes, std::string* error)
{
    char dos[1024];
    if (!tool_dos_path(host_path.c_str(), dos, sizeof dos))
        return fail(error, "cannot name " + host_path);
    FsFile* out = file_open(dos, FILE_WRITE);
    if (!out)
        return fail(error, "cannot create " + host_path);
    bool written = file_write(out, bytes.data(), bytes.size()) == bytes.size();
    if (file_close(out) != 0 || !written)
        return fail(error, "cannot write " + host_path);
    return true;
}

// A name from the file or a list becomes a path below DIR only when it stays there: relative,
// without "." or ".." parts, both separators taken as folders.
static bool path_below(const std::string& dir, const std::string& name, std::filesystem::path* out)
{
    std::filesystem::path path(dir);
    std::string part;
    bool any = false;
    for (size_t i = 0; i <= name.size(); i++) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') {
            part += name[i];
            continue;
        }
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
            return false;
        path /= part;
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
        FILE* in = fopen(names_path, "rb");
        if (!in)
            return fail(error, std::string("cannot read the names file ") + names_path);
        int c;
        while ((c = fgetc(in)) != EOF)
            list.push_back(static_cast<uint8_t>(c));
        fclose(in);
    } else {
        if (!find_file(name_hash(SUBFILE_NAMES)))
            return fail(error, "the stream file records no names: give them with --names FILE");
        if (!read_subfile(SUBFILE_NAMES, &list, error))
            return false;
    }
    std::string name;
    for (size_t i = 0; i <= list.size(); i++) {
        if (i < list.size() && list[i] != '\n') {
            name += static_cast<char>(list[i]);
            continue;
        }
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            names->push_back(name);
        name.clear();
    }
    return true;
}

static bool extract_all(const char* dir, const char* names_path, std::string* error)
{
    std::vector<std::string> names;
    if (!read_names(names_path, &names, error))
        return false;
    std::string refused;
    for (const std::string& name : names) {
        if (!names_path && name == SUBFILE_NAMES)
            continue;
        std::filesystem::path target;
        if (!path_below(dir, name, &target)) {
            fprintf(stderr, "strtool: \"%s\" would be written outside %s; skipped\n", name.c_str(), dir);
            refused = "some names were not extracted";
            continue;
        }
        std::vector<uint8_t> bytes;
        std::string unread;
        if (!read_subfile(name.c_str(), &bytes, &unread)) {
            fprintf(stderr, "strtool: %s; not extracted\n", unread.c_str());
            refused = "some names were not extracted";
            continue;
        }
        std::error_code failed;
        std::filesystem::create_directories(target.parent_path(), failed);
        if (!write_host_file(target.string(), bytes, error))
            return false;
        printf("%s\t%zu bytes\n", name.c_str(), bytes.size());
    }
    if (!refused.empty())
        return fail(error, refused);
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
                return fail(error, std::string("unknown option ") + argv[3]);
            names_path = argv[4];
        }
    } else {
        return fail(error, "usage: strtool extract FILE NAME OUT | strtool extract FILE --all DIR [--names LIST]");
    }
    char dos[1024];
    if (!tool_dos_path(path, dos, sizeof dos))
        return fail(error, std::string("cannot name ") + path);
    streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
    if (streamer_init() != 0)
        return fail(error, "the engine did not start");
    bool done = false;
    if (streamer_open(dos) != 0) {
        fail(error, std::string(path) + " was refused");
    } else {
        streamer_set_dev_mode(0);
        if (name) {
            std::vector<uint8_t> bytes;
            done = read_subfile(name, &bytes, error) && write_host_file(out, bytes, error);
        } else {
            done = extract_all(out, names_path, error);
        }
        streamer_close();
    }
    streamer_destroy();
    return done;
}
