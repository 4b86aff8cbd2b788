#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

namespace qv::ui {

// Pages one feature opens from another's screen (the group info page from
// a group chat, say), by name: the composition root registers each page's
// file, and a screen offers the way in only when one is registered.
class FeaturePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An empty URL for a name nothing registered.
    Q_INVOKABLE static QUrl pageUrl(const QString& name);
    // Whether a page is registered under the name: a plain answer for the
    // bindings that show a way in, which would otherwise call a method on
    // the url's value in the script engine.
    Q_INVOKABLE static bool hasPage(const QString& name);
    static void registerPage(const QString& name, const QUrl& url);
    static void clearForTests();
};

}  // namespace qv::ui
