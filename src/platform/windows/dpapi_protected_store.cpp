/*
 * Stores named secrets as DPAPI blobs in one file of encoded entry lines. A change encrypts the
 * value first, then takes the exclusive lock, loads the entries, edits them and has save() write a
 * temporary file that is moved over the real one. A read takes the shared lock only to fetch the
 * blob and decrypts after letting go. load() and save() take no lock themselves, so a caller must
 * hold one across the whole load, edit and save.
 */
#include "platform/windows/dpapi_protected_store.h"

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>

#include "platform/entry_lines.h"
#include "platform/platform_error.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

// Borrows the string's memory, so the string must outlive the blob. The const_cast only satisfies
// the struct's type: DPAPI reads its input. The size check keeps the narrowing to DWORD from
// cutting a length.
DATA_BLOB blobOf(const std::string& bytes) {
    if (bytes.size() > static_cast<size_t>(MAXDWORD)) {
        throw PlatformError("secret too large");
    }
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

// The entry name is the optional entropy: the blob of one name does not
// decrypt under another.
std::string protect(const std::string& name, const std::string& value) {
    DATA_BLOB in = blobOf(value);
    DATA_BLOB entropy = blobOf(name);
    DATA_BLOB out{};
    // UI_FORBIDDEN makes the call fail instead of opening a prompt.
    if (!::CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw PlatformError(lastErrorText("cannot protect secret \"" + name + "\""));
    }
    // The output buffer belongs to the system's local heap; it is copied here and then given back
    // with LocalFree.
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return bytes;
}

std::string unprotect(const std::string& name, const std::string& bytes) {
    DATA_BLOB in = blobOf(bytes);
    DATA_BLOB entropy = blobOf(name);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw PlatformError(lastErrorText("secret \"" + name + "\" cannot be decrypted"));
    }
    // The system's plaintext buffer is wiped before it is freed; the returned string is the
    // caller's copy.
    std::string value(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return value;
}

// Either the file or a folder on its path does not exist yet; load() takes both for an empty
// store.
bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

// A lock on the companion file "<path>.lock", shared for reads and exclusive
// for changes, held for one operation.
class DpapiProtectedStore::Lock {
public:
    // Waits until the lock is granted, since no fail-immediately flag is passed. The lock sits on
    // a separate file because save() replaces the data file, and a lock on the old one would not
    // cover its successor.
    Lock(const std::string& path, bool exclusive) {
        const std::wstring lockPath = widen(path + ".lock");
        handle_ = UniqueHandle(::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle_) {
            throw PlatformError(lastErrorText("cannot open secrets lock"));
        }
        OVERLAPPED at{};
        // Locks one byte at offset 0; the destructor must name the same range. If this throws,
        // handle_ still closes the file.
        if (!::LockFileEx(handle_.get(), exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at)) {
            throw PlatformError(lastErrorText("cannot lock secrets"));
        }
    }
    ~Lock() {
        OVERLAPPED at{};
        ::UnlockFileEx(handle_.get(), 0, 1, 0, &at);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    UniqueHandle handle_;
};

DpapiProtectedStore::DpapiProtectedStore(std::string path) : path_(std::move(path)) {}

std::map<std::string, std::string> DpapiProtectedStore::load() {
    const std::wstring file = widen(path_);
    // Full sharing lets others open, write or replace the file while this handle is open.
    UniqueHandle h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        const DWORD error = ::GetLastError();
        if (missing(error)) {
            return {};
        }
        throw PlatformError("cannot open secrets file: " + errorText(error));
    }
    std::string text;
    char buf[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
            throw PlatformError(lastErrorText("cannot read secrets file"));
        }
        // A successful read of zero bytes is the end of the file.
        if (n == 0) {
            break;
        }
        text.append(buf, n);
    }
    return decodeEntryLines(text);
}

void DpapiProtectedStore::save(const std::map<std::string, std::string>& entries) {
    const std::wstring file = widen(path_);
    const std::wstring tmp = widen(path_ + ".tmp");
    const std::string text = encodeEntryLines(entries);
    {
        UniqueHandle h(
            ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) {
            throw PlatformError(lastErrorText("cannot create secrets file"));
        }
        size_t done = 0;
        while (done < text.size()) {
            // At most 1 MiB per call: a text of 2.5 MiB goes out as 1, 1 and 0.5 MiB. n may be
            // less than the chunk, so done advances by what was written.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
            DWORD n = 0;
            if (!::WriteFile(h.get(), text.data() + done, chunk, &n, nullptr) || n == 0) {
                // The message is built first, since closing and deleting can change the last
                // error. The handle is closed before the delete because it was opened without
                // sharing.
                const std::string why = lastErrorText("cannot write secrets file");
                h.reset();
                ::DeleteFileW(tmp.c_str());
                throw PlatformError(why);
            }
            done += n;
        }
        // The data is forced to disk before the move, so the new name does not come to stand for
        // unwritten contents.
        if (!::FlushFileBuffers(h.get())) {
            const std::string why = lastErrorText("cannot flush secrets file");
            h.reset();
            ::DeleteFileW(tmp.c_str());
            throw PlatformError(why);
        }
    }
    // A virus scanner or indexer may hold the old file open for a moment;
    // our own readers never do while the exclusive lock is held.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return;
        }
        const DWORD error = ::GetLastError();
        // Only these two errors are worth waiting for. Attempts 0 to 20 make 21 moves with 20
        // pauses of 25 ms, so it gives up after about half a second.
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 20) {
            ::DeleteFileW(tmp.c_str());
            throw PlatformError("cannot replace secrets file: " + errorText(error));
        }
        ::Sleep(25);
    }
}

std::optional<std::string> DpapiProtectedStore::read(const std::string& name) {
    std::string bytes;
    {
        Lock lock(path_, false);
        auto entries = load();
        auto it = entries.find(name);
        if (it == entries.end()) {
            return std::nullopt;
        }
        bytes = std::move(it->second);
    }
    return unprotect(name, bytes);
}

void DpapiProtectedStore::write(const std::string& name, const std::string& value) {
    // Protected before the lock is taken: DPAPI may be slow on its first use.
    const std::string bytes = protect(name, value);
    Lock lock(path_, true);
    // Loaded under the same exclusive lock as the save, so entries written by another instance
    // since are carried over.
    auto entries = load();
    entries[name] = bytes;
    save(entries);
}

void DpapiProtectedStore::remove(const std::string& name) {
    Lock lock(path_, true);
    auto entries = load();
    // An unknown name leaves the file untouched.
    if (entries.erase(name) > 0) {
        save(entries);
    }
}

}  // namespace qv::platform
