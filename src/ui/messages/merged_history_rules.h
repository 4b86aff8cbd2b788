#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The merged chat history for its views: the bubble's title and summary
// lines, and the viewer's rows and media (see im/content/merged_history.h).
class MergedHistoryRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {title, summary, messages} of a record's content text.
    Q_INVOKABLE static QVariantMap read(const QString& content);
    // The record's messages alone, for its viewer.
    Q_INVOKABLE static QVariantList messages(const QString& content);
    Q_INVOKABLE static QVariantList rows(const QVariantList& entries);
    Q_INVOKABLE static QVariantList mediaItems(const QVariantList& entries);
};

}  // namespace qv::ui
