/* Runs one command under CPU, memory and wall-clock limits and writes its
 * resource usage to a report file.
 *
 *   measure REPORT CPU_SECONDS MEM_MIB WALL_SECONDS COMMAND [ARG...]
 *
 * The report line is: wait status, user seconds, system seconds, peak RSS in
 * KiB, and 1 if the wall-clock limit killed the command.
 *
 * bench/run.py goes through this small process because Linux carries the
 * memory of the process that forks into the child's ru_maxrss: a command
 * started straight from Python would report at least Python's own footprint.
 * Builds as C or C++.
 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile sig_atomic_t timed_out = 0;
static volatile pid_t child = 0;

static void on_alarm(int sig)
{
    (void)sig;
    timed_out = 1;
    if (child > 0)
        kill(child, SIGKILL);
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: measure REPORT CPU_SECONDS MEM_MIB WALL_SECONDS COMMAND [ARG...]\n");
        return 2;
    }
    FILE *report = fopen(argv[1], "w");
    if (!report) {
        perror(argv[1]);
        return 2;
    }
    long cpu = atol(argv[2]);
    long mem_mib = atol(argv[3]);
    unsigned wall = (unsigned)atol(argv[4]);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, NULL);

    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 2;
    }
    if (pid == 0) {
        if (cpu > 0) {
            struct rlimit r = {(rlim_t)cpu, (rlim_t)cpu + 1};
            setrlimit(RLIMIT_CPU, &r);
        }
        if (mem_mib > 0) {
            struct rlimit r = {(rlim_t)mem_mib << 20, (rlim_t)mem_mib << 20};
            setrlimit(RLIMIT_AS, &r);
        }
        execv(argv[5], argv + 5);
        perror(argv[5]);
        _exit(127);
    }
    child = pid;
    if (wall > 0)
        alarm(wall);

    int status = 0;
    struct rusage ru;
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 2;
        }
    }
    alarm(0);
    fprintf(report, "%d %ld.%06ld %ld.%06ld %ld %d\n", status,
            (long)ru.ru_utime.tv_sec, (long)ru.ru_utime.tv_usec,
            (long)ru.ru_stime.tv_sec, (long)ru.ru_stime.tv_usec,
            (long)ru.ru_maxrss, (int)timed_out);
    return fclose(report) == 0 ? 0 : 2;
}
