#include "app/ui_probe.h"

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <cstdio>

namespace qv::app {
namespace {

QQuickItem* findVisible(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findVisible(child, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

UiProbe::UiProbe(QQuickWindow* window)
    : window_(window), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &UiProbe::readCommands);
}

void UiProbe::readCommands() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        notifier_.setEnabled(false);
        return;
    }
    pending_.append(buffer, static_cast<int>(n));
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        const QByteArray answer = handle(line).toUtf8() + '\n';
        std::fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), stdout);
        std::fflush(stdout);
    }
}

QString UiProbe::handle(const QString& line) {
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    if (command == u"quit") {
        QCoreApplication::quit();
        return QStringLiteral("bye");
    }
    if (!window_) {
        return QStringLiteral("error no window");
    }
    // Nothing of a window that is not shown yet can be seen or clicked.
    if (!window_->isExposed()) {
        return command == u"find" ? QStringLiteral("missing")
                                  : QStringLiteral("error window not shown");
    }
    if (command == u"find") {
        return findVisible(window_->contentItem(), argument) ? QStringLiteral("found")
                                                             : QStringLiteral("missing");
    }
    if (command == u"click") {
        QQuickItem* item = findVisible(window_->contentItem(), argument);
        if (!item) {
            return QStringLiteral("missing");
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = window_->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, centre, global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &release);
        return QStringLiteral("clicked");
    }
    if (command == u"set") {
        // "set <objectName> <text>": the item's text, as if typed.
        QQuickItem* item = findVisible(window_->contentItem(), argument.section(QLatin1Char(' '), 0, 0));
        if (!item) {
            return QStringLiteral("missing");
        }
        item->setProperty("text", argument.section(QLatin1Char(' '), 1));
        return QStringLiteral("set");
    }
    if (command == u"grab") {
#if defined(__SANITIZE_ADDRESS__)
        // The software scene graph of Qt 6.4 keeps the textures it makes for
        // a grab after the window is gone.
        __lsan::ScopedDisabler keptByQt;
#endif
        return window_->grabWindow().save(argument) ? QStringLiteral("grabbed")
                                                    : QStringLiteral("error grab");
    }
    return QStringLiteral("error unknown command");
}

}  // namespace qv::app
