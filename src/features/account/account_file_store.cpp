/*
 * Keeps saved accounts, active sessions and leftover Base64 passwords in JSON files that several
 * running instances share. An update takes the FileLock of its data file, reads and decodes the
 * text, changes the value in memory and lets writeJson swap in the result. loadAccounts and
 * readActiveSessions start without the lock and take it only when the content cannot be read or
 * decoded. The Kind given at construction selects the file prefix, the log tag and how strictly
 * the accounts array is read. Passwords go to the platform's protected store, and readPassword
 * moves an old file entry there when it meets one.
 */
#include "features/account/account_file_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTemporaryFile>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/base/set_aside.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace qv {
namespace {

// Holds an exclusive lock on the lock file beside one data file for one
// read-modify-write. The operating system releases it when the holder ends,
// however it ends, so a killed writer never keeps the others out; waiters
// are woken in turn, so a busy writer cannot starve another.
class FileLock {
public:
    // Blocks until the lock is free and throws when it cannot be had. It is not recursive: a
    // second FileLock for the same path in the same thread would wait for the first forever.
    explicit FileLock(const QString& dataPath) {
        // The lock sits on a file of its own because writeJson replaces the data file by rename: a
        // lock on the data file would stay with the replaced one, and the next writer would lock
        // the new file unhindered.
        const QString path = dataPath + QStringLiteral(".lock");
        QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef _WIN32
        handle_ = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED whole{};
        // One byte at offset 0 stands for the whole file; the destructor must name the same range
        // to release it.
        if (handle_ == INVALID_HANDLE_VALUE || !::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
            if (handle_ != INVALID_HANDLE_VALUE) {
                ::CloseHandle(handle_);
            }
            throw std::runtime_error("cannot lock " + path.toStdString());
        }
#else
        // O_CLOEXEC keeps the descriptor out of programs this process starts; a child that
        // inherited it could hold the lock beyond the parent's end.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + std::strerror(errno));
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int e = errno;
                ::close(fd_);
                throw std::runtime_error("cannot lock " + path.toStdString() + ": " + std::strerror(e));
            }
        }
#endif
    }
    // The lock file itself stays on disk: if it were deleted here, a waiter could gain the lock on
    // the deleted file while a newcomer locks a fresh one.
    ~FileLock() {
#ifdef _WIN32
        OVERLAPPED whole{};
        ::UnlockFileEx(handle_, 0, 1, 0, &whole);
        ::CloseHandle(handle_);
#else
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
#endif
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Bad bytes do not stop the decoder, which puts replacement characters in their place, so the
    // error has to be asked for after the text is made. Stateless makes a sequence cut off at the
    // end an error too.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QByteArray encodeMap(const QMap<QString, QString>& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

AccountFileStore::AccountFileStore(Kind kind, QString directory) : kind_(kind), directory_(std::move(directory)) {}

QString AccountFileStore::prefix() const {
    return kind_ == Kind::picker ? QStringLiteral("quorvane") : QStringLiteral("pendrak");
}

QString AccountFileStore::logTag() const {
    return kind_ == Kind::picker ? QStringLiteral("[SavedAccountsService]") : QStringLiteral("[SavedAccountStore]");
}

QString AccountFileStore::directory() const {
    if (!directory_.isEmpty()) {
        return directory_;
    }
    return QString::fromStdString(platform::Platform::instance().paths().supportDirectory());
}

QString AccountFileStore::pathOf(const char* suffix) const {
    return directory() + QLatin1Char('/') + prefix() + QLatin1String(suffix);
}

QString AccountFileStore::accountsPath() const { return pathOf("_saved_accounts.json"); }
QString AccountFileStore::passwordsPath() const { return pathOf("_saved_passwords.json"); }
QString AccountFileStore::sessionsPath() const { return pathOf("_active_sessions.json"); }

// The picker's entry for the id a/b is quorvane_saved_password.a%2Fb. Entries are found again only
// by this exact name.
std::string AccountFileStore::passwordEntryName(const QString& userId) const {
    // The id is outside data: encoded so that it cannot change the name's shape.
    return (prefix() + QStringLiteral("_saved_password.")).toStdString() +
           QUrl::toPercentEncoding(userId).toStdString();
}

// A missing file answers with empty bytes, which the callers take as no data; nullopt means a file
// that exists but cannot be opened, with the reason in lastReadError_.
std::optional<QByteArray> AccountFileStore::readText(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        lastReadError_ = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

void AccountFileStore::setAside(const QString& path, const QString& what, const QString& error) {
    consoleLog(logTag() + QStringLiteral(" 读取") + what + QStringLiteral("失败: ") + error);
    const QString aside = setFileAside(path);
    // When the rename fails, the damaged file is still at its path; returning here keeps it from
    // being overwritten by the empty text below.
    if (aside.isEmpty()) {
        ImLogger::instance().warn(QStringLiteral("ACCOUNT"), QStringLiteral("corrupt file not set aside"),
                                  {{QStringLiteral("path"), path}});
        return;
    }
    ImLogger::instance().warn(
        QStringLiteral("ACCOUNT"), QStringLiteral("corrupt file set aside"),
        {{QStringLiteral("path"), path}, {QStringLiteral("aside"), aside}, {QStringLiteral("error"), error}});
    try {
        writeJson(path, path == accountsPath() ? QByteArrayLiteral("[]") : QByteArrayLiteral("{}"));
    } catch (const std::exception& e) {
        consoleLog(logTag() + QStringLiteral(" 重建文件失败: ") + QString::fromUtf8(e.what()));
    }
}

QList<SavedAccount> AccountFileStore::decodeAccounts(const QByteArray& text) const {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw std::runtime_error("invalid JSON: " + parseError.errorString().toStdString());
    }
    if (!doc.isArray()) {
        throw std::runtime_error("the top level is not an array");
    }
    QList<SavedAccount> accounts;
    for (const QJsonValue element : doc.array()) {
        if (element.isObject()) {
            accounts.append(SavedAccount::fromJson(element.toObject()));
        } else if (kind_ == Kind::picker) {
            // One stray element rejects the whole list for the picker: an object followed by the
            // number 5 throws. The lifecycle's store reads the same text as two accounts, the
            // second with only lastLoginAt filled in.
            throw std::runtime_error("an element of the array is not an object");
        } else {
            SavedAccount empty;
            empty.lastLoginAt = savedAccountEpoch();
            accounts.append(empty);
        }
    }
    return accounts;
}

QMap<QString, QString> AccountFileStore::decodeMap(const QByteArray& text) const {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw std::runtime_error("invalid JSON: " + parseError.errorString().toStdString());
    }
    if (!doc.isObject()) {
        throw std::runtime_error("the top level is not an object");
    }
    QMap<QString, QString> map;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(it.key(), toStringOrEmpty(it.value().toVariant()));
    }
    return map;
}

// Reads in up to two passes. The first, without the lock, returns good content at once; if it
// fails, the method takes the lock and calls itself with underLock true, and only that pass may
// set the file aside. Callers that already hold the lock must pass true, or a damaged file would
// make them wait on their own lock.
QList<SavedAccount> AccountFileStore::readAccountsFile(bool underLock) {
    const QString path = accountsPath();
    const QString what = QStringLiteral("已保存账号");
    const std::optional<QByteArray> text = readText(path);
    if (text && text->trimmed().isEmpty()) {
        return {};
    }
    try {
        if (!text) {
            throw std::runtime_error("unreadable: " + lastReadError_.toStdString());
        }
        return decodeAccounts(*text);
    } catch (const std::exception& e) {
        if (underLock) {
            setAside(path, what, QString::fromUtf8(e.what()));
            return {};
        }
    }
    // Decided again under the lock: another instance may have replaced it.
    FileLock lock(path);
    return readAccountsFile(true);
}

// Follows the same two passes as readAccountsFile, with the same meaning of underLock; what only
// names the file in the log.
QMap<QString, QString> AccountFileStore::readMapFile(const QString& path, const QString& what, bool underLock) {
    const std::optional<QByteArray> text = readText(path);
    if (text && text->trimmed().isEmpty()) {
        return {};
    }
    try {
        if (!text) {
            throw std::runtime_error("unreadable: " + lastReadError_.toStdString());
        }
        return decodeMap(*text);
    } catch (const std::exception& e) {
        if (underLock) {
            setAside(path, what, QString::fromUtf8(e.what()));
            return {};
        }
    }
    FileLock lock(path);
    return readMapFile(path, what, true);
}

void AccountFileStore::writeJson(const QString& path, const QByteArray& json) {
    // The new text goes to a file of its own that then replaces the old one
    // in one rename: a reader, or a writer killed half-way, never sees a
    // partial file. No sync to disk: a power cut may lose the latest update
    // (the next login writes it again), and every update stays fast.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The temporary file lies beside its target so that the rename stays within one file system;
    // across two, a rename fails.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(true);
    // A short write counts as a failure, and flush hands the buffered bytes to the system before
    // the old file is replaced.
    if (!file.open() || file.write(json) != json.size() || !file.flush()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    if (error) {
        throw std::runtime_error("cannot replace " + path.toStdString() + ": " + error.message());
    }
    // The throws above let the destructor delete the temporary file; after the rename that name is
    // gone and there is nothing to remove.
    file.setAutoRemove(false);
}

QList<SavedAccount> AccountFileStore::loadAccounts() {
    QList<SavedAccount> accounts;
    try {
        accounts = readAccountsFile(false);
    } catch (const std::exception& e) {
        consoleLog(logTag() + QStringLiteral(" 读取已保存账号失败: ") + QString::fromUtf8(e.what()));
        return {};
    }
    // The stable sort keeps the file's order for equal times, and upsertAccount writes the newest
    // entry first: A and then B saved with the same time are listed as B, A.
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const SavedAccount& a, const SavedAccount& b) { return a.lastLoginAt > b.lastLoginAt; });
    return accounts;
}

void AccountFileStore::upsertAccount(const SavedAccount& account) {
    const QString path = accountsPath();
    FileLock lock(path);
    QList<SavedAccount> accounts = readAccountsFile(true);
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const SavedAccount& a, const SavedAccount& b) { return a.lastLoginAt > b.lastLoginAt; });
    // With B(200) and A(100) in the file, saving A at 300 writes A(300), B(200). Duplicates of the
    // same userId vanish as well.
    QJsonArray array;
    array.append(account.toJson());
    for (const SavedAccount& other : accounts) {
        if (other.userId != account.userId) {
            array.append(other.toJson());
        }
    }
    writeJson(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void AccountFileStore::savePassword(const QString& userId, const QString& password) {
    // The protected store is written before the file entry is removed, so a write that throws
    // leaves the old entry in place.
    platform::Platform::instance().protectedStore().write(passwordEntryName(userId), password.toStdString());
    const QString path = passwordsPath();
    FileLock lock(path);
    QMap<QString, QString> map = readMapFile(path, QStringLiteral("密码文件"), true);
    if (map.remove(userId) > 0) {
        writeJson(path, encodeMap(map));
    }
}

std::optional<QString> AccountFileStore::readPassword(const QString& userId) {
    auto& store = platform::Platform::instance().protectedStore();
    try {
        if (const auto protectedValue = store.read(passwordEntryName(userId))) {
            return QString::fromStdString(*protectedValue);
        }
        const QString path = passwordsPath();
        FileLock lock(path);
        QMap<QString, QString> map = readMapFile(path, QStringLiteral("密码文件"), true);
        const auto it = map.constFind(userId);
        if (it == map.cend()) {
            return std::nullopt;
        }
        // Decoding stops at the first character that is not Base64; the lenient default would skip
        // it and yield a different password. YWJj decodes to abc.
        const auto bytes =
            QByteArray::fromBase64Encoding(it.value().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The Latin-1 and UTF-8 bytes are equal only for plain ASCII text, so the comparison
        // refuses an entry with any other character.
        if (!bytes || it.value().toLatin1() != it.value().toUtf8()) {
            throw std::runtime_error("the saved password is not Base64");
        }
        std::optional<QString> password = decodeUtf8Strict(*bytes);
        if (!password) {
            throw std::runtime_error("the saved password is not UTF-8");
        }
        // Stored before removed: a process that ends between the two steps leaves both copies, and
        // the next call returns the protected one.
        store.write(passwordEntryName(userId), password->toStdString());
        map.remove(userId);
        writeJson(path, encodeMap(map));
        return password;
    } catch (const std::exception& e) {
        consoleLog(logTag() + QStringLiteral(" 读取密码失败: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// A file entry counts even if readPassword could not decode it. This may take the passwords lock
// itself, so a caller must not hold that lock.
bool AccountFileStore::hasPassword(const QString& userId) {
    if (platform::Platform::instance().protectedStore().read(passwordEntryName(userId))) {
        return true;
    }
    return readMapFile(passwordsPath(), QStringLiteral("密码文件"), false).contains(userId);
}

void AccountFileStore::removePassword(const QString& userId) {
    // Both places are cleared even when one of them fails.
    std::exception_ptr failure;
    try {
        platform::Platform::instance().protectedStore().remove(passwordEntryName(userId));
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const QString path = passwordsPath();
        FileLock lock(path);
        QMap<QString, QString> map = readMapFile(path, QStringLiteral("密码文件"), true);
        if (map.remove(userId) > 0) {
            writeJson(path, encodeMap(map));
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void AccountFileStore::removeAccount(const QString& userId) {
    {
        // This block ends the accounts lock before the passwords lock is taken, so the two are not
        // held together and cannot deadlock against another instance.
        const QString path = accountsPath();
        FileLock lock(path);
        QJsonArray array;
        for (const SavedAccount& account : readAccountsFile(true)) {
            if (account.userId != userId) {
                array.append(account.toJson());
            }
        }
        writeJson(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    if (hasPassword(userId)) {
        removePassword(userId);
    }
}

// The map goes from userId to the process id as text. A failed read answers with an empty map,
// which makes no account look busy.
QMap<QString, QString> AccountFileStore::readActiveSessions() {
    try {
        return readMapFile(sessionsPath(), QStringLiteral("活跃会话"), false);
    } catch (const std::exception& e) {
        consoleLog(logTag() + QStringLiteral(" 读取活跃会话失败: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

void AccountFileStore::recordActiveSession(const QString& userId) {
    const QString path = sessionsPath();
    FileLock lock(path);
    QMap<QString, QString> map = readMapFile(path, QStringLiteral("活跃会话"), true);
    map.insert(userId, QString::number(platform::Platform::instance().processes().currentPid()));
    writeJson(path, encodeMap(map));
}

void AccountFileStore::removeActiveSession(const QString& userId) {
    const QString path = sessionsPath();
    FileLock lock(path);
    QMap<QString, QString> map = readMapFile(path, QStringLiteral("活跃会话"), true);
    map.remove(userId);
    writeJson(path, encodeMap(map));
}

bool AccountFileStore::isProcessRunning(qint64 pid) {
    try {
        return platform::Platform::instance().processes().isRunning(pid);
    } catch (const std::exception&) {
        // A process that cannot be queried counts as ended, which lets listSelectableAccounts drop
        // its record instead of blocking the account.
        return false;
    }
}

QList<SavedAccount> AccountFileStore::listSelectableAccounts() {
    const QList<SavedAccount> accounts = loadAccounts();
    if (accounts.isEmpty()) {
        return {};
    }
    try {
        const QString path = sessionsPath();
        FileLock lock(path);
        QMap<QString, QString> map = readMapFile(path, QStringLiteral("活跃会话"), true);
        bool pruned = false;
        for (auto it = map.begin(); it != map.end();) {
            bool ok = false;
            // The text 4312 gives process 4312; abc or an empty text leaves ok false, and the
            // record is removed without a process query.
            const qint64 pid = it.value().trimmed().toLongLong(&ok);
            if (!ok || !isProcessRunning(pid)) {
                it = map.erase(it);
                pruned = true;
            } else {
                ++it;
            }
        }
        if (pruned) {
            writeJson(path, encodeMap(map));
        }
    } catch (const std::exception& e) {
        consoleLog(logTag() + QStringLiteral(" 清理活跃会话失败: ") + QString::fromUtf8(e.what()));
    }
    // Read afresh once the lock above has gone out of scope, because this read may need the same
    // lock for a damaged file.
    const QMap<QString, QString> busy = readActiveSessions();
    QList<SavedAccount> selectable;
    for (const SavedAccount& account : accounts) {
        if (!busy.contains(account.userId)) {
            selectable.append(account);
        }
    }
    return selectable;
}

bool AccountFileStore::isHeldByAnotherInstance(const QString& userId, const QString& username) {
    QStringList ids;
    if (!userId.isEmpty()) ids.append(userId);
    if (!username.trimmed().isEmpty()) {
        for (const SavedAccount& account : loadAccounts()) {
            if (account.username.compare(username.trimmed(), Qt::CaseInsensitive) == 0) ids.append(account.userId);
        }
    }
    if (ids.isEmpty()) return false;
    const QMap<QString, QString> sessions = readActiveSessions();
    qint64 self = 0;
    try {
        self = platform::Platform::instance().processes().currentPid();
    } catch (const std::exception&) {
    }
    for (const QString& id : ids) {
        const auto it = sessions.constFind(id);
        if (it == sessions.cend()) continue;
        bool ok = false;
        const qint64 pid = it.value().trimmed().toLongLong(&ok);
        // With u1 recorded as 4312, this answers false when 4312 is this process or has ended, and
        // true when it is another one still running.
        if (ok && pid != self && isProcessRunning(pid)) return true;
    }
    return false;
}

SavedAccountsService& SavedAccountsService::instance() {
    static SavedAccountsService service;
    return service;
}

SavedAccountStore& SavedAccountStore::instance() {
    static SavedAccountStore store;
    return store;
}

}  // namespace qv
