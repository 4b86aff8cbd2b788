#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The page a web link opens: it hands the link to the system browser once,
// and closes itself when its first frame is on screen, unless the user
// closed it before.
class ExternalLinkPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool openedExternally READ openedExternally NOTIFY openedExternallyChanged)
    Q_PROPERTY(bool awaitingFirstFrame READ awaitingFirstFrame NOTIFY awaitingFirstFrameChanged)

public:
    using QObject::QObject;

    QString url() const { return url_; }
    void setUrl(const QString& url);
    bool openedExternally() const { return openedExternally_; }
    bool awaitingFirstFrame() const { return openedExternally_ && !frameSeen_ && shown_; }

    // The page's start-up: the browser gets the link (once per page).
    Q_INVOKABLE void start();
    // The end of the page's first frame: true once, when the page should
    // now close itself.
    Q_INVOKABLE bool firstFrameEnded();
    // The page went away (the user's back button, or its destruction).
    Q_INVOKABLE void pageClosed();

Q_SIGNALS:
    void urlChanged();
    void openedExternallyChanged();
    void awaitingFirstFrameChanged();

private:
    QString url_;
    bool openedExternally_ = false;
    bool frameSeen_ = false;
    bool shown_ = true;
};

}  // namespace qv::ui
