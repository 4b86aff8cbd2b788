/*
 * Turns a map of arbitrary byte strings into lines of text and back. Hex keeps spaces and line
 * breaks inside the data from being taken for the separators, so decoding can split on them
 * blindly.
 */
#include "platform/entry_lines.h"

#include <sstream>

namespace qv::platform {
namespace {

// The unsigned loop variable keeps bytes from 0x80 up from giving a negative index; byte 0x4A
// becomes "4a".
std::string toHex(const std::string& in) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(in.size() * 2);
    for (unsigned char c : in) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts both letter cases, and empty input as an empty string. After a false result out may hold
// a partial value.
bool fromHex(const std::string& in, std::string& out) {
    if (in.size() % 2 != 0) {
        return false;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    out.reserve(in.size() / 2);
    for (size_t i = 0; i < in.size(); i += 2) {
        const int hi = nibble(in[i]);
        const int lo = nibble(in[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += static_cast<char>((hi << 4) | lo);
    }
    return true;
}

}  // namespace

std::string encodeEntryLines(const std::map<std::string, std::string>& entries) {
    std::string out;
    for (const auto& [name, value] : entries) {
        out += toHex(name) + ' ' + toHex(value) + '\n';
    }
    return out;
}

std::map<std::string, std::string> decodeEntryLines(const std::string& text) {
    std::map<std::string, std::string> entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // An empty value still leaves its space, so "6b " decodes to name "k" with nothing.
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        std::string name;
        std::string value;
        if (fromHex(line.substr(0, space), name) && fromHex(line.substr(space + 1), value)) {
            // A repeated name keeps its last value.
            entries[name] = value;
        }
    }
    return entries;
}

}  // namespace qv::platform
