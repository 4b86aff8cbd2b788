#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>

namespace qv::ui {

// The screens of the home shell's tabs. The shell knows no feature: the
// composition root registers each feature's page here, and a tab without
// one shows its placeholder.
class HomeTabPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An empty URL for a tab without a registered page.
    Q_INVOKABLE static QUrl pageUrl(int tabIndex);
    static void registerPage(int tabIndex, const QUrl& url);
    static void clearForTests();
};

}  // namespace qv::ui
