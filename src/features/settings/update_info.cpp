/*
 * Asks the server whether a newer client exists and turns its loosely typed answer into an
 * UpdateInfo. checkForUpdate() sends the request and hands the body to fromJson(), which picks the
 * fields through the read helpers; these fall back to a default, to absent or to an empty list
 * instead of failing. toMap() gives the dialog a reduced view, in which the link has passed
 * updateLink() and with it isOpenableUpdateLink(). forced() builds the same struct without a
 * request, so both ways end in the same kind of map.
 */
#include "features/settings/update_info.h"

#include <QRegularExpression>
#include <cmath>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/html_text.h"
#include "platform/platform.h"

namespace qv::settings {
namespace {

// Only exact map and hash types count; a list, text or null gives an empty map, which fromJson()
// reads as no fields.
QVariantMap asMap(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
        return map;
    }
    return {};
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// Any non-zero number is true. A text such as " TRUE " is trimmed and lowered to match; "yes",
// null or a map gives the fallback.
bool readBool(const QVariant& v, bool fallback) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (isNumber(v)) return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        if (t == u"true" || t == u"1") return true;
        if (t == u"false" || t == u"0") return false;
    }
    return fallback;
}

QString textForm(const QVariant& v) {
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole double is written as an integer, 100000000.0 as "100000000", where toString()
        // can use the exponent form. Below 1e15 a double holds whole numbers exactly and the cast
        // cannot overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    }
    return v.toString();
}

std::optional<QString> readText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    const QString t = textForm(v).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A fraction is cut toward zero, 12.9 to 12; a text has to be a whole integer within range, so "
// 42 " is read and "4.2" is absent.
std::optional<qint64> readInt(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return std::nullopt;
    if (isNumber(v)) {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<qint64>(qint64(d)) : std::nullopt;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

QStringList readVersions(const QVariant& v) {
    QVariantList items;
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
        items = v.toList();
    } else if (v.typeId() == QMetaType::QString) {
        // Spaces do not separate: "1.0, 1.1;;1.2" gives three versions, the empty piece being
        // dropped below, while "1.0 1.1" stays one.
        static const QRegularExpression separators(QStringLiteral("[\\n,;，；]"));
        for (const QString& part : v.toString().split(separators)) items << part;
    }
    QStringList versions;
    for (const QVariant& item : items) {
        const QString t = item.isNull() ? QString() : textForm(item).trimmed();
        if (!t.isEmpty()) versions << t;
    }
    return versions;
}

}  // namespace

UpdateInfo UpdateInfo::fromJson(const QVariant& body) {
    QVariantMap source = asMap(body);
    const QVariantMap data = asMap(source.value(QStringLiteral("data")));
    if (!data.isEmpty()) source = data;
    auto at = [&](const char* key) { return source.value(QLatin1String(key)); };
    UpdateInfo info;
    info.hasUpdate = readBool(at("hasUpdate"), false);
    info.forceUpdate = readBool(at("forceUpdate"), false);
    // Unlike the two flags above, a missing value means true.
    info.inAppUpdate = readBool(at("inAppUpdate"), true);
    info.latestVersion = readText(at("latestVersion"));
    info.buildNumber = readInt(at("buildNumber"));
    info.downloadUrl = readText(at("downloadUrl"));
    info.updateUrl = readText(at("updateUrl"));
    if (!info.updateUrl) info.updateUrl = info.downloadUrl;
    info.releaseNotes = readText(at("releaseNotes"));
    info.currentVersion = readText(at("currentVersion"));
    info.platform = readText(at("platform"));
    info.minVersion = readText(at("minVersion"));
    info.lessThanVersion = readText(at("lessThanVersion"));
    info.matchReason = readText(at("matchReason"));
    info.specificVersions = readVersions(at("specificVersions"));
    return info;
}

UpdateInfo UpdateInfo::forced(bool forceUpdate, bool inAppUpdate, const QString& releaseNotes, const QString& url) {
    UpdateInfo info;
    info.hasUpdate = true;
    info.forceUpdate = forceUpdate;
    info.inAppUpdate = inAppUpdate;
    info.releaseNotes = releaseNotes;
    info.downloadUrl = url;
    info.updateUrl = url;
    return info;
}

QVariantMap UpdateInfo::toMap() const {
    QVariantMap map{{QStringLiteral("hasUpdate"), hasUpdate},
                    {QStringLiteral("forceUpdate"), forceUpdate},
                    {QStringLiteral("inAppUpdate"), inAppUpdate}};
    if (latestVersion) map.insert(QStringLiteral("latestVersion"), *latestVersion);
    if (buildNumber) map.insert(QStringLiteral("buildNumber"), *buildNumber);
    // The server's notes are shown in a dialog that scrolls; beyond this
    // they are not read, only laid out.
    constexpr qsizetype kShownNotesLimit = 2000;
    // Notes of exactly 2000 UTF-16 units pass unchanged; from 2001 on they are shortened and end
    // in an ellipsis.
    if (releaseNotes) {
        map.insert(QStringLiteral("releaseNotes"),
                   releaseNotes->size() > kShownNotesLimit
                       ? leftWhole(*releaseNotes, kShownNotesLimit) + QStringLiteral("…")
                       : *releaseNotes);
    }
    // A link that cannot be opened leaves the key out, so the dialog gets none at all.
    if (const auto link = updateLink()) map.insert(QStringLiteral("updateUrl"), *link);
    return map;
}

bool isOpenableUpdateLink(const QString& url) {
    // Strict parsing turns down malformed text instead of repairing it; the host test turns down
    // an https text that names no server.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

std::optional<QString> UpdateInfo::updateLink() const {
    // The trim matters for forced(), which stores its url as given; fromJson() has trimmed
    // already. downloadUrl is tried only when updateUrl is blank, not when the https test turns
    // updateUrl down.
    QString link = updateUrl.value_or(QString()).trimmed();
    if (link.isEmpty()) link = downloadUrl.value_or(QString()).trimmed();
    if (link.isEmpty() || !isOpenableUpdateLink(link)) return std::nullopt;
    return link;
}

// Version "1.4.0" with build "52" gives "1.4.0+52"; without version data the text is empty.
QString currentVersionText() {
    const auto v = platform::Platform::instance().executable().version();
    if (!v) return QString();
    return QString::fromStdString(v->version) + QLatin1Char('+') + QString::fromStdString(v->build);
}

QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(ApiClient* api) {
    // The try covers the await too, so a failure thrown by the request ends as an absent result
    // and not as an exception for the caller.
    try {
        ChatSdk::instance();
        ApiClient& client = api ? *api : ApiClient::instance();
        const QVariantMap query{{QStringLiteral("platform"), QStringLiteral("windows")},
                                {QStringLiteral("version"), currentVersionText()}};
        auto request = client.httpClient().get(QStringLiteral("/api/open/version/check"), query);
        const HttpOutcome outcome = co_await std::move(request);
        if (!outcome.ok()) {
            debugConsolePrint(QStringLiteral("[Update] check failed: ") + outcome.error().message);
            co_return std::nullopt;
        }
        const HttpResponse& response = outcome.response();
        if (response.status != 200 || !response.data.isValid() || response.data.isNull()) co_return std::nullopt;
        co_return UpdateInfo::fromJson(response.data);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Update] check failed: ") + describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

}  // namespace qv::settings
