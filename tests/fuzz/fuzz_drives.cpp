// fuzz_drives.cpp -- an arbitrary drive-table file and arbitrary DOS and host paths: no mapped
// path ever leaves its drive's folder, and a host path mapped to DOS maps back to itself (up to
// the case of the names below the drive's folder). The input is the drive table, a zero byte,
// then one path per line.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/drive.h"
#include "platform/linux/linux_host.h"
#include "support/support.h"

// A fixed folder, so that the seeds' drive tables can name its folders; every process lays out
// the same tree, so parallel jobs may share it.
static const char FIXTURE[] = "/tmp/corvane-fuzz-drives";
static constexpr size_t PATHS_PER_INPUT = 16;

static void lay_out_fixture()
{
    static const char* const folders[] = {
        "",       "/c",  "/c/Games", "/c/Games/Corv2",  "/c/games", "/c/Work", "/d", "/d/CV1", "/d/CV1/Streams",
        "/d/cv1", "/cd", "/cd/CV1",  "/cd/CV1/STREAMS", "/e"};
    for (const char* f : folders)
        mkdir((std::string(FIXTURE) + f).c_str(), 0755);
    static const char* const files[] = {"/c/Games/Corv2/corv2.exe", "/d/CV1/Streams/Music.STR",
                                        "/cd/CV1/STREAMS/HANGAR.STR", "/c/Work/notes.txt"};
    for (const char* f : files)
        write_file(std::string(FIXTURE) + f, "x", 1);
    // A mounted disc image, so that optical letters are handed out too.
    std::string mounts =
        "36 35 98:0 / " + std::string(FIXTURE) + "/cd ro,relatime shared:1 - iso9660 /dev/corvane-fuzz-none ro\n";
    write_file(std::string(FIXTURE) + "/mountinfo", mounts.data(), mounts.size());
}

// The names of a host path, as the host reads it: doubled and trailing slashes do not count.
static std::vector<std::string> host_names(const std::string& path)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at)
            names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

static void fail(const char* what, const std::string& given, const std::string& got)
{
    fuzz_fail("fuzz_drives: %s: \"%s\" gave \"%s\"", what, given.c_str(), got.c_str());
}

static int letter_of(const std::string& dos, int current)
{
    if (dos.size() >= 2 && isalpha(static_cast<unsigned char>(dos[0])) && dos[1] == ':')
        return tolower(static_cast<unsigned char>(dos[0])) - 'a';
    return current;
}

static void check_dos_path(const std::string& dos, const std::string* roots, int current)
{
    char host[8192];
    if (!drive_to_host(dos.c_str(), host, sizeof host))
        return;
    int letter = letter_of(dos, current);
    if (letter < 0 || roots[letter].empty())
        fail("mapped on a drive without a folder", dos, host);
    std::vector<std::string> root = host_names(roots[letter]), names = host_names(host);
    if (names.size() < root.size())
        fail("left its drive's folder", dos, host);
    for (size_t i = 0; i < names.size(); i++) {
        if (i < root.size() ? names[i] != root[i] : (names[i] == "." || names[i] == ".."))
            fail("left its drive's folder", dos, host);
    }
    char label[64];
    drive_exists(dos.c_str());
    drive_type(dos.c_str());
    drive_volume_label(dos.c_str(), label, sizeof label);
}

static void check_host_path(const std::string& host)
{
    char dos[8192], back[8192];
    if (!drive_from_host(host.c_str(), dos, sizeof dos))
        return;
    if (!drive_to_host(dos, back, sizeof back))
        fail("a DOS path made from a host path does not map", host, dos);
    std::vector<std::string> names = host_names(host), again = host_names(back);
    bool same = names.size() == again.size();
    for (size_t i = 0; same && i < names.size(); i++)
        same = strcasecmp(names[i].c_str(), again[i].c_str()) == 0;
    if (!same)
        fail("a host path does not map back to itself", host, back);
}

// Maps the input's paths through the input's drive table.
static void check_input(const FuzzFile& table, const char* text, size_t size)
{
    const char* end = text + size;
    const char* split = static_cast<const char*>(memchr(text, 0, size));
    if (!split)
        split = end;
    if (!fuzz_write(table, text, static_cast<size_t>(split - text)))
        return;
    drive_reload();

    std::string roots[26];
    for (int letter = 0; letter < 26; letter++) {
        char root[] = {static_cast<char>('a' + letter), ':', '\\', 0};
        char host[8192];
        if (drive_to_host(root, host, sizeof host))
            roots[letter] = host;
    }
    char cwd[8192];
    int current = drive_get_cwd(cwd, sizeof cwd) ? cwd[0] - 'a' : -1;

    const char* line = split < end ? split + 1 : end;
    for (size_t n = 0; line < end && n < PATHS_PER_INPUT; n++) {
        const char* stop = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!stop)
            stop = end;
        std::string path(line, static_cast<size_t>(stop - line));
        line = stop + 1;
        if (path.find('\0') != std::string::npos)
            continue;
        check_dos_path(path, roots, current);
        if (!path.empty() && path[0] == '/')
            check_host_path(path);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFile table = [] {
        lay_out_fixture();
        FuzzFile file = fuzz_file("drives");
        setenv("CORVANE_DRIVES", file.host.c_str(), 1);
        drive_use_mount_table((std::string(FIXTURE) + "/mountinfo").c_str());
        return file;
    }();
    // Relative DOS paths start from the fixture's working folder; the fuzzer's own relative
    // paths (corpus, artifacts) from the folder it was started in.
    static const std::string work = std::string(FIXTURE) + "/c/Work";
    static char started_in[4096];
    if (!started_in[0] && !getcwd(started_in, sizeof started_in))
        fuzz_fail("fuzz_drives: cannot read the working folder");
    if (chdir(work.c_str()) != 0)
        fuzz_fail("fuzz_drives: cannot enter %s", work.c_str());
    check_input(table, reinterpret_cast<const char*>(data), size);
    if (chdir(started_in) != 0)
        fuzz_fail("fuzz_drives: cannot go back to %s", started_in);
    return 0;
}
