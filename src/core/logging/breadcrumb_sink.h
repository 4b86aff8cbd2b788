#pragma once

#include <memory>

#include "core/logging/breadcrumb.h"
#include "core/logging/log_record.h"

namespace qv {

// Turns WARN and ERROR records into breadcrumbs of the error-monitoring
// client; INFO and DEBUG records are not kept. The data is redacted like a
// file line, since breadcrumbs leave the device with a report.
class BreadcrumbSink final : public LogSink {
public:
    static constexpr auto kName = "breadcrumbs";

    explicit BreadcrumbSink(std::shared_ptr<BreadcrumbTarget> target) : target_(std::move(target)) {}

    // Sends the later breadcrumbs to target (the process entry's, once).
    void attach(std::shared_ptr<BreadcrumbTarget> target) { target_ = std::move(target); }

    QString name() const override { return QString::fromLatin1(kName); }
    void write(const LogRecord& record) override;

    // The breadcrumb a record becomes, or nullopt for INFO and DEBUG.
    static std::optional<Breadcrumb> fromRecord(const LogRecord& record);

private:
    std::shared_ptr<BreadcrumbTarget> target_;
};

}  // namespace qv
