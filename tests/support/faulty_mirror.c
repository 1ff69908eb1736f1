// faulty_mirror.c -- a FUSE file system for the tests: a folder mirrored read-only whose reads
// fail with EIO on command, as a scratched disc or a disc taken out does.
//
// Usage: faulty_mirror SOURCE MOUNTPOINT RULES [FUSE OPTIONS...]   (runs in the foreground)
//
// RULES is read again at every read, so a test changes the faults while the mirror is mounted.
// One rule a line, '#' starts a comment:
//   all                    every read of every file fails (the disc is out)
//   NAME                   every read of NAME fails (NAME: the path below SOURCE, e.g. streams/a.str)
//   NAME FROM [TO]         reads of NAME's bytes FROM..TO-1 fail (TO: to the end)
// A read that begins before a failing range delivers the bytes before it (a short read); one that
// begins inside it fails. Direct I/O: the page cache never answers in the mirror's place.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* mirror_source;
static const char* mirror_rules;

static void mirror_path(const char* path, char* out, size_t size)
{
    snprintf(out, size, "%s%s", mirror_source, path);
}

// How many bytes a read of size bytes at offset of path may deliver before a failing range:
// size when none is hit, 0 when the read begins inside one.
static size_t mirror_readable(const char* path, off_t offset, size_t size)
{
    FILE* rules = fopen(mirror_rules, "r");
    if (!rules)
        return size;
    char line[PATH_MAX + 64];
    size_t readable = size;
    while (fgets(line, sizeof line, rules)) {
        char* hash = strchr(line, '#');
        if (hash)
            *hash = 0;
        char name[PATH_MAX];
        long long from = 0, to = -1;
        int fields = sscanf(line, "%4095s %lld %lld", name, &from, &to);
        if (fields < 1)
            continue;
        if (strcmp(name, "all") != 0 && strcmp(name, path + 1) != 0)
            continue;
        if (fields < 2)
            from = 0;
        if (fields < 3)
            to = -1;
        long long end = (long long)offset + (long long)size;
        if ((to >= 0 && to <= offset) || from >= end)
            continue;  // the range does not meet this read
        size_t before = from > offset ? (size_t)(from - offset) : 0;
        if (before < readable)
            readable = before;
    }
    fclose(rules);
    return readable;
}

static void* mirror_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static int mirror_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    char real[PATH_MAX];
    mirror_path(path, real, sizeof real);
    if (lstat(real, st) != 0)
        return -errno;
    st->st_mode &= ~(mode_t)0222;  // read-only, as a disc
    return 0;
}

static int mirror_readlink(const char* path, char* buf, size_t size)
{
    char real[PATH_MAX];
    mirror_path(path, real, sizeof real);
    ssize_t n = readlink(real, buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = 0;
    return 0;
}

static int mirror_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                          enum fuse_readdir_flags flags)
{
    (void)offset, (void)fi, (void)flags;
    char real[PATH_MAX];
    mirror_path(path, real, sizeof real);
    DIR* dir = opendir(real);
    if (!dir)
        return -errno;
    struct dirent* e;
    while ((e = readdir(dir)) != NULL)
        if (fill(buf, e->d_name, NULL, 0, 0))
            break;
    closedir(dir);
    return 0;
}

static int mirror_open(const char* path, struct fuse_file_info* fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char real[PATH_MAX];
    mirror_path(path, real, sizeof real);
    int fd = open(real, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    fi->direct_io = 1;
    return 0;
}

static int mirror_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    size_t readable = mirror_readable(path, offset, size);
    if (readable == 0 && size > 0)
        return -EIO;
    ssize_t got = pread((int)fi->fh, buf, readable, offset);
    return got < 0 ? -errno : (int)got;
}

static int mirror_release(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations mirror_operations = {
    .getattr = mirror_getattr,
    .readlink = mirror_readlink,
    .open = mirror_open,
    .read = mirror_read,
    .release = mirror_release,
    .readdir = mirror_readdir,
    .init = mirror_init,
};

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: faulty_mirror SOURCE MOUNTPOINT RULES [FUSE OPTIONS...]\n");
        return 2;
    }
    static char source[PATH_MAX], rules[PATH_MAX];
    if (!realpath(argv[1], source) || !realpath(argv[3], rules)) {
        perror("faulty_mirror");
        return 2;
    }
    mirror_source = source;
    mirror_rules = rules;
    // fuse_main's arguments: the program, the mount point, foreground, then the caller's options.
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[2];
    args[n++] = (char*)"-f";
    for (int i = 4; i < argc && n < 63; i++)
        args[n++] = argv[i];
    args[n] = NULL;
    return fuse_main(n, args, &mirror_operations, NULL);
}
