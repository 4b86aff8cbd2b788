#pragma once

#include <map>
#include <string>

#include "platform/protected_store.h"

namespace qv::platform {

// Secrets in a file that only the owner may read (mode 0600), for machines
// where no keyring service runs. Every change re-reads the file under an
// exclusive lock and replaces it atomically, so instances side by side never
// lose each other's entries.
class FileProtectedStore final : public ProtectedStore {
public:
    explicit FileProtectedStore(std::string path);

    std::optional<std::string> read(const std::string& name) override;
    void write(const std::string& name, const std::string& value) override;
    void remove(const std::string& name) override;
    std::string backend() const override { return "file"; }

    const std::string& path() const { return path_; }

    // The file format: one "hex(name) hex(value)" line per entry.
    static std::string encode(const std::map<std::string, std::string>& entries);
    // Lines that do not parse are skipped, so a damaged line costs one entry.
    static std::map<std::string, std::string> decode(const std::string& text);

private:
    class Lock;
    std::map<std::string, std::string> load();
    void save(const std::map<std::string, std::string>& entries);

    std::string path_;
};

}  // namespace qv::platform
