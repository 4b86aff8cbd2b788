/*
 * Keeps typed key-value preferences in memory and mirrors them to one JSON file. The backend loads
 * the file on first use, or through an explicit open, and reads are answered from the map; each
 * set rewrites the whole file through a temporary one. The scope, a key prefix and a file path,
 * has to be fixed before the store opens. The asynchronous store and the free shorthands hold no
 * values and pass each call to the single backend. Start-up recovery moves a malformed file out of
 * the way and opens again with an empty store.
 */
#include "core/sdk/preferences_store.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "core/base/debug_console.h"
#include "core/base/disk_room.h"
#include "core/base/set_aside.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/secure_storage.h"

namespace qv {
namespace {

const char* typeName(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::QString:
            return "String";
        case QMetaType::LongLong:
            return "int";
        case QMetaType::Bool:
            return "bool";
        case QMetaType::QStringList:
            return "List<String>";
        case QMetaType::Double:
            return "double";
        default:
            return "unknown";
    }
}

// Does not return, so the getters can read the value right after their type check.
[[noreturn]] void typeError(const QString& key, const QVariant& v, const char* wanted) {
    throw PreferencesTypeError(QStringLiteral("preference \"%1\" holds a %2, not a %3")
                                   .arg(key, QLatin1String(typeName(v)), QLatin1String(wanted))
                                   .toStdString());
}

// JSON value as stored: texts, integers, booleans and lists of texts keep
// their type; anything else is kept as it came so that no value is lost.
QVariant fromJson(const QJsonValue& v) {
    // An array becomes a text list only if each item is a text. One other item, as in ["a", 1],
    // keeps the whole array as a generic list, which getStringList then refuses with a type error.
    // An empty array counts as an empty text list.
    if (v.isArray()) {
        QStringList list;
        for (const QJsonValue item : v.toArray()) {
            if (!item.isString()) {
                return v.toVariant();
            }
            list.append(item.toString());
        }
        return list;
    }
    if (v.isDouble()) {
        const QVariant n = v.toVariant();
        // Integers are brought to one type, qint64, because getInt accepts LongLong alone; a
        // number with a fraction stays a double.
        if (n.typeId() == QMetaType::LongLong || n.typeId() == QMetaType::Int) {
            return QVariant::fromValue<qint64>(n.toLongLong());
        }
        return n;
    }
    return v.toVariant();
}

}  // namespace

// ---- PreferencesBackend

PreferencesBackend& PreferencesBackend::instance() {
    static PreferencesBackend backend;
    return backend;
}

void PreferencesBackend::setScope(const QString& prefix, const QString& file) {
    // Once loaded, values_ belongs to the old file and prefix. Switching then would make the next
    // save write those values into the new file.
    if (open_) {
        throw PreferencesStateError("the preferences scope must be set before the store is opened");
    }
    prefix_ = prefix;
    file_ = file;
}

void PreferencesBackend::open() {
    if (!hasScope()) {
        // A process that skipped the entry (a tool, a test) still gets a
        // slot of its own rather than another instance's values.
        InstanceScope& scope = InstanceScope::instance();
        scope.acquire();
        setScope(scope.keyPrefix(), scope.preferencesFile());
    }
    QFile file(file_);
    // Nothing is created here; the file first appears with the first successful save.
    if (!file.exists()) {
        values_.clear();
        open_ = true;
        return;
    }
    // A plain runtime_error, not a format error: loadWithRecovery lets it through, so a file that
    // merely cannot be read is not set aside.
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("cannot read preferences: " + file.errorString()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw PreferencesFormatError(
            ("invalid preferences file: " + error.errorString() + " at offset " + QString::number(error.offset))
                .toStdString());
    }
    if (!doc.isObject()) {
        throw PreferencesFormatError("invalid preferences file: not a JSON object");
    }
    // The values are collected in a local map and taken over at the end. A throw above leaves
    // values_ and open_ as they were, which lets loadWithRecovery call open() again.
    QVariantMap values;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        values.insert(it.key(), fromJson(it.value()));
    }
    values_ = std::move(values);
    open_ = true;
}

void PreferencesBackend::ensureOpen() {
    if (!open_) {
        open();
    }
}

QVariant PreferencesBackend::lookup(const QString& key) {
    ensureOpen();
    // A missing key gives an invalid QVariant, which the getters turn into nullopt.
    return values_.value(prefix_ + key);
}

void PreferencesBackend::store(const QString& key, const QVariant& value) {
    ensureOpen();
    // The map changes before the file does. If save() throws, the new value is still what this
    // process reads, and a later successful save writes it out.
    values_.insert(prefix_ + key, value);
    save();
}

void PreferencesBackend::save() {
    QJsonObject object;
    // Writes the full map, keys with a foreign prefix included, so entries loaded from the file
    // but not belonging to this scope survive each save.
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Unbuffered, so that a full disk fails the write itself: a failure
    // met only while the buffer is flushed at the commit went unseen, and
    // the empty new file replaced the old one, every choice with it.
    QSaveFile file(file_);
    // Throws on both paths, so the code after a call to it runs only when the step before
    // succeeded. The error text is taken first, before the folder is examined.
    const auto fail = [this, &file] {
        const std::string text = ("cannot write preferences: " + file.errorString()).toStdString();
        // The value stays in memory for this process either way; a full
        // disk is told as such, so that the user frees space.
        if (folderHasNoRoom(QFileInfo(file_).absolutePath())) {
            throw DiskFullError(text);
        }
        throw std::runtime_error(text);
    };
    // A short write counts as a failure as well; otherwise a truncated file could be committed
    // over the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()) {
        fail();  // not committed: the new file goes with the object, the old one stays
    }
    // The old file is replaced only at this point.
    if (!file.commit()) {
        fail();
    }
}

std::optional<QString> PreferencesBackend::getString(const QString& key) {
    const QVariant v = lookup(key);
    if (!v.isValid()) return std::nullopt;
    // Types are not converted: a key stored as a number throws here and is not turned into a text.
    // The other getters are equally strict.
    if (v.typeId() != QMetaType::QString) typeError(key, v, "String");
    return v.toString();
}

void PreferencesBackend::setString(const QString& key, const QString& value) {
    // A null text is stored as an empty one, so the key reads back as a text and not as absent.
    store(key, value.isNull() ? QStringLiteral("") : value);
}

std::optional<QStringList> PreferencesBackend::getStringList(const QString& key) {
    const QVariant v = lookup(key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() != QMetaType::QStringList) typeError(key, v, "List<String>");
    return QStringList(v.toStringList());
}

void PreferencesBackend::setStringList(const QString& key, const QStringList& value) { store(key, value); }

std::optional<qint64> PreferencesBackend::getInt(const QString& key) {
    const QVariant v = lookup(key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() != QMetaType::LongLong) typeError(key, v, "int");
    return v.toLongLong();
}

// qint64 is held as LongLong, the type getInt checks for, so a value reads back both before and
// after a reload.
void PreferencesBackend::setInt(const QString& key, qint64 value) { store(key, QVariant::fromValue(value)); }

std::optional<bool> PreferencesBackend::getBool(const QString& key) {
    const QVariant v = lookup(key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() != QMetaType::Bool) typeError(key, v, "bool");
    return v.toBool();
}

void PreferencesBackend::setBool(const QString& key, bool value) { store(key, value); }

void PreferencesBackend::remove(const QString& key) {
    ensureOpen();
    // The file is rewritten only if the key existed; removing an unknown key costs no disk access
    // once the store is open.
    if (values_.remove(prefix_ + key) > 0) {
        save();
    }
}

QSet<QString> PreferencesBackend::getKeys() {
    ensureOpen();
    QSet<QString> keys;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        // With the prefix "a.", the stored key "a.theme" is returned as "theme", and "b.theme" is
        // skipped.
        if (it.key().startsWith(prefix_)) {
            keys.insert(it.key().mid(prefix_.size()));
        }
    }
    return keys;
}

void PreferencesBackend::resetForTests() {
    // The file on disk is left alone. With file_ empty hasScope() is false, so the next open()
    // asks InstanceScope for a slot unless a scope is set first.
    prefix_.clear();
    file_.clear();
    open_ = false;
    values_.clear();
}

// ---- PreferencesStore

QCoro::Task<std::optional<QString>> PreferencesStore::getString(QString key) const {
    // These coroutines contain no co_await, so the backend work, disk write included, runs on the
    // calling thread. An exception from the backend is kept in the task and surfaces where the
    // task is awaited.
    co_return backend().getString(key);
}
QCoro::Task<void> PreferencesStore::setString(QString key, QString value) const {
    backend().setString(key, value);
    // Makes the function a coroutine; without a co_return it would be an ordinary function that
    // returns no task.
    co_return;
}
QCoro::Task<std::optional<QStringList>> PreferencesStore::getStringList(QString key) const {
    co_return backend().getStringList(key);
}
QCoro::Task<void> PreferencesStore::setStringList(QString key, QStringList value) const {
    backend().setStringList(key, value);
    co_return;
}
QCoro::Task<std::optional<qint64>> PreferencesStore::getInt(QString key) const { co_return backend().getInt(key); }
QCoro::Task<void> PreferencesStore::setInt(QString key, qint64 value) const {
    backend().setInt(key, value);
    co_return;
}
QCoro::Task<std::optional<bool>> PreferencesStore::getBool(QString key) const { co_return backend().getBool(key); }
QCoro::Task<void> PreferencesStore::setBool(QString key, bool value) const {
    backend().setBool(key, value);
    co_return;
}
QCoro::Task<void> PreferencesStore::remove(QString key) const {
    backend().remove(key);
    co_return;
}
QCoro::Task<QSet<QString>> PreferencesStore::getKeys() const { co_return backend().getKeys(); }

void PreferencesStore::scopeToProcess() {
    InstanceScope& scope = InstanceScope::instance();
    // The slot has to be taken before its prefix and file are read. If the store is already open,
    // setScope throws and the credentials are not cleared.
    scope.acquire();
    backend().setScope(scope.keyPrefix(), scope.preferencesFile());
    SecureStorage::instance().forgetPreviousHolder();
}

void ConsolePreferencesRecoveryLog::warn(const QString& event, const QString& error, const QString& detail) {
    QString line = QStringLiteral("[Prefs] ") + event + QStringLiteral(": ") + error;
    if (!detail.isEmpty()) {
        line += QStringLiteral(" (") + detail + QStringLiteral(")");
    }
    debugConsolePrint(line);
}

void PreferencesStore::loadWithRecovery() {
    ConsolePreferencesRecoveryLog console;
    loadWithRecovery(console);
}

void PreferencesStore::loadWithRecovery(PreferencesRecoveryLog& log) {
    PreferencesBackend& b = backend();
    try {
        b.open();
        // Only a format error leads to the recovery below; other exceptions from open() go to the
        // caller.
        return;
    } catch (const PreferencesFormatError& e) {
        log.warn(QStringLiteral("shared_prefs.corrupted"), QString::fromUtf8(e.what()),
                 QStringLiteral("attempting file reset"));
    }
    // Set aside, not deleted: the values of the slot are lost to this
    // process either way, but the file stays for a person to look at.
    QFile file(b.filePath());
    if (file.exists()) {
        QString error;
        // An empty result means that the move failed, with the reason in error.
        if (setFileAside(b.filePath(), &error).isEmpty()) {
            log.warn(QStringLiteral("shared_prefs.file_delete_failed"), error, QString());
            // A file that cannot be renamed must still not keep the store
            // from opening: it goes, as the last resort.
            file.remove();
        }
    }
    // With the file gone this takes the missing-file path and gives an empty store. If the file
    // could not be removed either, the format error is thrown again, this time to the caller.
    b.open();
}

// ---- shorthands

QCoro::Task<std::optional<QString>> prefsGetString(QString key) { return PreferencesStore::create().getString(key); }
QCoro::Task<void> prefsSetString(QString key, QString value) {
    return PreferencesStore::create().setString(key, value);
}
QCoro::Task<std::optional<QStringList>> prefsGetStringList(QString key) {
    return PreferencesStore::create().getStringList(key);
}
QCoro::Task<void> prefsSetStringList(QString key, QStringList value) {
    return PreferencesStore::create().setStringList(key, value);
}
QCoro::Task<std::optional<qint64>> prefsGetInt(QString key) { return PreferencesStore::create().getInt(key); }
QCoro::Task<void> prefsSetInt(QString key, qint64 value) { return PreferencesStore::create().setInt(key, value); }
QCoro::Task<std::optional<bool>> prefsGetBool(QString key) { return PreferencesStore::create().getBool(key); }
QCoro::Task<void> prefsSetBool(QString key, bool value) { return PreferencesStore::create().setBool(key, value); }
QCoro::Task<void> prefsRemove(QString key) { return PreferencesStore::create().remove(key); }

std::optional<QString> readLegacyPreference(const QString& key) {
    // The result is not used. The call stands first so that an exception from it ends the read
    // before the store is touched.
    ChatSdk::instance();
    return PreferencesBackend::instance().getString(key);
}

void removeLegacyPreference(const QString& key) {
    ChatSdk::instance();
    // The key gets the current scope's prefix like any other, so only this instance's entry is
    // removed.
    PreferencesBackend::instance().remove(key);
}

}  // namespace qv
