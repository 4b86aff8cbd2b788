#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "features/account/saved_account.h"

namespace qv {

// The saved accounts, saved passwords and active sessions of one store, as
// JSON files directly in the application-support folder. Every instance of
// the program on the computer shares them: each update takes a lock file
// beside the data file for its read-modify-write (the lock of a process
// that died is taken over), and the new text replaces the old file
// atomically, so a reader or a killed writer never sees a half-written file.
//
// A file that cannot be decoded reads as empty: it is logged, renamed aside
// (kept for inspection) and replaced by an empty one.
//
// Passwords are kept in the platform's protected storage; the passwords
// file only still holds the Base64 entries of older versions, which are
// moved into protected storage when first read.
//
// Write failures throw std::runtime_error (platform::PlatformError for the
// protected storage).
class AccountFileStore {
public:
    enum class Kind {
        // The login page's list: an accounts file with anything but objects
        // in its array is unreadable as a whole.
        picker,
        // The account lifecycle's own record: other elements read as empty
        // accounts.
        lifecycle,
    };

    // directory: where the files live; empty: the application-support
    // folder of the platform, asked at every use.
    explicit AccountFileStore(Kind kind, QString directory = {});
    virtual ~AccountFileStore() = default;

    Kind kind() const { return kind_; }
    QString accountsPath() const;
    QString passwordsPath() const;
    QString sessionsPath() const;
    // "[SavedAccountsService]" or "[SavedAccountStore]".
    QString logTag() const;

    // Newest lastLoginAt first.
    QList<SavedAccount> loadAccounts();
    // Drops the entries of the same userId and puts the account first.
    void upsertAccount(const SavedAccount& account);
    void savePassword(const QString& userId, const QString& password);
    std::optional<QString> readPassword(const QString& userId);
    bool hasPassword(const QString& userId);
    void removePassword(const QString& userId);
    // The account and its password; the active session stays.
    void removeAccount(const QString& userId);

    QMap<QString, QString> readActiveSessions();
    void recordActiveSession(const QString& userId);
    void removeActiveSession(const QString& userId);

    // The accounts that no live instance holds, in their order; sessions of
    // ended processes (or unreadable ids) are removed first.
    QList<SavedAccount> listSelectableAccounts();
    bool isProcessRunning(qint64 pid);
    // Whether another running instance holds the account: by its user id,
    // or (userId empty) by the login name of a saved account, in any case.
    bool isHeldByAnotherInstance(const QString& userId, const QString& username = {});

    // The protected-storage entry of a userId's password.
    std::string passwordEntryName(const QString& userId) const;

private:
    QString directory() const;
    QString pathOf(const char* suffix) const;
    QString prefix() const;

    QList<SavedAccount> decodeAccounts(const QByteArray& text) const;
    QMap<QString, QString> decodeMap(const QByteArray& text) const;
    // The file's text, or nullopt (logged) when it cannot be read.
    std::optional<QByteArray> readText(const QString& path);
    void setAside(const QString& path, const QString& what, const QString& error);

    QList<SavedAccount> readAccountsFile(bool underLock);
    QMap<QString, QString> readMapFile(const QString& path, const QString& what, bool underLock);
    void writeJson(const QString& path, const QByteArray& json);

    Kind kind_;
    QString directory_;
    QString lastReadError_;
};

// The login page's store: "quorvane_*.json".
class SavedAccountsService : public AccountFileStore {
public:
    static SavedAccountsService& instance();
    explicit SavedAccountsService(QString directory = {}) : AccountFileStore(Kind::picker, std::move(directory)) {}
};

// The account lifecycle's store: "pendrak_*.json".
class SavedAccountStore : public AccountFileStore {
public:
    static SavedAccountStore& instance();
    explicit SavedAccountStore(QString directory = {}) : AccountFileStore(Kind::lifecycle, std::move(directory)) {}
};

}  // namespace qv
