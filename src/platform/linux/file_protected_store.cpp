/*
 * Keeps name and value pairs in one file by loading it whole, changing a map in memory and writing
 * it whole again. read, write and remove first take a Lock, then call load; write ends with save,
 * and remove does so if an entry went away. load and save take no lock themselves, so a new caller
 * must hold one. save fills a temporary file and renames it over path_.
 */
#include "platform/linux/file_protected_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/entry_lines.h"
#include "platform/platform_error.h"

namespace qv::platform {
namespace {

[[noreturn]] void fail(const std::string& what) { throw PlatformError(what + ": " + std::strerror(errno)); }

}  // namespace

// An exclusive advisory lock on a companion file, held for one change.
class FileProtectedStore::Lock {
public:
    explicit Lock(const std::string& path) {
        // The lock sits on a companion file because save replaces the data file: a lock on the old
        // file would not hold back a process that opens the new one.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            fail("cannot open secrets lock");
        }
        // Waits until the other holder lets go; a signal only restarts the wait. Each Lock opens
        // its own descriptor, so taking a second one on the same path while holding the first
        // would wait for ever.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fail("cannot lock secrets");
            }
        }
    }
    ~Lock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_ = -1;
};

FileProtectedStore::FileProtectedStore(std::string path) : path_(std::move(path)) {}

std::string FileProtectedStore::encode(const std::map<std::string, std::string>& entries) {
    return encodeEntryLines(entries);
}

std::map<std::string, std::string> FileProtectedStore::decode(const std::string& text) {
    return decodeEntryLines(text);
}

std::map<std::string, std::string> FileProtectedStore::load() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist yet is an empty store, so the first write can create it.
        if (errno == ENOENT) {
            return {};
        }
        fail("cannot open secrets file");
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            fail("cannot read secrets file");
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return decode(text);
}

void FileProtectedStore::save(const std::map<std::string, std::string>& entries) {
    // In the same folder as the target, so that the rename stays within one file system.
    const std::string tmp = path_ + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot create secrets file");
    }
    // The mode of an existing temporary file is not changed by open().
    ::fchmod(fd, 0600);
    const std::string text = encode(entries);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            fail("cannot write secrets file");
        }
        // write() may take less than it was given: if 4096 of 10000 bytes went out, the next round
        // starts at offset 4096 with 5904 left.
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        fail("cannot flush secrets file");
    }
    // Comes after the flush, so that the final name is not given to content that is still only in
    // memory.
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        fail("cannot replace secrets file");
    }
}

std::optional<std::string> FileProtectedStore::read(const std::string& name) {
    Lock lock(path_);
    auto entries = load();
    auto it = entries.find(name);
    if (it == entries.end()) {
        return std::nullopt;
    }
    return it->second;
}

void FileProtectedStore::write(const std::string& name, const std::string& value) {
    Lock lock(path_);
    auto entries = load();
    entries[name] = value;
    save(entries);
}

void FileProtectedStore::remove(const std::string& name) {
    Lock lock(path_);
    auto entries = load();
    // An unknown name leaves the file untouched.
    if (entries.erase(name) > 0) {
        save(entries);
    }
}

}  // namespace qv::platform
