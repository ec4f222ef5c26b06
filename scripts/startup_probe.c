/* Start-up probe for scripts/bench_startup.sh: runs a program on the X
 * display given by DISPLAY (a private Xvfb with nothing else on it) and
 * prints the milliseconds from just before exec to the first top-level
 * window it maps, then, `wait` seconds after that, its resident memory in
 * KiB. The program is stopped with SIGTERM afterwards.
 *
 *   startup_probe WAIT_SECONDS PROGRAM [ARGUMENTS...]
 *
 * Prints "map_ms=<ms> rss_kib=<KiB>"; exits non-zero when the program dies
 * or maps no window within 30 seconds. */
#define _GNU_SOURCE
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static long rss_kib(pid_t pid)
{
    char path[64], line[256];
    long kib = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (f == NULL)
        return -1;
    while (fgets(line, sizeof line, f) != NULL)
        if (strncmp(line, "VmRSS:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    fclose(f);
    return kib;
}

static void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, NULL, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: startup_probe WAIT_SECONDS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const double wait_s = atof(argv[1]);
    Display *dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "startup_probe: cannot open the display\n");
        return 2;
    }
    /* Top-level windows are children of the root: their mapping reaches us
     * as MapNotify with SubstructureNotifyMask on the root. */
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0)
        return 2;

    double mapped = -1;
    while (mapped < 0) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !ev.xmap.override_redirect) {
                mapped = now_ms();
                break;
            }
        }
        if (mapped >= 0)
            break;
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "startup_probe: %s ended before mapping a window\n", argv[2]);
            return 1;
        }
        if (now_ms() - start > 30000) {
            fprintf(stderr, "startup_probe: no window within 30 s\n");
            stop(pid);
            return 1;
        }
        struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 50);
    }
    const double until = mapped + wait_s * 1000.0;
    while (now_ms() < until)
        usleep(10000);
    const long kib = rss_kib(pid);
    stop(pid);
    printf("map_ms=%.1f rss_kib=%ld\n", mapped - start, kib);
    return kib < 0;
}
