#pragma once

// Small readers and writers of maps that the list controller's files share.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <optional>

#include "core/sdk/payload_readers.h"
#include "im/conversations/conversation.h"

namespace qv::chat_list {

inline QString compactJson(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

inline QString listJson(const QVariantList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

inline QString trimmedText(const QVariant& v) { return toStringOrEmpty(v).trimmed(); }

inline QString friendName(const QVariantMap& f) {
    if (f.contains(QStringLiteral("displayName"))) {
        return toStringOrEmpty(f.value(QStringLiteral("displayName")));
    }
    return toStringOrEmpty(f.value(QStringLiteral("username")));
}

// The friend row whose conversation is conversationId, if any.
inline std::optional<QVariantMap> friendOfConversation(const QVariantList& friends, const QString& conversationId) {
    for (const QVariant& v : friends) {
        const QVariantMap f = v.toMap();
        if (toStringOrEmpty(f.value(QStringLiteral("conversationId"))) == conversationId) return f;
    }
    return std::nullopt;
}

inline bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
inline bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

inline QString describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace qv::chat_list
