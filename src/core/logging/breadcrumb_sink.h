#pragma once

#include "core/logging/breadcrumb.h"
#include "core/logging/log_record.h"

namespace qv {

// Turns WARN and ERROR records into breadcrumbs of the error-monitoring
// client; INFO and DEBUG records are not kept. The data is redacted like a
// file line, since breadcrumbs leave the device with a report.
class BreadcrumbSink final : public LogSink {
public:
    static constexpr auto kName = "breadcrumbs";

    // An empty target sends to the process-wide one (addBreadcrumb).
    explicit BreadcrumbSink(BreadcrumbTarget target = {}) : target_(std::move(target)) {}

    QString name() const override { return QString::fromLatin1(kName); }
    void write(const LogRecord& record) override;

    // The breadcrumb a record becomes, or nullopt for INFO and DEBUG.
    static std::optional<Breadcrumb> fromRecord(const LogRecord& record);

private:
    BreadcrumbTarget target_;
};

}  // namespace qv
