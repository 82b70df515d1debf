#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace vorntest {

namespace {

long long Monotonic() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// An unnamed scratch file, for the child's input or its output: unlike a pipe, it never
// holds a writer back however much it writes.
int ScratchFile() {
    char pattern[] = "/tmp/vorntest-io-XXXXXX";
    const int fd = mkostemp(pattern, O_CLOEXEC);
    if (fd >= 0) unlink(pattern);
    return fd;
}

std::string ReadAll(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The file descriptors of one run, closed when it ends.
struct Fds {
    int in = -1, out = -1, err = -1;
    ~Fds() {
        for (int fd : {in, out, err}) {
            if (fd >= 0) close(fd);
        }
    }
};

std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
        env.push_back(change);
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's part of StartProgram, after the fork: nothing here allocates or takes a
// lock, since another thread of the parent may have held one at the fork. Returns only
// when the program could not be run, with errno set.
void RunInChild(const ProgramStart& start, char* const* argv, char* const* envp) {
    // Above the standard streams first, so that none is overwritten before it is copied.
    int streams[3];
    const int given[3] = {start.in, start.out, start.err};
    for (int i = 0; i < 3; ++i) {
        const int from = given[i] >= 0
                             ? given[i]
                             : open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (from < 0) return;
        streams[i] = fcntl(from, F_DUPFD_CLOEXEC, 3);
        if (streams[i] < 0) return;
    }
    for (int i = 0; i < 3; ++i) {
        if (dup2(streams[i], i) < 0) return;
    }
    if (!start.cwd.empty() && chdir(start.cwd.c_str()) != 0) return;
    if (start.fileSizeLimit >= 0) {
        const rlim_t limit = static_cast<rlim_t>(start.fileSizeLimit);
        const struct rlimit both = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &both) != 0) return;
    }
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (int sig : start.defaultSignals) {
        struct sigaction usual = {};
        usual.sa_handler = SIG_DFL;
        sigemptyset(&usual.sa_mask);
        if (sigaction(sig, &usual, nullptr) != 0) return;
        sigaddset(&unblocked, sig);
    }
    if (sigprocmask(SIG_UNBLOCK, &unblocked, nullptr) != 0) return;
    execve(argv[0], argv, envp);
}

}  // namespace

void TieToParent(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(96);
}

void LetGoOfTestOutput() {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet < 0) return;
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    if (quiet > STDERR_FILENO) close(quiet);
}

pid_t StartProgram(const ProgramStart& start) {
    if (start.argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> argStrings = start.argv;
    std::vector<std::string> envStrings = Environment(start.env);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);
    // The child's errno when it could not run the program; the program's start closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int why = errno;
        close(report[0]);
        close(report[1]);
        errno = why;
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        TieToParent(parent);
        RunInChild(start, argv.data(), envp.data());
        const int why = errno;
        (void)!write(report[1], &why, sizeof why);
        _exit(127);
    }
    close(report[1]);
    int why = 0;
    ssize_t n;
    while ((n = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n != 0) {
        Wait(pid);
        errno = n > 0 ? why : EIO;
        return -1;
    }
    return pid;
}

ProcessOutcome RunProcess(const ProcessRun& run) {
    ProcessOutcome outcome;
    if (run.argv.empty()) return outcome;
    Fds fds;
    fds.in = ScratchFile();
    if (fds.in < 0) return outcome;
    if (!run.input.empty() && write(fds.in, run.input.data(), run.input.size()) !=
                                  static_cast<ssize_t>(run.input.size())) {
        return outcome;
    }
    lseek(fds.in, 0, SEEK_SET);
    fds.out = run.outPath.empty() ? ScratchFile() : open(run.outPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (run.mergeErr) {
        fds.err = fcntl(fds.out, F_DUPFD_CLOEXEC, 0);
    } else {
        fds.err =
            run.errPath.empty() ? ScratchFile() : open(run.errPath.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fds.out < 0 || fds.err < 0) return outcome;

    ProgramStart start;
    start.argv = run.argv;
    start.env = run.env;
    start.cwd = run.cwd;
    start.in = fds.in;
    start.out = fds.out;
    start.err = fds.err;
    start.fileSizeLimit = run.fileSizeLimit;
    outcome.startedAt = Monotonic();
    const pid_t pid = StartProgram(start);
    if (pid < 0) return outcome;
    outcome.started = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return outcome;
    }
    outcome.endedAt = Monotonic();
    outcome.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (run.outPath.empty()) outcome.out = ReadAll(fds.out);
    if (!run.mergeErr && run.errPath.empty()) outcome.err = ReadAll(fds.err);
    return outcome;
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string& output) {
    ProcessRun run;
    run.argv = argv;
    run.env = env;
    run.mergeErr = true;
    ProcessOutcome ran = RunProcess(run);
    if (!ran.started) throw std::runtime_error("cannot start " + argv.at(0));
    output = std::move(ran.out);
    return ran.exitCode;
}

ProgramCopy::ProgramCopy(const std::string& program) {
    const std::string name = std::filesystem::path(program).filename().string();
    path_ = dir_ / (name.empty() ? "program" : name);
    std::error_code ec;
    std::filesystem::copy_file(program, path_, ec);
    if (ec || chmod(path_.c_str(), 0755) != 0 || chmod(dir_.path().c_str(), 0755) != 0) {
        throw std::runtime_error("cannot copy " + program + " to " + path_ +
                                 (ec ? ": " + ec.message() : std::string()));
    }
}

pid_t Spawn(const std::function<int()>& body) {
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        TieToParent(parent);
        int status = 99;
        try {
            status = body();
        } catch (...) {
            status = 98;
        }
        _exit(status);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool Running(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

LockHolder::LockHolder(const std::string& path) {
    if (pipe2(ready_, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
    pid_ = Spawn([&] {
        LetGoOfTestOutput();
        close(ready_[0]);
        close(release_[1]);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) return 1;
        char byte = 'L';
        if (write(ready_[1], &byte, 1) != 1) return 2;
        while (read(release_[0], &byte, 1) < 0 && errno == EINTR) {
        }
        return 0;  // its end releases the lock
    });
    close(ready_[1]);
    close(release_[0]);
    char byte = 0;
    held_ = read(ready_[0], &byte, 1) == 1;
    close(ready_[0]);
}

LockHolder::~LockHolder() {
    Release();
}

int LockHolder::Release() {
    if (release_[1] >= 0) close(release_[1]);
    release_[1] = -1;
    if (pid_ > 0) {
        status_ = Wait(pid_);
        pid_ = -1;
    }
    return status_;
}

}  // namespace vorntest
