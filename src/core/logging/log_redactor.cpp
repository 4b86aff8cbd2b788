/*
 * Masks personal data in the fields of log records and in free text. A field's value meets the key
 * rules first; a text that no rule covers is scanned with patterns, then for registered device ids
 * and the home folder. A console line has no fields, so the pairs found in its text are put
 * through the same key rules before that scan. The ids and the home folder are shared by all
 * threads behind one mutex, while the rule table and the patterns are built once and then just
 * read. An id is masked wherever it appears only in texts handled after its registration.
 */
#include "core/logging/log_redactor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/processed_request_store.h"

namespace qv {
namespace {

// How a value is masked. redactByKey has one case for each entry and no default, so a new entry
// needs its case there: without one the loop would pass on to the next set and find no
// replacement.
enum class KeyRule { phone, email, token, secret, ip, coordinate, place, avatar, content };

// The keys must be written as normalizeKey leaves them, in lower case without "_" or "-":
// "access_token" in a set would never match.
struct RuleSet {
    KeyRule rule;
    QSet<QString> keys;
};

// No key stands in two sets, so the order of the sets does not affect the result. A key added to a
// second set would follow the earlier one.
const std::vector<RuleSet>& keyRules() {
    // Never destroyed: stores and sockets still log while the process's
    // other statics are torn down at exit.
    static const auto* rules = new std::vector<RuleSet>{
        {KeyRule::phone, {"phone", "mobile", "mobileno", "phonenumber"}},
        {KeyRule::email, {"email", "mail", "useremail"}},
        {KeyRule::token, {"token", "accesstoken", "refreshtoken", "apikey", "authorization", "auth"}},
        {KeyRule::token, {"deviceid", "idfa", "idfv", "androidid", "pushtoken", "apnstoken", "fcmtoken", "voiptoken"}},
        // Secrets are never kept in any part: not even the ends of a password
        // or of key material may reach a file or a report.
        {KeyRule::secret,
         {"password", "passwd", "pwd", "oldpassword", "newpassword", "confirmpassword", "paypassword",
          "paymentpassword", "secret", "clientsecret", "accesskeysecret", "privatekey", "mediakey", "keyb64",
          // A real-time room's credential: with both, anyone could enter the
          // room as that user.
          "usersig", "sdkappid", "privatemapkey"}},
        {KeyRule::ip, {"ip", "clientip", "remoteaddr"}},
        {KeyRule::coordinate, {"lat", "latitude", "lng", "lon", "longitude"}},
        {KeyRule::place, {"address", "location", "geo"}},
        {KeyRule::avatar, {"avatar", "avatarurl"}},
        {KeyRule::content, {"content", "messagecontent", "msgcontent"}},
    };
    return *rules;
}

// Debug-console lines can be redacted on any thread (the start-up file
// mirrors them), so the registered values are read under a lock.
struct IdentifyingValues {
    std::mutex mutex;
    // Trimmed, free of duplicates and sorted longest first by addIdentifyingValue; the replacement
    // loop relies on that order.
    QStringList values;
    std::optional<QString> home;  // unset: the user's own, read on first use
};

IdentifyingValues& identifying() {
    static IdentifyingValues* values = new IdentifyingValues();  // lives for the process
    return *values;
}

// Replaces each occurrence of a home folder that is the whole path or is
// followed by a separator: "/home/al" must not turn "/home/alice" into "~ice".
QString replaceHomeFolder(const QString& text, const QString& home) {
    // An empty home would match at every position without moving "from" forward, and the loop
    // below would never end.
    if (home.isEmpty() || !text.contains(home)) {
        return text;
    }
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(home, from);
        if (at < 0) {
            break;
        }
        const qsizetype end = at + home.size();
        // A letter, digit, ".", "_" or "-" before the match means that it is the tail of a longer
        // path: with the home "/home/al", the text "/mnt/home/al" stays as it is. A null QChar
        // stands for the start of the text, and below for its end.
        const QChar before = at > 0 ? text.at(at - 1) : QChar();
        const bool start =
            before.isNull() || !(before.isLetterOrNumber() || before == u'.' || before == u'_' || before == u'-');
        const QChar next = end < text.size() ? text.at(end) : QChar();
        const bool boundary = next.isNull() || next == u'/' || next == u'\\' || next.isSpace() || next == u'"' ||
                              next == u'\'' || next == u':' || next == u',' || next == u')' || next == u']';
        out += QStringView(text).mid(from, at - from);
        // A match that fails either test is copied unchanged, and the search goes on behind it.
        out += start && boundary ? QStringLiteral("~") : home;
        from = end;
    }
    out += QStringView(text).mid(from);
    return out;
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // 17 significant digits are enough to tell any two doubles apart, so different numbers do
        // not share one text.
        return QString::number(v.toDouble(), 'g', 17);
    }
    return v.toString();
}

QVariant roundCoordinate(const QVariant& value) {
    double number = 0;
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
        type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        number = value.toDouble();
    } else {
        bool ok = false;
        number = textOf(value).trimmed().toDouble(&ok);
        if (!ok) {
            return value;
        }
    }
    if (!std::isfinite(number)) {
        return value;
    }
    // Rounds by way of text: 31.2304 is printed as "31.2" and read back. The result is a number
    // even when the coordinate came in as text.
    return QString::number(number, 'f', 1).toDouble();
}

// Turns a hash into a map, so that redactMap has one container type to handle. Callers test isMap
// first: a plain text would come out as an empty map.
QVariantMap toTextKeyedMap(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) {
        return value.toMap();
    }
    QVariantMap out;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash; }

bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

// Items of a list have no key of their own, so a text item follows the key of the list:
// "13800001234" under "phone" becomes "138****1234". A map item is judged by its own keys instead.
QVariant redactElement(const QString& normalizedKey, const QVariant& element) {
    if (isMap(element)) {
        return LogRedactor::redactMap(toTextKeyedMap(element));
    }
    if (!isText(element)) {
        return element;
    }
    if (auto byKey = LogRedactor::redactByKey(normalizedKey, element)) {
        return *byKey;
    }
    return LogRedactor::redactString(element.toString());
}

}  // namespace

QString LogRedactor::normalizeKey(const QString& key) {
    QString k = key;
    k.remove(QLatin1Char('_'));
    k.remove(QLatin1Char('-'));
    return k.toLower();
}

QVariantMap LogRedactor::redactMap(const QVariantMap& fields) {
    QVariantMap result;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Caught entry by entry, so a value that fails costs only itself, and its place is taken
        // by a marker and not by the raw value.
        try {
            result.insert(it.key(), redactValue(it.key(), it.value()));
        } catch (...) {
            result.insert(it.key(), QStringLiteral("<redact_failed>"));
        }
    }
    return result;
}

// Containers are opened before the key rules are asked, because redactByKey reads its value as
// text and a map has none to give. A map {"lat": 31.2304} under "location" therefore becomes
// {"lat": 31.2} and is not hashed as a place.
QVariant LogRedactor::redactValue(const QString& key, const QVariant& value) {
    if (isNullValue(value)) {
        return value;
    }
    const QString k = normalizeKey(key);
    if (isMap(value)) {
        return redactMap(toTextKeyedMap(value));
    }
    if (isList(value)) {
        // A QStringList comes back as a QVariantList too, since a masked item need not be text:
        // "31.2304" under "lat" becomes the number 31.2.
        QVariantList out;
        const QVariantList items = value.toList();
        out.reserve(items.size());
        for (const QVariant& item : items) {
            out.append(redactElement(k, item));
        }
        return out;
    }
    if (auto byKey = redactByKey(k, value)) {
        return *byKey;
    }
    if (isText(value)) {
        return redactString(value.toString());
    }
    return value;
}

// The key must already be normalised; "User-Email" as written matches no set. For redactValue a
// returned value is final, while nullopt sends a text on to redactString.
std::optional<QVariant> LogRedactor::redactByKey(const QString& normalizedKey, const QVariant& value) {
    for (const RuleSet& set : keyRules()) {
        if (!set.keys.contains(normalizedKey)) {
            continue;
        }
        const QString s = textOf(value);
        switch (set.rule) {
            case KeyRule::phone:
                // The shorter the number, the less of it is shown. Below 7 characters nothing is
                // kept; 7 to 10 keep the first and the last four ("5550123" gives "5****0123");
                // from 11 on the first three stay ("13800001234" gives "138****1234").
                if (s.size() < 7) {
                    return QStringLiteral("****");
                }
                return (s.size() < 11 ? s.left(1) : s.left(3)) + QStringLiteral("****") + s.right(4);
            case KeyRule::email:
                return maskEmail(s);
            case KeyRule::token:
                return maskToken(s);
            case KeyRule::secret:
                return QStringLiteral("****");
            case KeyRule::ip:
                return maskIp(s);
            case KeyRule::coordinate:
                return roundCoordinate(value);
            case KeyRule::place:
                // Equal texts give equal hashes, so records about the same place can still be
                // matched without the place being written.
                return QStringLiteral("sha8=") + sha8(s);
            case KeyRule::avatar:
                return maskAvatarUrl(s);
            case KeyRule::content:
                return QStringLiteral("len=") + QString::number(s.size()) + QStringLiteral(" hash=") + sha8(s);
        }
    }
    return std::nullopt;
}

QString LogRedactor::maskToken(const QString& s) {
    // With up to 8 characters the two ends of four would show the whole token. Nine is the first
    // length that hides something: "abcd12345" gives "abcd****2345". The stars are four at any
    // length, so they do not tell how long the token was.
    if (s.size() <= 8) {
        return QStringLiteral("****");
    }
    return s.left(4) + QStringLiteral("****") + s.right(4);
}

QString LogRedactor::maskEmail(const QString& s) {
    const qsizetype at = s.indexOf(QLatin1Char('@'));
    // Covers both a missing "@" (-1) and a leading one (0), where there is no first letter to
    // keep.
    if (at <= 0) {
        return QStringLiteral("***");
    }
    const QString local = s.left(at);
    const QString domain = s.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return local.left(1) + QStringLiteral("***@***");
    }
    return local.left(1) + QStringLiteral("***@") + domain.left(1) + QStringLiteral("***") + domain.mid(dot);
}

QString LogRedactor::maskIp(const QString& s) {
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        return parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[2] + QStringLiteral(".*");
    }
    if (!s.contains(QLatin1Char(':'))) {
        return s;
    }
    // Keeps the first three groups of an IPv6 address: "2001:db8:1:2::7" gives "2001:db8:1:****".
    return s.split(QLatin1Char(':')).mid(0, 3).join(QLatin1Char(':')) + QStringLiteral(":****");
}

QString LogRedactor::maskAvatarUrl(const QString& s) {
    const QUrl url(s, QUrl::StrictMode);
    // Without a host, as in a relative path, there is nothing to show, and the whole text is
    // hashed.
    if (!url.isValid() || url.host().isEmpty()) {
        return QStringLiteral("sha8=") + sha8(s);
    }
    // User info, port, query and fragment are left out. The hash covers the path alone, so a
    // picture keeps its hash when only the query of its URL changes.
    return url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral("/sha8=") +
           sha8(url.path(QUrl::FullyEncoded));
}

QString LogRedactor::sha8(const QString& s) {
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

void LogRedactor::addIdentifyingValue(const QString& value) {
    const QString v = value.trimmed();
    if (v.size() <= 8) {
        return;
    }
    IdentifyingValues& ids = identifying();
    const std::lock_guard lock(ids.mutex);
    if (!ids.values.contains(v)) {
        ids.values.append(v);
        // Longer first: an id that contains another is masked as a whole.
        std::sort(ids.values.begin(), ids.values.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
    }
}

// An empty path counts as set: the user's own folder is then not looked up, and no folder is
// replaced.
void LogRedactor::setHomeFolder(const QString& path) {
    IdentifyingValues& ids = identifying();
    const std::lock_guard lock(ids.mutex);
    ids.home = path;
}

void LogRedactor::resetIdentifyingValuesForTests() {
    IdentifyingValues& ids = identifying();
    const std::lock_guard lock(ids.mutex);
    ids.values.clear();
    ids.home.reset();
}

QString LogRedactor::maskIdentifyingValues(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // The device-identity code prints each id once as it resolves it,
    // before anyone can register it here. The patterns here live for the
    // process, like the buffers the lines go to: destructors that run at
    // exit still log, after function statics made later are gone.
    static const QRegularExpression& deviceIdLine = *new QRegularExpression(
        QStringLiteral(R"((\[DeviceId(?:entity)?\] (?:loaded from file|resolved and saved to file|resolved): )(\S+))"));
    // The shared values are copied under the lock and used after it is released, so the searches
    // below do not hold up other threads.
    QStringList values;
    QString home;
    {
        IdentifyingValues& ids = identifying();
        const std::lock_guard lock(ids.mutex);
        values = ids.values;
        if (!ids.home) {
            ids.home = QDir::homePath();
        }
        home = *ids.home;
    }
    QString out = text;
    if (out.contains(QStringLiteral("[DeviceId"))) {
        QString masked;
        qsizetype last = 0;
        // The matches refer to positions in "out", so the new text is built apart in "masked" and
        // "out" is replaced after the loop. "last" marks the end of what has been copied; it stays
        // 0 only when nothing matched, as a match is never empty.
        auto it = deviceIdLine.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            masked += QStringView(out).mid(last, m.capturedStart() - last);
            masked += m.captured(1) + maskIdentifier(m.captured(2));
            last = m.capturedEnd();
        }
        if (last > 0) {
            masked += QStringView(out).mid(last);
            out = masked;
        }
    }
    for (const QString& value : values) {
        out.replace(value, maskIdentifier(value));
    }
    // A trailing separator would become part of the match, and the boundary test would then look
    // at the character behind it. Stopping at one character leaves "/" for the root test below.
    while (home.size() > 1 && (home.endsWith(u'/') || home.endsWith(u'\\'))) {
        home.chop(1);
    }
    // "/" or a drive root would turn every path into "~".
    if (home.size() > 1 && !(home.size() <= 3 && home.at(1) == u':')) {
        out = replaceHomeFolder(out, home);
        // On Windows a path can appear in both spellings, "C:/Users/al" and "C:\Users\al", so each
        // is searched for.
        const QString native = QDir::toNativeSeparators(home);
        if (native != home) {
            out = replaceHomeFolder(out, native);
        }
    }
    return out;
}

QString LogRedactor::redactString(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // Matches runs of exactly 11 digits: the tests on both sides keep it out of longer numbers,
    // such as a 13-digit time in milliseconds.
    static const QRegularExpression& phone =
        *new QRegularExpression(QStringLiteral(R"((?<![\d])(\d{3})\d{4}(\d{4})(?![\d]))"));
    static const QRegularExpression& email = *new QRegularExpression(
        QStringLiteral(R"(([A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*@([A-Za-z0-9])[A-Za-z0-9.-]*(\.[A-Za-z]{2,}))"));
    // Asks for at least 12 characters, so an ordinary short word after "bearer" is left alone and
    // maskToken always has something to hide.
    static const QRegularExpression& bearer = *new QRegularExpression(
        QStringLiteral(R"((Bearer\s+)([A-Za-z0-9\-_\.]{12,}))"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    try {
        out.replace(phone, QStringLiteral("\\1****\\2"));
        out.replace(email, QStringLiteral("\\1***@\\2***\\3"));
        QString masked;
        qsizetype last = 0;
        auto it = bearer.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            masked += QStringView(out).mid(last, m.capturedStart() - last);
            masked += m.captured(1) + maskToken(m.captured(2));
            last = m.capturedEnd();
        }
        if (last > 0) {
            masked += QStringView(out).mid(last);
            out = masked;
        }
        out = maskIdentifyingValues(out);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LogRedactor] redactString failed: ") +
                          describeException(std::current_exception()));
    }
    return out;
}

namespace {

// Replaces the value of each match whose key a key rule covers; group 1 is
// the key, group 2 the value, quoted or bare.
QString redactConsolePairs(const QString& text, const QRegularExpression& pattern) {
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString raw = m.captured(2);
        const bool quoted = raw.size() >= 2 && raw.startsWith(QLatin1Char('"'));
        const QString value = quoted ? raw.mid(1, raw.size() - 2) : raw;
        const auto byKey = LogRedactor::redactByKey(LogRedactor::normalizeKey(m.captured(1)), value);
        if (!byKey) {
            // "last" is not moved, so a pair without a rule is copied along with the next slice of
            // text.
            continue;
        }
        const QString masked = textOf(*byKey);
        out += QStringView(text).mid(last, m.capturedStart(2) - last);
        // The quotes are put back around the mask, as group 2 includes them.
        out += quoted ? QLatin1Char('"') + masked + QLatin1Char('"') : masked;
        last = m.capturedEnd(2);
    }
    // A value ends behind its key, so 0 can only mean that nothing was replaced.
    if (last == 0) {
        return text;
    }
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace

QString LogRedactor::redactConsoleLine(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // A JSON member ("token": "abc", "lat": 31.2) and a key=value pair
    // (token=abc in a query, password="x" in a message).
    static const QRegularExpression& jsonPair = *new QRegularExpression(
        QStringLiteral(R"re("([A-Za-z_][A-Za-z0-9_\-]*)"\s*:\s*("(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?))re"));
    // A bare value ends at a space, "|", ",", "&", ";" or a quote: "a=1&token=abcd12345&b=2" gives
    // "a=1&token=abcd****2345&b=2". The test before the key stops a match from starting in the
    // middle of a longer name.
    static const QRegularExpression& plainPair = *new QRegularExpression(
        QStringLiteral(R"re((?<![A-Za-z0-9_\-])([A-Za-z_][A-Za-z0-9_\-]*)=("(?:[^"\\]|\\.)*"|[^\s|,&;"]+))re"));
    QString out = text;
    try {
        out = redactConsolePairs(out, jsonPair);
        out = redactConsolePairs(out, plainPair);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LogRedactor] redactConsoleLine failed: ") +
                          describeException(std::current_exception()));
        // The whole line is given up, because a line with only some of its pairs replaced could
        // still show a value.
        return QStringLiteral("<redact_failed>");
    }
    // Text outside the pairs, and values whose key has no rule, are scanned here.
    return redactString(out);
}

}  // namespace qv
