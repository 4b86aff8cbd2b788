#pragma once

#include <map>
#include <string>

namespace qv::platform {

// The text format of the file-backed secret stores: one line per entry,
// "hex(name) hex(value)". Any byte may occur in a name or a value.
std::string encodeEntryLines(const std::map<std::string, std::string>& entries);
// Lines that do not parse are skipped, so a damaged line costs one entry.
std::map<std::string, std::string> decodeEntryLines(const std::string& text);

}  // namespace qv::platform
