/*
 * Converts between UTF-8 and UTF-16 and turns Win32 error codes into text for exceptions. Both
 * conversions ask for the length first, then fill a string of exactly that size. lastErrorText()
 * reads the thread's last error, so it must run before another system call replaces it.
 */
#include "platform/windows/wide_text.h"

#include <climits>

#include "platform/platform_error.h"

namespace qv::platform {

std::wstring widen(const std::string& utf8) {
    // Returned early because the API fails on a length of zero, which would pass for invalid text.
    if (utf8.empty()) {
        return {};
    }
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        throw PlatformError("text too long to convert");
    }
    const int inLength = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
    if (n <= 0) {
        throw PlatformError("text is not valid UTF-8");
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, out.data(), n);
    return out;
}

std::string narrow(const wchar_t* utf16, size_t length) {
    if (length == 0) {
        return {};
    }
    if (length > static_cast<size_t>(INT_MAX)) {
        throw PlatformError("text too long to convert");
    }
    const int inLength = static_cast<int>(length);
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, inLength, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        throw PlatformError("text is not valid UTF-16");
    }
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, inLength, out.data(), n, nullptr, nullptr);
    return out;
}

std::string errorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the pointer to the pointer and the LocalFree below.
    // Inserts are ignored because no arguments are supplied for them.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (n > 0 && buffer) {
        std::wstring text(buffer, n);
        // System messages end in a full stop and a line break; without them code 5 reads, in
        // English, "Access is denied (error 5)".
        while (!text.empty() &&
               (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
            text.pop_back();
        }
        try {
            message = narrow(text);
        } catch (const PlatformError&) {
        }
    }
    if (buffer) {
        ::LocalFree(buffer);
    }
    // The number is kept in every case, so an unknown code or a message that cannot be converted
    // still gives usable text.
    const std::string number = "error " + std::to_string(code);
    return message.empty() ? number : message + " (" + number + ")";
}

std::string lastErrorText(const std::string& what) { return what + ": " + errorText(::GetLastError()); }

}  // namespace qv::platform
