#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The six reasons of a report; the label itself is sent as the category.
QStringList reportReasons();

struct ReportResult {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> code;
    std::optional<int> statusCode;

    // success only for an exactly true "success"; statusCode only when it
    // is an integer.
    static ReportResult fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
};

// POST "/api/report"; never throws.
class ReportApi {
public:
    static ReportApi create(ApiClient* api = nullptr);
    QCoro::Task<ReportResult> submitReport(QString category, QString description, QString targetId,
                                           QString targetType) const;

private:
    explicit ReportApi(ApiClient* api) : api_(api) {}
    ApiClient* api_;
};

}  // namespace qv
