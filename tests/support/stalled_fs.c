// stalled_fs.c -- a FUSE file system that never answers, as a dead network share: every look at
// it (its root's attributes included) waits until the file system is ended. The tests mount it
// as a Wine prefix's drive to see that nothing waits on a drive until that drive is needed.
//   stalled_fs -f MOUNTPOINT      (ended by a signal; the kernel then fails what still waits)
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <unistd.h>

static int stalled_getattr(const char* path, struct stat* st, struct fuse_file_info* info)
{
    (void)path;
    (void)st;
    (void)info;
    for (;;)
        pause();
    return -EIO;
}

static const struct fuse_operations stalled_operations = {
    .getattr = stalled_getattr,
};

int main(int argc, char** argv)
{
    return fuse_main(argc, argv, &stalled_operations, NULL);
}
