#include "tests/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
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

}  // namespace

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
        fds.err = dup(fds.out);
    } else {
        fds.err =
            run.errPath.empty() ? ScratchFile() : open(run.errPath.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fds.out < 0 || fds.err < 0) return outcome;

    std::vector<std::string> argStrings = run.argv;
    std::vector<std::string> envStrings = Environment(run.env);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds.in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.err, STDERR_FILENO);
    if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());
    pid_t pid = 0;
    outcome.startedAt = Monotonic();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return outcome;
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
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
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
