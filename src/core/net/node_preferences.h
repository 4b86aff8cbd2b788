#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::node_prefs {

inline const QString cdnConfigJson = QStringLiteral("cdn_config_json");
inline const QString lastSuccessUrl = QStringLiteral("cdn_config_last_success_url");
inline const QString previousSuccessUrl = QStringLiteral("cdn_config_previous_success_url");
inline const QString ossUrl = QStringLiteral("cdn_config_oss_url");
inline const QString ossFailbackUrl = QStringLiteral("cdn_config_oss_failback_url");
inline const QString fallbackBaseUrl = QStringLiteral("cdn_fallback_base_url");
inline const QString stagingOverrideNodeId = QStringLiteral("log_staging_override_node_id");

// A stored text; a value of another type counts as absent (another build
// may have written it), so it never stops node selection.
QCoro::Task<std::optional<QString>> readText(QString key);

}  // namespace qv::node_prefs
