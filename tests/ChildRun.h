#pragma once
// Runs a piece of work in a child process of its own and reports its result, its time and the
// peak memory it took, so that a reader that would take gigabytes fails in the child (whose
// address space is capped) and its peak is its own, not the test program's.

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

struct ChildRun {
    bool finished = false; // ended normally and reported
    bool result = false;
    double milliseconds = 0;
    double growthMegabytes = 0; // peak resident memory above what the child started with
};

// The process's present size in bytes: its address space (the first field) or what of it is
// resident (the second).
inline long StatmBytes(int field) {
    long values[2] = {0, 0};
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &values[0], &values[1]) != 2)
            values[0] = values[1] = 0;
        std::fclose(f);
    }
    return values[field] * sysconf(_SC_PAGESIZE);
}

inline bool resetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// The process's peak resident size (VmHWM) in KiB; 0 when it cannot be read.
inline long PeakKiB() {
    long value = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                value = std::atol(line + 6);
        std::fclose(f);
    }
    return value;
}

// The child's address space may grow by headroomMegabytes beyond what it starts with.
inline ChildRun RunInChild(const std::function<bool()>& work, long headroomMegabytes) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const rlim_t limit = rlim_t(StatmBytes(0)) + rlim_t(headroomMegabytes) * 1024 * 1024;
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        // A child starts with its parent's peak; it is set back to the child's present size
        // (where the system allows) so that the peak measured is the work's own.
        const bool peakReset = resetPeak();
        const double before = double(StatmBytes(1)) / (1024 * 1024);
        QElapsedTimer clock;
        clock.start();
        const bool result = work();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double peak = peakReset ? double(PeakKiB()) / 1024 : double(usage.ru_maxrss) / 1024;
        const double report[3] = {result ? 1.0 : 0.0, ms, peak - before};
        const ssize_t written = ::write(fds[1], report, sizeof report);
        ::_exit(written == sizeof report ? 0 : 1);
    }
    ::close(fds[1]);
    double report[3] = {0, 0, 0};
    const ssize_t got = ::read(fds[0], report, sizeof report);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun out;
    out.finished = got == sizeof report && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.result = report[0] != 0;
    out.milliseconds = report[1];
    out.growthMegabytes = report[2];
    return out;
}

} // namespace kvtest
