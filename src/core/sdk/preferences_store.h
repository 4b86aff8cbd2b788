#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

// A typed read of a key that holds a value of another type.
class PreferencesTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The preferences file is not valid JSON (or not a JSON object).
class PreferencesFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The scope was set after the store had been opened.
class PreferencesStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The one preferences store of the process: an in-memory copy of this
// instance's file, each key written with one type only. Sets change the
// copy at once and return when the file has been replaced. UI thread only.
class PreferencesBackend {
public:
    static PreferencesBackend& instance();

    PreferencesBackend() = default;
    PreferencesBackend(const PreferencesBackend&) = delete;
    PreferencesBackend& operator=(const PreferencesBackend&) = delete;

    // Sets the key prefix and the file; refused once the store is open.
    void setScope(const QString& prefix, const QString& file);
    bool hasScope() const { return !file_.isEmpty(); }
    QString filePath() const { return file_; }
    QString prefix() const { return prefix_; }

    // Loads the file (a missing file is an empty store). Throws
    // PreferencesFormatError for a file that is not a JSON object and
    // std::runtime_error when the file cannot be read.
    void open();
    bool isOpen() const { return open_; }

    std::optional<QString> getString(const QString& key);
    void setString(const QString& key, const QString& value);
    std::optional<QStringList> getStringList(const QString& key);
    void setStringList(const QString& key, const QStringList& value);
    std::optional<qint64> getInt(const QString& key);
    void setInt(const QString& key, qint64 value);
    std::optional<bool> getBool(const QString& key);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);
    // The keys of this instance, without the prefix.
    QSet<QString> getKeys();

    // Tests only: forgets the scope and the loaded values.
    void resetForTests();

private:
    void ensureOpen();
    QVariant lookup(const QString& key);
    void store(const QString& key, const QVariant& value);
    void save();

    QString prefix_;
    QString file_;
    bool open_ = false;
    QVariantMap values_;  // full keys, prefix included
};

// Where the warnings of a preferences recovery go (a damaged file set
// aside, a file that could not be moved).
class PreferencesRecoveryLog {
public:
    virtual ~PreferencesRecoveryLog() = default;
    virtual void warn(const QString& event, const QString& error, const QString& detail) = 0;
};

// The "[Prefs] event: error (detail)" line on the debug console only: loads
// that run without the start-up logger (tests, helper processes).
class ConsolePreferencesRecoveryLog final : public PreferencesRecoveryLog {
public:
    void warn(const QString& event, const QString& error, const QString& detail) override;
};

// The key-value preferences of this instance, as asynchronous operations.
// Records are interchangeable and hold no state: each goes to the backend.
class PreferencesStore {
public:
    static PreferencesStore create() { return PreferencesStore(); }

    QCoro::Task<std::optional<QString>> getString(QString key) const;
    QCoro::Task<void> setString(QString key, QString value) const;
    QCoro::Task<std::optional<QStringList>> getStringList(QString key) const;
    QCoro::Task<void> setStringList(QString key, QStringList value) const;
    QCoro::Task<std::optional<qint64>> getInt(QString key) const;
    QCoro::Task<void> setInt(QString key, qint64 value) const;
    QCoro::Task<std::optional<bool>> getBool(QString key) const;
    QCoro::Task<void> setBool(QString key, bool value) const;
    QCoro::Task<void> remove(QString key) const;
    QCoro::Task<QSet<QString>> getKeys() const;

    static PreferencesBackend& backend() { return PreferencesBackend::instance(); }

    // Takes this process's instance slot and scopes the store to it. Run by
    // the process entry before anything opens the store. Credentials a
    // previous holder of the slot left in protected storage are cleared:
    // a new process starts signed out.
    static void scopeToProcess();

    // Opens the store; a file that is not valid JSON is reported to log,
    // deleted and the store opened again (empty). A second failure
    // propagates.
    static void loadWithRecovery(PreferencesRecoveryLog& log);
    // The same, reporting on the debug console only.
    static void loadWithRecovery();

private:
    PreferencesStore() = default;
};

// Shorthands that build a record and call one slot.
QCoro::Task<std::optional<QString>> prefsGetString(QString key);
QCoro::Task<void> prefsSetString(QString key, QString value);
QCoro::Task<std::optional<QStringList>> prefsGetStringList(QString key);
QCoro::Task<void> prefsSetStringList(QString key, QStringList value);
QCoro::Task<std::optional<qint64>> prefsGetInt(QString key);
QCoro::Task<void> prefsSetInt(QString key, qint64 value);
QCoro::Task<std::optional<bool>> prefsGetBool(QString key);
QCoro::Task<void> prefsSetBool(QString key, bool value);
QCoro::Task<void> prefsRemove(QString key);

// Plain entries that an older store used for credentials; these check the
// SDK guard first.
std::optional<QString> readLegacyPreference(const QString& key);
void removeLegacyPreference(const QString& key);

}  // namespace qv
