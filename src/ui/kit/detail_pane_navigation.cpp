#include "ui/kit/detail_pane_navigation.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/page_routes.h"

namespace qv::ui {

void openDetailPage(const PageContext& context, const QVariant& page) {
    if (context.pane) {
        context.pane->replaceAll(page);
    } else if (context.navigator) {
        context.navigator->push(page);
    }
}

void pushDetailPage(const PageContext& context, const QVariant& page) {
    if (isWideLayout(context.mode) && context.pane) {
        context.pane->push(page);
    } else if (context.navigator) {
        context.navigator->push(page);
    }
}

void closeDetailPage(const PageContext& context) {
    if (isWideLayout(context.mode) && context.pane) {
        context.pane->pop();
        return;
    }
    if (context.navigator && context.navigator->canPop()) {
        context.navigator->pop();
    }
}

namespace {

class ItemNavigator final : public PageNavigator {
public:
    explicit ItemNavigator(QQuickItem* item) : item_(item) {}
    bool canPop() const override { return item_ && item_->property("depth").toInt() > 1; }
    void pop() override {
        if (item_) QMetaObject::invokeMethod(item_, "popPage");
    }
    void push(const QVariant& page) override {
        if (!item_) return;
        QMetaObject::invokeMethod(item_, "pushPage", Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant(int(PageRoutes::SlideFade))), Q_ARG(QVariant, QVariant()));
    }

private:
    QPointer<QQuickItem> item_;
};

QPointer<QQuickItem>& rootNavigatorSlot() {
    static QPointer<QQuickItem> navigator;
    return navigator;
}

bool isPageStack(QQuickItem* item) {
    const QMetaObject* meta = item->metaObject();
    return meta->indexOfMethod("pushPage(QVariant,QVariant,QVariant)") >= 0 && meta->indexOfMethod("popPage()") >= 0;
}

QQuickItem* nearestNavigator(QQuickItem* context) {
    for (QQuickItem* item = context; item; item = item->parentItem()) {
        if (isPageStack(item)) {
            return item;
        }
    }
    return rootNavigatorItem();
}

LayoutMode modeOf(QQuickItem* context) {
    if (context && context->window()) {
        return layoutModeFor(context->window()->width());
    }
    return LayoutMode::mobile;
}

template <typename Fn>
void withContext(QQuickItem* context, Fn&& fn) {
    QQuickItem* navigatorItem = context ? nearestNavigator(context) : rootNavigatorItem();
    const std::unique_ptr<PageNavigator> navigator = navigatorItem ? itemNavigator(navigatorItem) : nullptr;
    fn(PageContext{modeOf(context), DetailPane::maybeOf(context), navigator.get()});
}

}  // namespace

std::unique_ptr<PageNavigator> itemNavigator(QQuickItem* item) { return std::make_unique<ItemNavigator>(item); }

QQuickItem* rootNavigatorItem() { return rootNavigatorSlot(); }

void setRootNavigatorItem(QQuickItem* navigator) { rootNavigatorSlot() = navigator; }

DetailPaneController* DetailPane::maybeOf(QQuickItem* context) {
    for (QQuickItem* item = context; item; item = item->parentItem()) {
        const QVariant value = item->property("detailPaneController");
        if (auto* controller = qvariant_cast<DetailPaneController*>(value)) {
            return controller;
        }
    }
    return nullptr;
}

void DetailPane::openDetailPage(QQuickItem* context, const QVariant& page) {
    withContext(context, [&](const PageContext& c) { qv::ui::openDetailPage(c, page); });
}

void DetailPane::pushDetailPage(QQuickItem* context, const QVariant& page) {
    withContext(context, [&](const PageContext& c) { qv::ui::pushDetailPage(c, page); });
}

void DetailPane::closeDetailPage(QQuickItem* context) {
    withContext(context, [&](const PageContext& c) { qv::ui::closeDetailPage(c); });
}

void DetailPane::pushFadeRoute(QQuickItem* context, const QVariant& page) {
    if (QQuickItem* navigator = nearestNavigator(context)) {
        QMetaObject::invokeMethod(navigator, "pushPage", Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant(int(PageRoutes::Fade))), Q_ARG(QVariant, QVariant()));
    }
}

void DetailPane::pushRoute(QQuickItem* context, const QVariant& page) {
    withContext(context, [&](const PageContext& c) {
        if (c.navigator) {
            c.navigator->push(page);
        }
    });
}

}  // namespace qv::ui
