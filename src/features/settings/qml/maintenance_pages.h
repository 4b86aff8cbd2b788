#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>

#include "features/settings/cache_cleanup_row_state.h"
#include "features/settings/feedback_page_state.h"
#include "features/settings/my_files_page_state.h"
#include "features/settings/network_settings_page_state.h"
#include "features/settings/run_log_page_state.h"
#include "ui/kit/page_services.h"

namespace qv::settings {

// What the maintenance pages need of the desktop: the clipboard, and
// opening a file with the system's application.
class MaintenancePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool copyText(const QString& text);
    // The system's application for the file; the path is one whole argument.
    Q_INVOKABLE static void openWithSystem(const QString& path);
    // Where the debug entry's button settles after a drag: x at the nearer
    // side (by its left edge), y inside the window's edges.
    Q_INVOKABLE static QPointF clampDrag(double x, double y, double width, double height);
    Q_INVOKABLE static QPointF snapToSide(double x, double y, double width);

    // "立即更新": the code-push update in the app, or the update's https
    // link in the browser (nothing for any other link).
    Q_INVOKABLE static void runInAppUpdate();
    // The link goes to the opener of this singleton's engine.
    Q_INVOKABLE void openUpdateLink(const QString& url) const;
};

// The view-free states, as types of this module.
struct RunLogPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::settings::RunLogPageState)
    QML_NAMED_ELEMENT(RunLogPageState)
};

struct MyFilesPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::settings::MyFilesPageState)
    QML_NAMED_ELEMENT(MyFilesPageState)
};

struct NetworkSettingsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::settings::NetworkSettingsPageState)
    QML_NAMED_ELEMENT(NetworkSettingsPageState)
};

// The page's own type, for the element below and qmllint.
struct CacheCleanupRowStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::settings::CacheCleanupRowState)
    QML_ANONYMOUS
};

// The row as the view makes it: over the clean-up of its engine's pages.
class CacheCleanupRowElement : public qv::settings::CacheCleanupRowState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(CacheCleanupRowState)

public:
    using CacheCleanupRowState::CacheCleanupRowState;
    void classBegin() override { attach(ui::serviceOf(&ui::PageServices::cacheCleanup, nullptr, this)); }
    void componentComplete() override {}
};

struct FeedbackPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::settings::FeedbackPageState)
    QML_NAMED_ELEMENT(FeedbackPageState)
    QML_UNCREATABLE("made by SettingsUi")
};

}  // namespace qv::settings
