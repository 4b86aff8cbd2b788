// Native services of a Linux desktop.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/linux/dbus_desktop_toaster.h"
#include "platform/linux/dbus_screen_wake_lock.h"
#include "platform/linux/file_protected_store.h"
#include "platform/linux/keyring_protected_store.h"
#include "platform/platform.h"
#include "platform/platform_error.h"

#ifndef QV_VERSION
#define QV_VERSION "0.0.0"
#endif
#ifndef QV_BUILD_NUMBER
#define QV_BUILD_NUMBER "0"
#endif

namespace qv::platform {
namespace {

// An unset variable and an empty one both come out as an empty string, so callers need only test
// empty().
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// mkdir -p with owner-only permissions for the folders it creates.
void makeDirs(const std::string& path) {
    if (path.empty()) {
        throw PlatformError("empty folder path");
    }
    std::string partial;
    std::stringstream ss(path);
    std::string piece;
    if (path[0] == '/') {
        partial = "/";
    }
    // "/home/a//b" splits into "", "home", "a", "" and "b". The empty pieces are skipped, so mkdir
    // runs on "/home", "/home/a" and "/home/a/b".
    while (std::getline(ss, piece, '/')) {
        if (piece.empty()) {
            continue;
        }
        if (!partial.empty() && partial.back() != '/') {
            partial += '/';
        }
        partial += piece;
        // EEXIST is the usual answer for the upper folders, which keep the mode they have. It also
        // comes back for a plain file of that name, which is why the final path is checked with
        // stat below.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throw PlatformError("cannot create folder " + partial + ": " + std::strerror(errno));
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw PlatformError("not a folder: " + path);
    }
}

// Each call works its path out of the environment again and creates the folder before returning
// it. With QUORVANE_HOME=/t the four folders are /t/tmp, /t/cache, /t/documents and /t/support,
// and neither HOME nor the XDG variables are consulted.
class LinuxPlatformPaths final : public PlatformPaths {
public:
    std::string temporaryDirectory() override {
        std::string dir;
        if (!root().empty()) {
            dir = root() + "/tmp";
        } else if (const std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) {
            dir = runtime + "/quorvane";
        } else {
            dir = cacheDirectory() + "/tmp";
        }
        // makeDirs leaves the mode of an existing folder alone, so the chmod after it is what
        // narrows such a folder to its owner.
        makeDirs(dir);
        ::chmod(dir.c_str(), 0700);
        return dir;
    }

    std::string cacheDirectory() override {
        return ensure(root().empty() ? xdg("XDG_CACHE_HOME", "/.cache") + "/quorvane" : root() + "/cache");
    }

    std::string documentsDirectory() override {
        return ensure(root().empty() ? home() + "/Documents/Quorvane" : root() + "/documents");
    }

    std::string supportDirectory() override {
        return ensure(root().empty() ? xdg("XDG_DATA_HOME", "/.local/share") + "/quorvane" : root() + "/support");
    }

private:
    // One variable moves every folder under one root (tests, isolated clients).
    static std::string root() { return env("QUORVANE_HOME"); }

    static std::string home() {
        std::string h = env("HOME");
        if (h.empty()) {
            throw PlatformError("HOME is not set");
        }
        return h;
    }

    static std::string xdg(const char* var, const char* homeRelative) {
        std::string v = env(var);
        // Relative values are invalid by the XDG rules and are ignored.
        if (!v.empty() && v[0] == '/') {
            return v;
        }
        // HOME is asked for only here, after the XDG variable gave nothing usable, so a process
        // without HOME still works when that variable holds an absolute path.
        return home() + homeRelative;
    }

    static std::string ensure(std::string dir) {
        makeDirs(dir);
        return dir;
    }
};

// A file that cannot be opened gives the same empty string as an empty first line.
std::string readFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line)) {
        return line;
    }
    return {};
}

class LinuxMachineIdentity final : public MachineIdentity {
public:
    std::string machineId() override {
        // The first file with a non-empty first line wins. When neither has one the id is empty
        // rather than an error, and the caller has to allow for that.
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            std::string id = readFirstLine(path);
            if (!id.empty()) {
                return id;
            }
        }
        return {};
    }

    std::string computerName() override {
        // Linux has no separate NetBIOS-style name: the host name serves.
        return hostName();
    }

    std::string hostName() override {
        char buf[256] = {};
        // One byte is held back and stays zero, because gethostname need not terminate a name it
        // had to cut.
        if (::gethostname(buf, sizeof buf - 1) != 0) {
            throw PlatformError(std::string("gethostname: ") + std::strerror(errno));
        }
        return buf;
    }

    std::string osVersion() override {
        std::string pretty;
        std::ifstream in("/etc/os-release");
        std::string line;
        while (std::getline(in, line)) {
            // Matches only at the start of the line; 12 is the length of "PRETTY_NAME=". The line
            // PRETTY_NAME="Debian GNU/Linux 12" gives Debian GNU/Linux 12 once the quotes are off.
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                pretty = line.substr(12);
                if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"') {
                    pretty = pretty.substr(1, pretty.size() - 2);
                }
            }
        }
        struct utsname u {};
        std::string kernel;
        if (::uname(&u) == 0) {
            kernel = std::string(u.sysname) + " " + u.release;
        }
        // With both parts known the result reads like "Debian GNU/Linux 12 (Linux 6.1.0)". With
        // one missing the other stands alone, and with neither it is "Linux".
        if (pretty.empty()) {
            return kernel.empty() ? "Linux" : kernel;
        }
        return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
    }
};

class LinuxExecutableInfo final : public ExecutableInfo {
public:
    std::optional<ExecutableVersion> version() override {
        return ExecutableVersion{QV_VERSION, QV_BUILD_NUMBER, "Quorvane", "Quorvane", "org.quorvane.desktop"};
    }

    std::string executablePath() override {
        char buf[4096] = {};
        // readlink writes no terminator and returns the length, so the string is built from n.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) {
            throw PlatformError("cannot read /proc/self/exe");
        }
        return std::string(buf, static_cast<size_t>(n));
    }
};

class LinuxProcessProbe final : public ProcessProbe {
public:
    int64_t currentPid() override { return static_cast<int64_t>(::getpid()); }

    bool isRunning(int64_t pid) override {
        // kill() takes zero and negative ids as process groups, and an id above INT32_MAX would
        // turn into another number in the cast to pid_t.
        if (pid <= 0 || pid > INT32_MAX) {
            return false;
        }
        // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
        // belongs to another user, so it counts as running.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
            return false;
        }
        // A zombie has ended; only its parent has not collected it yet.
        const std::string stat = readFirstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
        // The program name stands in parentheses and may itself contain ')' or spaces, so the last
        // ')' is taken as its end. In "42 (a) b) Z 1" that is index 8, and the state letter is at
        // index 10.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size()) {
            const char state = stat[close + 2];
            if (state == 'Z' || state == 'X') {
                return false;
            }
        }
        // Also reached when the stat file could not be read: then the answer of kill() stands.
        return true;
    }
};

// Starts the running executable again, detached: a double fork so that the
// new instance is neither our child (no zombie to collect) nor in our session
// (no terminal, no signals of our process group), with /dev/null as its
// standard files and no descriptor of ours left open. A pipe reports the
// grandchild's id, or the errno of a failed exec, back to the caller.
class LinuxInstanceLauncher final : public InstanceLauncher {
public:
    int64_t launchInstance() override {
        int report[2];
        // O_CLOEXEC makes a successful exec close the write end in the new instance. Without it
        // readAll could wait for as long as that instance lives.
        if (::pipe2(report, O_CLOEXEC) != 0) {
            throw PlatformError(std::string("cannot start the instance: pipe: ") + std::strerror(errno));
        }
        // Everything the children need is prepared here: after fork() in a
        // threaded process only async-signal-safe calls are allowed.
        const std::string self = selfPath();
        // Points into self, which therefore has to stay alive and unchanged until the forks are
        // done.
        char* const argv[] = {const_cast<char*>(self.c_str()), nullptr};
        const long maxFd = ::sysconf(_SC_OPEN_MAX);

        const pid_t middle = ::fork();
        if (middle < 0) {
            // Saved first, because the two close() calls may overwrite errno.
            const int e = errno;
            ::close(report[0]);
            ::close(report[1]);
            throw PlatformError(std::string("cannot start the instance: fork: ") + std::strerror(e));
        }
        if (middle == 0) {
            ::close(report[0]);
            ::setsid();
            // setsid() made the middle process a session leader. Its child is not one, so it
            // cannot acquire a controlling terminal by opening a terminal device.
            const pid_t child = ::fork();
            if (child == 0) {
                execDetached(argv, report[1], maxFd);
            }
            // The middle process reports and then leaves through _exit, so that exit handlers and
            // buffered output copied from the parent do not run a second time.
            const Report r = child > 0 ? Report{Report::Started, child, 0} : Report{Report::ForkFailed, 0, errno};
            writeAll(report[1], &r, sizeof r);
            ::_exit(0);
        }
        ::close(report[1]);
        // The parent's own write end is closed by now; if it were still open, readAll could not
        // see the end of the pipe.
        int status = 0;
        // Collects the middle process, which ends right after its report; the grandchild is left
        // to the system.
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        // The middle process reports the grandchild's id (or fork's errno);
        // the grandchild reports only a failed exec. The pipe ends when both
        // are gone, so EOF means every report is in. Records are smaller
        // than PIPE_BUF, so each arrives whole, in either order.
        Report records[2] = {};
        const size_t got = readAll(report[0], records, sizeof records);
        ::close(report[0]);
        pid_t started = 0;
        // Only whole records count. A failure decides the outcome in either order: a Started
        // record followed by ExecFailed still throws, although the grandchild did exist for a
        // moment.
        for (size_t i = 0; i < got / sizeof(Report); ++i) {
            const Report& r = records[i];
            if (r.kind == Report::ForkFailed) {
                throw PlatformError(std::string("cannot start the instance: fork: ") + std::strerror(r.error));
            }
            if (r.kind == Report::ExecFailed) {
                throw PlatformError("cannot start the instance: exec " + self + ": " + std::strerror(r.error));
            }
            if (r.kind == Report::Started) {
                started = r.pid;
            }
        }
        // No record at all leaves started at 0, for example when the middle process was killed
        // before it could write.
        if (started <= 0) {
            throw PlatformError("cannot start the instance: the starting process ended without a report");
        }
        return started;
    }

private:
    // Travels through the pipe as raw bytes between copies of the same process, so it must stay
    // free of pointers and of members that own memory.
    struct Report {
        enum Kind : int { None = 0, Started, ForkFailed, ExecFailed };
        Kind kind;
        pid_t pid;
        int error;
    };

    // Serves as argv[0] and in the error text only. The exec itself goes through /proc/self/exe,
    // so a path that is out of date does not stop the launch.
    static std::string selfPath() {
        char buf[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("/proc/self/exe");
    }

    // Runs in the grandchild and does not return: it ends in the new program or in _exit(127).
    // Being between fork and exec, it must not allocate memory or take locks.
    [[noreturn]] static void execDetached(char* const argv[], int reportFd, long maxFd) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Exec resets handlers but keeps ignored signals ignored, and it keeps the signal mask
        // too. Both are cleared so that the new instance does not inherit them from this process.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            ::sigaction(sig, &dfl, nullptr);
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // If one of the standard files was closed, open() may have returned 0, 1 or 2 itself,
            // and closing that would undo the work of dup2.
            if (null > 2) {
                ::close(null);
            }
        }
        // Descriptors of ours (lock files, sockets) must not live on in the
        // new instance; marking them close-on-exec keeps the report pipe
        // usable until exec succeeds.
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            // Fallback for kernels that lack the call or the flag: descriptors are closed at once.
            // The report pipe is spared, since pipe2 already marked it close-on-exec.
            for (long fd = 3; fd < maxFd; ++fd) {
                if (fd != reportFd) {
                    ::close(static_cast<int>(fd));
                }
            }
        }
        // The running executable even when its file was replaced on disk.
        ::execv("/proc/self/exe", argv);
        // execv returns only when it failed. errno goes into the record before any other call can
        // change it.
        const Report r{Report::ExecFailed, 0, errno};
        writeAll(reportFd, &r, sizeof r);
        ::_exit(127);
    }

    // Gives up without a word on an error, as the children have no other way to report one; the
    // parent then notices the missing record.
    static void writeAll(int fd, const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
    }

    // Stops at the end of the pipe, on an error or when the buffer is full, and returns the bytes
    // received, which the caller divides into records.
    static size_t readAll(int fd, void* data, size_t size) {
        char* p = static_cast<char*>(data);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, p + done, size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }
};

// Chooses the keyring when one answers, else the owner-only file, on first use.
class LazyProtectedStore final : public ProtectedStore {
public:
    // paths is borrowed and must outlive this store, because it is first used when the choice
    // falls on the file.
    explicit LazyProtectedStore(PlatformPaths* paths) : paths_(paths) {}

    std::optional<std::string> read(const std::string& name) override { return store().read(name); }
    void write(const std::string& name, const std::string& value) override { store().write(name, value); }
    void remove(const std::string& name) override { store().remove(name); }
    // Asking for the name does not trigger the choice; it is "unchosen" until the first read,
    // write or remove.
    std::string backend() const override { return chosen_ ? chosen_->backend() : "unchosen"; }

private:
    ProtectedStore& store() {
        // Threads that arrive together wait for one choice, which then holds for the life of this
        // object even if a keyring appears later. If the choice throws, say because HOME is not
        // set, the flag stays open and the next call tries again.
        std::call_once(once_, [this] {
            const std::string wanted = env("QUORVANE_SECRET_BACKEND");
            // "file" forces the file. Any other value, or none, leaves it to whether a keyring is
            // there.
            if (wanted != "file" && KeyringProtectedStore::available()) {
                chosen_ = std::make_unique<KeyringProtectedStore>("quorvane");
            } else {
                chosen_ = std::make_unique<FileProtectedStore>(paths_->supportDirectory() + "/secrets.dat");
            }
        });
        return *chosen_;
    }

    PlatformPaths* paths_;
    std::once_flag once_;
    std::unique_ptr<ProtectedStore> chosen_;
};

}  // namespace

std::unique_ptr<Platform> Platform::createNative() {
    Parts parts;
    parts.paths = std::make_unique<LinuxPlatformPaths>();
    // The paths object must exist first, since the store keeps a raw pointer to it. Moving parts
    // below moves only the owning pointers, so that address stays valid.
    parts.protectedStore = std::make_unique<LazyProtectedStore>(parts.paths.get());
    parts.machine = std::make_unique<LinuxMachineIdentity>();
    parts.executable = std::make_unique<LinuxExecutableInfo>();
    parts.processes = std::make_unique<LinuxProcessProbe>();
    parts.launcher = std::make_unique<LinuxInstanceLauncher>();
    parts.toaster = std::make_unique<DbusDesktopToaster>();
    parts.wakeLock = std::make_unique<DbusScreenWakeLock>("Quorvane");
    return std::make_unique<Platform>(std::move(parts));
}

}  // namespace qv::platform
