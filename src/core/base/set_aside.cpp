#include "core/base/set_aside.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace qv {

QString setAsideName(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = path + QStringLiteral(".corrupt-") + stamp;
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside); ++n) {
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    return aside;
}

QString setFileAside(const QString& path, QString* error) { return setFilesAside(path, {}, error); }

QString setFilesAside(const QString& first, const QStringList& suffixes, QString* error) {
    QString aside = setAsideName(first);
    QFile file(first);
    if (!file.rename(aside)) {
        if (error) *error = file.errorString();
        return {};
    }
    for (const QString& suffix : suffixes) {
        QFile companion(first + suffix);
        if (companion.exists() && !companion.rename(aside + suffix)) {
            // The main file is already aside; a companion left behind would
            // be taken for the new file's own, so it goes aside under its
            // own stamp at least.
            const QString fallback = setAsideName(first + suffix);
            if (!companion.rename(fallback) && error) {
                *error = companion.errorString();
            }
        }
    }
    return aside;
}

}  // namespace qv
