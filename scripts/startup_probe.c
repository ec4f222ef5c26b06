/* Start-up probe for scripts/bench_startup.sh: runs a program on the X
 * display given by DISPLAY (a private Xvfb with nothing else on it) and
 * prints the milliseconds from just before exec to the first top-level
 * window it maps and to the first paint into that window (its first damage,
 * watched through the DAMAGE extension from the window's creation on), then,
 * `wait` seconds after the map, its resident and proportional memory in
 * KiB. The program is stopped with SIGTERM afterwards.
 *
 *   startup_probe WAIT_SECONDS PROGRAM [ARGUMENTS...]
 *
 * Prints "map_ms=<ms> paint_ms=<ms> rss_kib=<KiB> pss_kib=<KiB>"; exits
 * non-zero when the program dies or maps or paints no window within 30
 * seconds. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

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

/* The KiB on the line of `file` in /proc/PID that starts with `key`, or -1. */
static long proc_kib(pid_t pid, const char *file, const char *key)
{
    char path[64], line[256];
    long kib = -1;
    const size_t n = strlen(key);
    snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
    FILE *f = fopen(path, "r");
    if (f == NULL)
        return -1;
    while (fgets(line, sizeof line, f) != NULL)
        if (strncmp(line, key, n) == 0)
            kib = strtol(line + n, NULL, 10);
    fclose(f);
    return kib;
}

/* Damage cannot be watched on input-only windows, and a window may be gone
 * before the request reaches the server: such errors are expected. */
static int ignore_error(Display *dpy, XErrorEvent *e)
{
    (void)dpy;
    (void)e;
    return 0;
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
    int damage_event, damage_error;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        fprintf(stderr, "startup_probe: the display has no DAMAGE extension\n");
        return 2;
    }
    /* Top-level windows are children of the root: their creation and
     * mapping reach us as CreateNotify and MapNotify with
     * SubstructureNotifyMask on the root. Damage is watched from creation,
     * so a paint right after the map cannot be missed. */
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSetErrorHandler(ignore_error);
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

    double mapped = -1, painted = -1;
    Window shown = None;
    while (painted < 0) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && !ev.xcreatewindow.override_redirect) {
                XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (ev.type == MapNotify && !ev.xmap.override_redirect && mapped < 0) {
                mapped = now_ms();
                shown = ev.xmap.window;
            } else if (ev.type == damage_event + XDamageNotify && mapped >= 0 &&
                       ((XDamageNotifyEvent *)&ev)->drawable == shown) {
                painted = now_ms();
                break;
            }
        }
        if (painted >= 0)
            break;
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "startup_probe: %s ended before painting a window\n", argv[2]);
            return 1;
        }
        if (now_ms() - start > 30000) {
            fprintf(stderr, "startup_probe: no window painted within 30 s\n");
            stop(pid);
            return 1;
        }
        struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 50);
    }
    const double until = mapped + wait_s * 1000.0;
    while (now_ms() < until)
        usleep(10000);
    const long rss = proc_kib(pid, "status", "VmRSS:");
    const long pss = proc_kib(pid, "smaps_rollup", "Pss:");
    stop(pid);
    printf("map_ms=%.1f paint_ms=%.1f rss_kib=%ld pss_kib=%ld\n", mapped - start, painted - start,
           rss, pss);
    return rss < 0 || pss < 0;
}
