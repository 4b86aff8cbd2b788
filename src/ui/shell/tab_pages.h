#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The pages that feature modules register for the home tabs; a tab
// without one shows its placeholder. Set before the home shell loads.
class TabPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static void setPageUrl(int tab, const QUrl& url);
    Q_INVOKABLE static QUrl pageUrl(int tab);
};

}  // namespace qv::ui
