#include "core/logging/breadcrumb_sink.h"

#include "core/logging/log_redactor.h"

namespace qv {

std::optional<Breadcrumb> BreadcrumbSink::fromRecord(const LogRecord& record) {
    if (record.level == u"INFO" || record.level == u"DEBUG") {
        return std::nullopt;
    }
    Breadcrumb crumb;
    crumb.message = record.event;
    crumb.category = record.category;
    if (record.fields) {
        crumb.data = LogRedactor::redactMap(*record.fields);
    }
    crumb.level = record.level == u"ERROR" ? Breadcrumb::Level::error : Breadcrumb::Level::warning;
    crumb.timestamp = record.time.toUTC();
    return crumb;
}

void BreadcrumbSink::write(const LogRecord& record) {
    try {
        const auto crumb = fromRecord(record);
        if (!crumb) {
            return;
        }
        target_->add(*crumb);
    } catch (...) {
        // A breadcrumb is best effort; the record still reaches the other sinks.
    }
}

}  // namespace qv
