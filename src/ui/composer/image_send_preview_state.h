#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The look at several picked pictures before they are sent: a pager over
// them, each picture editable, then all sent or none. The page keeps its
// own copy of the paths and replaces an edited picture by the editor's
// copy; finished carries the paths in their order, or nothing after back.
// Paging is locked while the picture in view is zoomed beyond 1.05 or two
// pointers are down, so that panning and pinching never turn the page.
class ImageSendPreviewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList picturePaths READ picturePaths WRITE setPicturePaths NOTIFY changed)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString sendText READ sendText NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled NOTIFY changed)
    Q_PROPERTY(int pointerCount READ pointerCount NOTIFY changed)

public:
    static constexpr double kZoomedScale = 1.05;

    using QObject::QObject;

    QStringList picturePaths() const { return paths_; }
    // The paths the page opened with; later sets are ignored.
    void setPicturePaths(const QStringList& paths);
    int pageIndex() const { return pageIndex_; }
    QString title() const;
    QString sendText() const;
    bool zoomed() const { return zoomed_; }
    int pointerCount() const { return pointerCount_; }
    bool swipeEnabled() const { return !zoomed_ && pointerCount_ < 2; }

    // The current page's zoom, at each update and at the end of a gesture.
    Q_INVOKABLE void updateZoomed(double scale);
    Q_INVOKABLE void pointerDown();
    Q_INVOKABLE void pointerUp();
    // A page came into view (swipe or thumbnail): it is shown unzoomed
    // (resetTransformation first).
    Q_INVOKABLE void onPageChanged(int index);
    // The path to edit (the current page's), remembered for the answer.
    Q_INVOKABLE QString beginEdit();
    // The editor's answer: a non-empty path replaces the edited picture.
    Q_INVOKABLE void editFinished(const QString& path);
    Q_INVOKABLE void send();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    void resetTransformation();
    // paths: empty after back.
    void finished(const QStringList& paths);

private:
    QStringList paths_;
    int pageIndex_ = 0;
    int editing_ = -1;
    bool zoomed_ = false;
    int pointerCount_ = 0;
    bool done_ = false;
};

}  // namespace qv::ui
