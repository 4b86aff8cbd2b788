#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>

namespace qv::ui {

// The page stack of the wide layout's detail pane; the last page is the one
// shown. A page is whatever the pane's view can show (a QML component, or a
// map of "component" and "properties"); the view mirrors every operation, so
// a page removed here is destroyed there with its state. A page item made by
// an opener and handed over (owned by JavaScript, as openers make them) is
// the pane's: removed, it is deleted, with the sheets it holds open.
class DetailPaneController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the desktop home layout")
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    Q_PROPERTY(QVariant top READ top NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    enum Operation { Pushed, ReplacedAll, Popped, Cleared };
    Q_ENUM(Operation)

    explicit DetailPaneController(QObject* parent = nullptr);
    ~DetailPaneController() override;

    int depth() const { return int(pages_.size()); }
    bool empty() const { return pages_.isEmpty(); }
    QVariant top() const { return pages_.isEmpty() ? QVariant() : pages_.last(); }
    const QVariantList& pages() const { return pages_; }

    Q_INVOKABLE void push(const QVariant& page);
    Q_INVOKABLE void replaceAll(const QVariant& page);
    Q_INVOKABLE void pop();
    Q_INVOKABLE void clear();

    // The controller of the desktop home layout that exists now, or null:
    // for code with no place inside the pane (notification taps, banners,
    // links).
    static DetailPaneController* current();
    static void setCurrent(DetailPaneController* controller);

Q_SIGNALS:
    // Once after every push, replaceAll, pop of a page and clear.
    void changed();
    // What the view must do to its own stack; page is empty for pop/clear.
    void operation(qv::ui::DetailPaneController::Operation op, const QVariant& page);

private:
    // Deletes the handed-over page items of removed that are listed no more.
    void release(const QVariantList& removed) const;

    QVariantList pages_;
};

}  // namespace qv::ui
