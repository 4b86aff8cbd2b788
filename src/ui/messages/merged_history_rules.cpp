/*
 * Passes merged chat records from the content reader to QML, as a map or as plain lists.
 */
#include "ui/messages/merged_history_rules.h"

#include "im/content/merged_history.h"

namespace qv::ui {

QVariantMap MergedHistoryRules::read(const QString& content) {
    const MergedRecord record = readMergedRecord(content);
    return {{QStringLiteral("title"), record.title},
            {QStringLiteral("summary"), record.summary},
            {QStringLiteral("messages"), record.messages}};
}

// Parses the text anew on each call, as read does; rows and mediaItems take the entries already
// parsed.
QVariantList MergedHistoryRules::messages(const QString& content) { return readMergedRecord(content).messages; }

QVariantList MergedHistoryRules::rows(const QVariantList& entries) { return chatRecordRows(entries); }

QVariantList MergedHistoryRules::mediaItems(const QVariantList& entries) { return chatRecordMediaItems(entries); }

}  // namespace qv::ui
