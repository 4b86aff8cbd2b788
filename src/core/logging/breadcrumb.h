#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv {

// One entry of the error-monitoring client's breadcrumb trail.
struct Breadcrumb {
    enum class Level { warning, error, info };

    QString message;
    QString category;
    std::optional<QVariantMap> data;
    Level level = Level::warning;
    QDateTime timestamp;  // UTC
};

// Where breadcrumbs go: the error-monitoring client once the process entry
// has wired it; until then (and in processes without it) nowhere.
using BreadcrumbTarget = std::function<void(const Breadcrumb&)>;
void setBreadcrumbTarget(BreadcrumbTarget target);
void addBreadcrumb(const Breadcrumb& breadcrumb);

}  // namespace qv
