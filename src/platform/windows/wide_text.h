#pragma once

#include <windows.h>

#include <string>

namespace qv::platform {

// UTF-8 <-> UTF-16 for the wide Win32 calls. Text that is not valid in its
// encoding (a broken UTF-8 sequence, an unpaired surrogate) throws
// PlatformError rather than turning into a different name.
std::wstring widen(const std::string& utf8);
std::string narrow(const wchar_t* utf16, size_t length);
inline std::string narrow(const std::wstring& utf16) { return narrow(utf16.data(), utf16.size()); }

// The system's message for a Win32 error code, with the code.
std::string errorText(DWORD code);
// what + ": " + the message of GetLastError().
std::string lastErrorText(const std::string& what);

// A kernel handle closed when it goes out of scope.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = other.h_;
            other.h_ = nullptr;
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset() {
        if (h_) {
            ::CloseHandle(h_);
            h_ = nullptr;
        }
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace qv::platform
