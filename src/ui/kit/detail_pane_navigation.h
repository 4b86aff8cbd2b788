#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>

#include "ui/kit/layout_mode.h"

#include <QQuickItem>
#include <memory>

namespace qv::ui {

class DetailPaneController;

// A navigator as the page operations see it.
class PageNavigator {
public:
    virtual ~PageNavigator() = default;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void push(const QVariant& page) = 0;
};

// A page stack item of the views (an item with pushPage and popPage) as a
// navigator; pushes slide in. Safe after the item is gone: it then does
// nothing.
std::unique_ptr<PageNavigator> itemNavigator(QQuickItem* item);

// The application's root page stack: where a page opened from outside any
// page stack goes. The shell sets it as its root view changes; null while
// none is shown.
QQuickItem* rootNavigatorItem();
void setRootNavigatorItem(QQuickItem* navigator);

// Where a screen stands when it opens or closes a page: the width class of
// its window, the detail pane above it (null outside the wide layout) and
// its nearest navigator (null when it has none).
struct PageContext {
    LayoutMode mode = LayoutMode::mobile;
    DetailPaneController* pane = nullptr;
    PageNavigator* navigator = nullptr;
};

// The page as the only page of the pane, or as a route where no pane is.
void openDetailPage(const PageContext& context, const QVariant& page);
// The page on top of the current one: in the pane on wide layouts, else a
// route. A wide layout without a pane above the caller pushes a route too,
// so that the page the caller asked for appears.
void pushDetailPage(const PageContext& context, const QVariant& page);
// Closes the page the user is looking at. In the pane that is the pane's top
// page, and an empty pane is left alone (the navigator below is not popped).
void closeDetailPage(const PageContext& context);

// The page operations for QML: the context is the calling item. The pane is
// the nearest ancestor with a non-null "detailPaneController" property; the
// navigator is the nearest ancestor page stack (an item with pushPage and
// popPage), else the root navigator.
class DetailPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void openDetailPage(QQuickItem* context, const QVariant& page);
    Q_INVOKABLE void pushDetailPage(QQuickItem* context, const QVariant& page);
    Q_INVOKABLE void closeDetailPage(QQuickItem* context);
    // A page route on the nearest navigator, whatever the width.
    Q_INVOKABLE void pushRoute(QQuickItem* context, const QVariant& page);
    // The same with the plain fade (a picture growing out of its bubble
    // into its viewer).
    Q_INVOKABLE void pushFadeRoute(QQuickItem* context, const QVariant& page);
    Q_INVOKABLE static qv::ui::DetailPaneController* maybeOf(QQuickItem* context);
    Q_INVOKABLE static QQuickItem* rootNavigator() { return rootNavigatorItem(); }
};

}  // namespace qv::ui
