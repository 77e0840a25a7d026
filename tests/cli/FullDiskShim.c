/* A stand-in for a full disk where no small file system can be mounted:
 * preloaded into kmjpk-cli, it lets the first 4 KB of every file whose name
 * ends in ".part" reach the disk and fails the rest with ENOSPC, as a file
 * system that fills up while the file is written would. Every other file is
 * written as usual (the databases, their lock files, the report templates). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kRoom = 4096 };

static int IsTemporary(int fd)
{
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 5)
        return 0;
    path[n] = '\0';
    return strcmp(path + n - 5, ".part") == 0;
}

/* How many of `count` bytes at `offset` still fit; -1 with ENOSPC when none. */
static ssize_t Room(off_t offset, size_t count)
{
    if (offset >= kRoom) {
        errno = ENOSPC;
        return -1;
    }
    return (ssize_t)(count < (size_t)(kRoom - offset) ? count : (size_t)(kRoom - offset));
}

ssize_t write(int fd, const void* data, size_t count)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (count > 0 && IsTemporary(fd)) {
        const ssize_t room = Room(lseek(fd, 0, SEEK_CUR), count);
        if (room < 0)
            return -1;
        count = (size_t)room;
    }
    return real(fd, data, count);
}

ssize_t writev(int fd, const struct iovec* parts, int n)
{
    static ssize_t (*real)(int, const struct iovec*, int);
    if (!real)
        real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
    if (n > 0 && IsTemporary(fd))
        return write(fd, parts[0].iov_base, parts[0].iov_len);
    return real(fd, parts, n);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (count > 0 && IsTemporary(fd)) {
        const ssize_t room = Room(offset, count);
        if (room < 0)
            return -1;
        count = (size_t)room;
    }
    return real(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset)
{
    return pwrite(fd, data, count, offset);
}
