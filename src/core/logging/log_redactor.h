#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv {

// Removes personal data from the fields of a record before the record leaves
// memory (the daily files, breadcrumbs, start-up lines). A key rule decides
// first (phone, e-mail, token, device id, IP, coordinates, place, avatar,
// message content, passwords and other secrets); other texts are scanned for
// phone numbers, e-mail addresses, bearer tokens, the values that identify
// this machine (its device ids, masked like other identifiers) and the
// user's home folder (written "~"). Never throws: an entry it cannot handle
// becomes "<redact_failed>". Lengths count UTF-16 units.
class LogRedactor {
public:
    static QVariantMap redactMap(const QVariantMap& fields);
    static QVariant redactValue(const QString& key, const QVariant& value);
    // The replacement of the first key rule whose set holds the normalised
    // key, or nullopt when no rule applies.
    static std::optional<QVariant> redactByKey(const QString& normalizedKey, const QVariant& value);
    static QString redactString(const QString& text);
    // A free-text console line: the key rules applied to every "key": value
    // and key=value pair written into it (a logged request body, a query
    // string), then redactString. Never throws.
    static QString redactConsoleLine(const QString& text);

    // A value that identifies this machine or its user (a device id): from
    // now on every redacted text shows it masked (maskIdentifier). Values of
    // up to 8 characters are ignored, as maskIdentifier keeps them.
    static void addIdentifyingValue(const QString& value);
    // The home folder whose paths are written "~"; the user's own unless
    // set (tests). A root folder is never replaced.
    static void setHomeFolder(const QString& path);
    // Only the machine's identifying values, the device-identity console
    // lines and the home folder, for texts that are not log lines (the
    // device description and state snapshot of a pulled archive).
    static QString maskIdentifyingValues(const QString& text);
    static void resetIdentifyingValuesForTests();

    // "_" and "-" removed, lower case: user_email, User-Email -> useremail.
    static QString normalizeKey(const QString& key);
    static QString maskToken(const QString& s);
    static QString maskEmail(const QString& s);
    static QString maskIp(const QString& s);
    static QString maskAvatarUrl(const QString& s);
    // The first 8 hex digits of the SHA-256 of the UTF-8 bytes.
    static QString sha8(const QString& s);
};

}  // namespace qv
