#pragma once

#include <map>
#include <string>

#include "platform/protected_store.h"

namespace qv::platform {

// Secrets in a file, each value protected with DPAPI for the current user
// and bound to its entry name (a value moved to another name does not
// decrypt). Every change re-reads the file under an exclusive lock on a
// companion file and replaces it atomically, so instances side by side never
// lose each other's entries; reads take the lock shared, so that no reader
// holds the file open while a writer replaces it.
class DpapiProtectedStore final : public ProtectedStore {
public:
    explicit DpapiProtectedStore(std::string path);

    // Throws PlatformError also when the stored value no longer decrypts
    // (altered bytes, another user's or another machine's data); writing the
    // name again replaces it.
    std::optional<std::string> read(const std::string& name) override;
    void write(const std::string& name, const std::string& value) override;
    void remove(const std::string& name) override;
    std::string backend() const override { return "dpapi"; }

    const std::string& path() const { return path_; }

private:
    class Lock;
    // Entry names to their protected bytes.
    std::map<std::string, std::string> load();
    void save(const std::map<std::string, std::string>& entries);

    std::string path_;
};

}  // namespace qv::platform
