/* Preloaded into a program, makes every flush to the disk (fsync, fdatasync)
 * wait SLOWFLUSH_MS milliseconds first, as on an old disk, an SD card or a
 * busy share; reads and writes stay as fast as the disk is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <time.h>

static void waitAsASlowDisk(void)
{
    const char *text = getenv("SLOWFLUSH_MS");
    const long ms = text ? atol(text) : 0;
    if (ms <= 0)
        return;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

static int (*realFsync)(int);
static int (*realFdatasync)(int);

/* Looked up once at load, before any thread of the program can flush. */
__attribute__((constructor)) static void findRealFlushes(void)
{
    /* Through an object pointer: ISO C has no cast from one to a function. */
    *(void **)&realFsync = dlsym(RTLD_NEXT, "fsync");
    *(void **)&realFdatasync = dlsym(RTLD_NEXT, "fdatasync");
}

int fsync(int fd)
{
    waitAsASlowDisk();
    return realFsync(fd);
}

int fdatasync(int fd)
{
    waitAsASlowDisk();
    return realFdatasync(fd);
}
