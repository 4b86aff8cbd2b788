#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {
class ApiClient;
}

namespace qv::settings {

// The version check's answer, read leniently: booleans from numbers and
// "true"/"1"/"false"/"0" texts, texts trimmed (empty is absent), the build
// number from a number or a text. The fields come from "data" when that is
// a non-empty map, else from the body itself.
struct UpdateInfo {
    bool hasUpdate = false;
    bool forceUpdate = false;
    bool inAppUpdate = true;
    std::optional<QString> latestVersion;
    std::optional<qint64> buildNumber;
    std::optional<QString> downloadUrl;
    std::optional<QString> updateUrl;  // downloadUrl when the reply has none
    std::optional<QString> releaseNotes;
    std::optional<QString> currentVersion;
    std::optional<QString> platform;
    std::optional<QString> minVersion;
    std::optional<QString> lessThanVersion;
    std::optional<QString> matchReason;
    QStringList specificVersions;

    static UpdateInfo fromJson(const QVariant& body);
    // A forced update announced by the server (login answer, forced logout).
    static UpdateInfo forced(bool forceUpdate, bool inAppUpdate, const QString& releaseNotes, const QString& url);

    // The dialog's view of it (keys as the fields; absent ones left out).
    QVariantMap toMap() const;
    // The link "立即更新" opens: updateUrl, else downloadUrl, trimmed; only
    // an https address counts (a link from outside opens nothing else).
    std::optional<QString> updateLink() const;
};

// Whether a link from outside may be opened in the browser: https only.
bool isOpenableUpdateLink(const QString& url);

// GET "/api/open/version/check" (platform "windows", version "V+B"); absent
// for any failure, a status other than 200 or a null body.
QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(ApiClient* api = nullptr);
// The version text the check sends: the version, "+", the build number.
QString currentVersionText();

}  // namespace qv::settings
