#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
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
// has attached it to the loggers.
class BreadcrumbTarget {
public:
    virtual ~BreadcrumbTarget() = default;
    virtual void add(const Breadcrumb& breadcrumb) = 0;
};

// Keeps no breadcrumbs: the loggers until the process entry attaches the
// error-monitoring client, and loggers made without one (tests, tools).
class NoBreadcrumbTarget final : public BreadcrumbTarget {
public:
    void add(const Breadcrumb&) override {}
};

}  // namespace qv
