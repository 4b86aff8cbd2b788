#pragma once

#include <QString>
#include <optional>

namespace qv {

// The credentials of this instance's signed-in account (bearer token and
// user id) in the platform's protected storage, scoped to the instance like
// the preferences. Plain preference entries that an older store left are
// still read once, moved into protected storage and removed.
// Storage failures propagate as exceptions (platform::PlatformError).
class SecureStorage {
public:
    static constexpr const char* kTokenEntry = "pendrak_secure_token";
    static constexpr const char* kUserIdEntry = "pendrak_secure_userId";
    static constexpr const char* kLegacyToken = "quorvane_secure_token";
    static constexpr const char* kLegacyUserId = "quorvane_secure_userId";

    static SecureStorage& instance();

    void writeToken(const QString& token);
    std::optional<QString> readToken();
    void deleteToken();
    void writeUserId(const QString& userId);
    std::optional<QString> readUserId();
    void deleteUserId();
    // deleteToken, then deleteUserId.
    void clear();

    // A new process took this instance's slot: the credentials its previous
    // holder left behind are removed, so the process starts signed out.
    // Failures are printed, never thrown: start-up goes on.
    void forgetPreviousHolder();

    std::optional<QString> readEntry(const QString& name);
    void writeEntry(const QString& name, const QString& value);
    void deleteEntry(const QString& name);

private:
    std::string scopedName(const QString& name) const;
};

void saveToken(const QString& token);
std::optional<QString> loadToken();
void saveUserId(const QString& userId);
std::optional<QString> loadUserId();

// The token, also when only the legacy entry holds it (then moved to the
// current entry). Checks the SDK guard.
std::optional<QString> loadTokenWithLegacyMigration();

}  // namespace qv
