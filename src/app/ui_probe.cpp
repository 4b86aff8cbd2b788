#include "app/ui_probe.h"

#include "core/logging/console_log_buffer.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <unistd.h>

#include "core/base/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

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

// "row/avatar": the first visible "avatar" inside the first visible "row",
// for names that many rows share.
QQuickItem* findVisiblePath(QQuickItem* from, const QString& path) {
    QQuickItem* item = from;
    for (const QString& name : path.split(QLatin1Char('/'))) {
        item = findVisible(item, name);
        if (!item) return nullptr;
    }
    return item;
}

QString usage(const char* form) { return QStringLiteral("error usage: ") + QLatin1String(form); }

// The button a command names: none for the left one.
bool probeButtonOf(const QString& word, Qt::MouseButton* button) {
    if (word.isEmpty() || word == u"left")
        *button = Qt::LeftButton;
    else if (word == u"right")
        *button = Qt::RightButton;
    else
        return false;
    return true;
}

// A property value as one line: lists and maps as compact JSON, objects by
// their objectName, line breaks escaped so the answer stays one line.
QString probeValueText(const QVariant& given) {
    // A QML "var" holding a JavaScript object or array reads as its map or list.
    const QVariant value = given.metaType() == QMetaType::fromType<QJSValue>()
                               ? given.value<QJSValue>().toVariant(QJSValue::ConvertJSObjects)
                               : given;
    QString text;
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QVariantMap) {
        text = QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    } else if (value.metaType().flags() & QMetaType::PointerToQObject) {
        const QObject* object = value.value<QObject*>();
        text = object ? object->objectName() : QStringLiteral("null");
    } else if (type == QMetaType::Bool) {
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (value.canConvert<QString>()) {
        text = value.toString();
    } else {
        text = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact));
    }
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

// "Property <name> of an item": missing properties are an error, not an
// empty value.
QString probeReadProperty(const QObject* object, const QString& property) {
    const QByteArray name = property.toUtf8();
    if (object->metaObject()->indexOfProperty(name.constData()) < 0 && !object->dynamicPropertyNames().contains(name)) {
        return QStringLiteral("error no property ") + property;
    }
    return QStringLiteral("value ") + probeValueText(object->property(name.constData()));
}

// The QML name of an item's type: "ConversationTile" for a component of
// a file, "ListView" for a built-in type.
QString probeTypeName(const QObject* object) {
    static const QRegularExpression generated(QStringLiteral("_QML(TYPE)?_\\d+$"));
    QString name = QString::fromLatin1(object->metaObject()->className());
    name.remove(generated);
    if (name.startsWith(QLatin1String("QQuick")) && name.size() > 6) {
        name = name.mid(6);
    }
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope >= 0 ? name.mid(scope + 2) : name;
}

// The text a key press carries, as a keyboard would send it.
QString probeKeyText(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return {};
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        case Qt::Key_Tab:
            return QStringLiteral("\t");
        case Qt::Key_Backspace:
            return QStringLiteral("\b");
        case Qt::Key_Escape:
            return QStringLiteral("\x1b");
        default:
            break;
    }
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        const QChar c(static_cast<char16_t>(key));
        return (modifiers & Qt::ShiftModifier) ? QString(c) : QString(c.toLower());
    }
    return {};
}

// Positioners (a column, a row) place their items only before the next
// frame; this places them now, the innermost first, so that the sizes they
// hand up are current.
void probePolishSubtree(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
        probePolishSubtree(child);
    }
    item->ensurePolished();
}

// A pointer lands where the next frame shows the item: its positioners
// place what was just added only before that frame, and until then a card
// can be too short to hold the control the press is aimed at.
void probeLayOut(QQuickWindow* window) { probePolishSubtree(window->contentItem()); }

// The name a refusal gives an item: its objectName, else the nearest
// named one it is part of (the mouse area of a named sheet), else its type.
QString probeItemName(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty()) return at->objectName();
    }
    return probeTypeName(item);
}

bool probeIsInside(const QQuickItem* item, const QQuickItem* ancestor) {
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at == ancestor) return true;
    }
    return false;
}

// A popup that blocks every press outside itself (a dialog, a sheet) is
// open: the overlay that holds the popups then takes those presses.
QObject* probeOpenModalPopup(QQuickWindow* window) {
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects += window->contentItem()->findChildren<QObject*>();
    for (QObject* object : objects) {
        if (object->inherits("QQuickPopup") && object->property("opened").toBool() &&
            object->property("modal").toBool()) {
            return object;
        }
    }
    return nullptr;
}

// Whether a press at the point would be offered to the item itself: an
// enabled mouse area, control or text field, or an item with a tap or
// drag handler. Hover-only areas and handlers take no press.
bool probeTakesPress(const QQuickItem* item, Qt::MouseButton button) {
    bool handlers = false;
    for (const QObject* child : item->children()) {
        if (!child->inherits("QQuickPointerHandler")) continue;
        handlers = true;
        if ((child->inherits("QQuickTapHandler") || child->inherits("QQuickDragHandler") ||
             child->inherits("QQuickPinchHandler")) &&
            child->property("enabled").toBool()) {
            return true;
        }
    }
    if (!handlers) return item->acceptedMouseButtons() & button;
    // An item with a handler reports every button as accepted; with only
    // handlers that watch (a point or hover handler), the press goes on to
    // what lies below unless the item's own kind takes it.
    return item->inherits("QQuickMouseArea") || item->inherits("QQuickControl") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit") || item->inherits("QQuickFlickable") ||
           item->inherits("QQuickMultiPointTouchArea");
}

// Items in the order they are drawn, the last on top: by z, then as
// declared.
QList<QQuickItem*> probePaintOrder(const QQuickItem* item) {
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    return children;
}

// The scene's own hit test, as the window delivers a press: from the top
// of the drawing down, skipping what is hidden, disabled or clipped away,
// the first item that would take the press. The search ends at the target
// too: what lies below it cannot cover it. *reached says which ended it.
QQuickItem* probeTopTaker(QQuickWindow* window, QQuickItem* node, QPointF scene, const QQuickItem* target,
                          Qt::MouseButton button, bool* reached) {
    const bool inside = node->contains(node->mapFromScene(scene));
    if (node->clip() && !inside) return nullptr;
    const QList<QQuickItem*> children = probePaintOrder(node);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QQuickItem* child = *it;
        if (!child->isVisible() || !child->isEnabled() || child->opacity() <= 0) continue;
        if (QQuickItem* found = probeTopTaker(window, child, scene, target, button, reached)) return found;
        if (*reached) return nullptr;
    }
    if (node == target) {
        *reached = true;
        return nullptr;
    }
    if (!inside) return nullptr;
    // The popups' overlay lets a press through unless a modal popup is open.
    if (node->inherits("QQuickOverlay")) {
        return probeOpenModalPopup(window) ? node : nullptr;
    }
    return probeTakesPress(node, button) ? node : nullptr;
}

// Why a hand could not act on the item at the point now ("hidden",
// "disabled", "zero size", "outside the window", "covered by <name>"), or
// nothing when it could.
// Why the point of the item is not on screen for a user's eye ("hidden",
// "disabled" when asked, "zero size", "outside the window", "clipped by
// <name>"), or nothing when it is; what lies over it is asked apart.
QString probeOffScreen(QQuickWindow* window, const QQuickItem* item, QPointF scene, bool enabledToo) {
    double opacity = 1;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible()) return QStringLiteral("hidden");
        opacity *= at->opacity();
    }
    if (item->window() != window || opacity <= 0) return QStringLiteral("hidden");
    if (enabledToo && !item->isEnabled()) return QStringLiteral("disabled");
    if (item->width() <= 0 || item->height() <= 0) return QStringLiteral("zero size");
    if (!QRectF(0, 0, window->width(), window->height()).contains(scene)) return QStringLiteral("outside the window");
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && !at->contains(at->mapFromScene(scene))) {
            return QStringLiteral("clipped by ") + probeItemName(at);
        }
    }
    return {};
}

QString probeUnreachable(QQuickWindow* window, QQuickItem* item, QPointF scene,
                         Qt::MouseButton button = Qt::LeftButton) {
    if (QString why = probeOffScreen(window, item, scene, true); !why.isEmpty()) return why;
    bool reached = false;
    const QQuickItem* taker = probeTopTaker(window, window->contentItem(), scene, item, button, &reached);
    // A press that the item's own parts take, or one of its containers
    // (the row of a list, the button around a label), reaches it.
    if (!taker || probeIsInside(taker, item) || probeIsInside(item, taker)) return {};
    // What the popups' overlay holds (a modal popup's dimmer, the overlay
    // itself) is named by the popup open over the item.
    for (const QQuickItem* at = taker; at; at = at->parentItem()) {
        if (!at->inherits("QQuickOverlay")) continue;
        if (const QObject* popup = probeOpenModalPopup(window); popup && !popup->objectName().isEmpty()) {
            return QStringLiteral("covered by ") + popup->objectName();
        }
        break;
    }
    return QStringLiteral("covered by ") + probeItemName(taker);
}

// Shown as a user can see it: visible, and not faded out to nothing (a
// page whose fade-in has not drawn its first step is not there yet).
bool probeShown(const QQuickItem* item) {
    double opacity = 1;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible()) return false;
        opacity *= at->opacity();
    }
    return opacity > 0;
}

QPointF probeCentre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// The pointer moves onto the point with no button held, as a mouse does
// before each press.
void probeSendMove(QQuickWindow* window, QPointF scene, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, scene, scene, window->mapToGlobal(scene), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
}

// The caller has laid the window out and checked the item can be reached
// at the point (its centre unless given).
void probeSendClick(QQuickWindow* window, QQuickItem* item, Qt::MouseButton button,
                    std::optional<QPointF> at = std::nullopt) {
    const QPointF centre = at ? *at : probeCentre(item);
    const QPointF global = window->mapToGlobal(centre);
    probeSendMove(window, centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, global, button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

// A press at one point of an item, moves in even steps to another, and the
// release there, as a user's drag with the mouse; the points are fractions
// of the item's size, taken where the item lies when the drag begins.
void probeSendDrag(QQuickWindow* window, QQuickItem* item, QPointF from, QPointF to) {
    constexpr int kSteps = 8;
    const auto at = [item](QPointF f) {
        return item->mapToScene(QPointF(f.x() * item->width(), f.y() * item->height()));
    };
    // A move names no button of its own (only the held ones): Qt reads a
    // move whose button is also held as a new press, and a grabbing
    // MouseArea never sees it move.
    const auto send = [window](QEvent::Type type, QPointF scene, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, scene, scene, window->mapToGlobal(scene), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    };
    // Both ends where the item lies at the start: an item that follows the
    // pointer must not move the points still to come.
    const QPointF start = at(from);
    const QPointF end = at(to);
    probeSendMove(window, start);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= kSteps; ++i) {
        send(QEvent::MouseMove, start + (end - start) * (double(i) / kSteps), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// Keys go where a keyboard's go: to the window, which hands them to the
// item with the active focus, and what it leaves travels up to its
// parents. The named item must hold that focus, or be around what does.
bool probeHasFocus(QQuickWindow* window, const QQuickItem* item) {
    const QQuickItem* focused = window->activeFocusItem();
    return focused && probeIsInside(focused, item);
}

// A key pressed and let go on the window, which hands it to the focus.
void probeSendKey(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const QString text = probeKeyText(key, modifiers);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(window, &release);
}

bool probeParseIndex(const QString& text, int* index) {
    bool ok = false;
    *index = text.toInt(&ok);
    return ok && *index >= 0;
}

}  // namespace

UiProbe::UiProbe(QQuickWindow* window) : window_(window), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &UiProbe::readCommands);
    feedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&feedTimer_, &QTimer::timeout, this, &UiProbe::writeDueConsoleLines);
    clock_.start();
    if (window_) {
        // Direct: the software renderer draws on this thread, and the times
        // must be taken when the signals fire, not when a queue delivers them.
        connect(
            window_, &QQuickWindow::beforeFrameBegin, this,
            [this] {
                if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
            },
            Qt::DirectConnection);
        connect(
            window_, &QQuickWindow::frameSwapped, this,
            [this] {
                if (frameStartNs_ >= 0) frameNs_.append(clock_.nsecsElapsed() - frameStartNs_);
                frameStartNs_ = -1;
            },
            Qt::DirectConnection);
    }
}

void UiProbe::readCommands() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        notifier_.setEnabled(false);
        return;
    }
    pending_.append(buffer, static_cast<int>(n));
    processLines();
}

void UiProbe::processLines() {
    qsizetype end;
    while (waitingFor_.isEmpty() && !awaitingFrame_ && !held_ && (end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        if (holdForRoute(line)) return;
        pending_.remove(0, end + 1);
        const QString reply = handle(line);
        if (!reply.isEmpty()) {
            answer(reply);
        }
    }
}

bool UiProbe::holdForRoute(const QString& line) {
    static const QStringList pointer{"click", "clickrow", "drag", "press", "release", "hover", "wheel"};
    const QStringList args = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (args.size() < 2 || !pointer.contains(args[0]) || !window_ || !window_->isExposed()) return false;
    bool moving = false;
    QQuickItem* target = findVisiblePath(window_->contentItem(), args[1]);
    for (QQuickItem* at = target; at && !moving; at = at->parentItem()) {
        moving = at->inherits("QQuickStackView") && at->property("busy").toBool();
    }
    // An item still faded out to nothing (a row or page whose fade-in has not
    // drawn its first step) is waited for as a user waits to see it; one
    // that stays so is answered "hidden" after the bound.
    if (target && args[0] == u"clickrow" && args.size() >= 3 &&
        target->metaObject()->indexOfMethod("itemAtIndex(int)") >= 0) {
        // The part of the row the click is aimed at, when the row is made.
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(target, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, args[2].toInt()));
        target = row && args.size() == 5 ? findVisible(row, args[4]) : row;
    }
    if (target && !probeShown(target)) moving = true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!moving && target) {
        // A hand aims at what holds still: a list laying its rows out anew
        // or a sheet still growing moves the item, or what lies over it,
        // between one frame and the next. The line waits until the target's
        // place and what a press there reaches are the same after a frame.
        probeLayOut(window_);
        const QRectF place = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        const QString where =
            QStringLiteral("%1 %2 %3 %4 ").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()) +
            probeUnreachable(window_, target, probeCentre(target));
        if (line != settlingLine_ || where != settlingPlace_) {
            settlingLine_ = line;
            settlingPlace_ = where;
            if (holdDeadline_ == 0) holdDeadline_ = now + 5'000;
            if (now <= holdDeadline_) {
                holdForNextFrame();
                return true;
            }
        }
    }
    if (!moving) {
        settlingLine_.clear();
        settlingPlace_.clear();
        holdDeadline_ = 0;
        return false;
    }
    // A route takes a few hundred milliseconds; one that never settles gets
    // the command anyway after a bound, for the test to see what it does.
    if (holdDeadline_ == 0) holdDeadline_ = now + 5'000;
    if (now > holdDeadline_) {
        holdDeadline_ = 0;
        return false;
    }
    held_ = true;
    QTimer::singleShot(5, this, [this] {
        held_ = false;
        processLines();
    });
    return true;
}

void UiProbe::holdForNextFrame() {
    held_ = true;
    // Once, on the first of the frame and a bound for a window that draws
    // nothing new.
    auto done = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto release = [this, done, connection] {
        if (*done) return;
        *done = true;
        disconnect(*connection);
        held_ = false;
        processLines();
    };
    *connection = connect(window_, &QQuickWindow::frameSwapped, this, release, Qt::QueuedConnection);
    QTimer::singleShot(100, this, release);
    window_->update();
}

void UiProbe::answer(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void UiProbe::answerAfterNextFrame(const QString& reply) {
    awaitingFrame_ = true;
    // Under the threaded render loop two swaps can be queued before the first
    // is delivered, and disconnecting does not take back the second: the
    // flag answers once.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto done = std::make_shared<bool>(false);
    *connection = connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this, connection, done, reply] {
            if (*done) {
                return;
            }
            *done = true;
            disconnect(*connection);
            awaitingFrame_ = false;
            answer(reply);
            processLines();
        },
        Qt::QueuedConnection);
    window_->update();
}

void UiProbe::pollWait() {
    if (waitingFor_.isEmpty() || frameConnection_) {
        return;
    }
    QQuickItem* awaited =
        window_ && window_->isExposed() ? findVisiblePath(window_->contentItem(), waitingFor_) : nullptr;
    if (awaited && probeShown(awaited)) {
        // Answered once the next frame, which has the item, is on screen
        // (once: see answerAfterNextFrame).
        auto done = std::make_shared<bool>(false);
        frameConnection_ = connect(window_, &QQuickWindow::frameSwapped, this, [this, done] {
            if (*done) {
                return;
            }
            *done = true;
            disconnect(frameConnection_);
            frameConnection_ = {};
            waitingFor_.clear();
            answer(QStringLiteral("found"));
            processLines();
        });
        window_->update();
        return;
    }
    if (QDateTime::currentMSecsSinceEpoch() > waitDeadline_) {
        waitingFor_.clear();
        answer(QStringLiteral("missing"));
        processLines();
        return;
    }
    QTimer::singleShot(5, this, &UiProbe::pollWait);
}

QString UiProbe::handle(const QString& line) {
    // One branch per command that needs no window; the protocol reads best as one list.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList args = line.split(blanks, Qt::SkipEmptyParts);
    const QString command = args.value(0);
    // What follows the command and its first argument, spaces kept (texts).
    const QString rest = line.section(blanks, 2);
    if (command.isEmpty()) {
        return QStringLiteral("error empty command");
    }
    if (command == u"quit") {
        QCoreApplication::quit();
        return QStringLiteral("bye");
    }
    if (command == u"rss") {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& row : status.readAll().split('\n')) {
                if (row.startsWith("VmRSS:")) {
                    return QString::fromLatin1(row.mid(6).trimmed().split(' ').value(0));
                }
            }
        }
        return QStringLiteral("error rss");
    }
    if (command == u"frames") {
        if (args.size() != 1) return usage("frames");
        QList<qint64> times = frameNs_;
        frameNs_.clear();
        if (times.isEmpty()) return QStringLiteral("frames 0 0 0 0 0");
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (const qint64 t : times) sum += double(t);
        const auto at = [&](double share) {
            const auto i = static_cast<qsizetype>(std::ceil(share * double(times.size()))) - 1;
            return double(times[std::clamp<qsizetype>(i, 0, times.size() - 1)]) / 1e6;
        };
        return QStringLiteral("frames %1 %2 %3 %4 %5")
            .arg(times.size())
            .arg(sum / double(times.size()) / 1e6, 0, 'f', 3)
            .arg(at(0.5), 0, 'f', 3)
            .arg(at(0.99), 0, 'f', 3)
            .arg(double(times.last()) / 1e6, 0, 'f', 3);
    }
    if (command == u"consolelog") {
        return consoleLog(args, rest);
    }
    if (command == u"wait") {
        if (args.size() != 2) return usage("wait <objectName>");
        waitingFor_ = args[1];
        waitDeadline_ = QDateTime::currentMSecsSinceEpoch() + 30'000;
        pollWait();
        return {};
    }
    if (!window_) {
        return QStringLiteral("error no window");
    }
    if (command == u"window") {
        // "window": whether the main window is shown, its state and focus.
        if (args.size() != 1) return usage("window");
        const Qt::WindowStates states = window_->windowStates();
        const QString state = states & Qt::WindowMinimized    ? QStringLiteral("minimized")
                              : states & Qt::WindowFullScreen ? QStringLiteral("fullscreen")
                              : states & Qt::WindowMaximized  ? QStringLiteral("maximized")
                                                              : QStringLiteral("normal");
        return QStringLiteral("window %1 %2 %3")
            .arg(window_->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"), state,
                 window_->isActive() ? QStringLiteral("active") : QStringLiteral("inactive"));
    }
    if (command == u"clipboard") {
        // "clipboard files <path>...": those files on the system clipboard,
        // as a file manager's copy puts them there; "clipboard image <path>":
        // the picture in that file, as a screenshot tool does.
        if (args.size() < 3 || (args[1] != u"files" && args[1] != u"image")) {
            return usage("clipboard files <path>... | clipboard image <path>");
        }
        auto* data = new QMimeData;
        if (args[1] == u"files") {
            QList<QUrl> urls;
            for (const QString& path : args.mid(2)) urls.append(QUrl::fromLocalFile(path));
            data->setUrls(urls);
        } else {
            const QImage image(args[2]);
            if (image.isNull()) {
                delete data;
                return QStringLiteral("error not a picture ") + args[2];
            }
            data->setImageData(image);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        return QStringLiteral("copied");
    }
    if (command == u"choosefile") {
        // "choosefile <path>": the open file dialog on screen takes the file
        // and closes as a user's choice closes it.
        if (args.size() != 2) return usage("choosefile <path>");
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->isVisible()) {
                // Typed into its file name field, as a user types a path.
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!field) return QStringLiteral("error no file name field");
                field->setText(QFileInfo(args[1]).absoluteFilePath());
                QMetaObject::invokeMethod(dialog, "accept");
                return dialog->isVisible() ? QStringLiteral("error not taken: ") + dialog->selectedFiles().join(u' ')
                                           : QStringLiteral("chosen");
            }
        }
        return QStringLiteral("error no file dialog");
    }
    static const QStringList known{"find", "seen",      "keyboard", "click",  "prop",  "itemtype", "key",
                                   "type", "keystroke", "commit",   "scroll", "wheel", "row",      "clickrow",
                                   "call", "resize",    "grab",     "drag",   "press", "release",  "hover"};
    if (!known.contains(command)) {
        return QStringLiteral("error unknown command ") + command;
    }
    // Nothing of a window that is not shown yet can be seen or clicked.
    if (!window_->isExposed()) {
        return command == u"find" ? QStringLiteral("missing") : QStringLiteral("error window not shown");
    }
    return handleOnWindow(command, args, rest);
}

// The commands on the window as a whole.
std::optional<QString> UiProbe::windowCommand(const QString& command, const QStringList& args) {
    if (command == u"resize") {
        // "resize <width> <height>": the window's size in logical pixels.
        bool wOk = false;
        bool hOk = false;
        const int width = args.value(1).toInt(&wOk);
        const int height = args.value(2).toInt(&hOk);
        if (args.size() != 3 || !wOk || !hOk) return usage("resize <width> <height>");
        if (width <= 0 || height <= 0) return QStringLiteral("error size");
        window_->resize(width, height);
        return QStringLiteral("resized");
    }
    if (command == u"grab") {
        if (args.size() < 2) return usage("grab <path>");
#if defined(QV_ADDRESS_SANITIZER)
        // The software scene graph of Qt 6.4 keeps the textures it makes for
        // a grab after the window is gone.
        __lsan::ScopedDisabler keptByQt;
#endif
        return window_->grabWindow().save(args.mid(1).join(QLatin1Char(' '))) ? QStringLiteral("grabbed")
                                                                              : QStringLiteral("error grab");
    }
    if (command == u"keyboard") {
        // "keyboard <key>": the key pressed wherever the focus is, as a
        // user presses Escape without aiming at anything.
        if (args.size() != 2) return usage("keyboard <key>");
        const QKeySequence sequence(args[1], QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            return QStringLiteral("error unknown key ") + args[1];
        }
        probeSendKey(window_, sequence[0].key(), sequence[0].keyboardModifiers());
        return QStringLiteral("pressed");
    }
    return std::nullopt;
}

// The pointer on a named item: each refused where a hand could not reach.
std::optional<QString> UiProbe::pointerCommand(const QString& command, const QStringList& args, QQuickItem* item) {
    if (command == u"click") {
        // "click <objectName> [left|right] [<x> <y>]": on the item's centre,
        // or at that point of it (fractions of its size), as a user aims at
        // the part of a large item that shows.
        Qt::MouseButton button = Qt::LeftButton;
        QStringList rest = args.mid(2);
        if (!rest.isEmpty() && (rest[0] == u"left" || rest[0] == u"right")) {
            probeButtonOf(rest.takeFirst(), &button);
        }
        QPointF at(0.5, 0.5);
        bool xOk = rest.isEmpty();
        bool yOk = rest.isEmpty();
        if (rest.size() == 2) {
            at = QPointF(rest[0].toDouble(&xOk), rest[1].toDouble(&yOk));
        }
        if (!xOk || !yOk || !std::isfinite(at.x()) || !std::isfinite(at.y())) {
            return usage("click <objectName> [left|right] [<x> <y>]");
        }
        if (!item) return QStringLiteral("missing");
        probeLayOut(window_);
        const QPointF point = item->mapToScene(QPointF(at.x() * item->width(), at.y() * item->height()));
        if (const QString why = probeUnreachable(window_, item, point, button); !why.isEmpty()) return why;
        // A click's frame counts from the click: its handling, the bindings
        // and layouts it causes, then the drawing.
        if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
        probeSendClick(window_, item, button, point);
        return QStringLiteral("clicked");
    }
    if (command == u"drag") {
        // "drag <objectName> <x1> <y1> <x2> <y2>", fractions of the item.
        QList<double> f;
        for (int i = 2; i < 6; ++i) {
            bool ok = false;
            f.append(args.value(i).toDouble(&ok));
            if (!ok || !std::isfinite(f.last())) return usage("drag <objectName> <x1> <y1> <x2> <y2>");
        }
        if (args.size() != 6) return usage("drag <objectName> <x1> <y1> <x2> <y2>");
        if (!item) return QStringLiteral("missing");
        probeLayOut(window_);
        const QPointF start = item->mapToScene(QPointF(f[0] * item->width(), f[1] * item->height()));
        if (const QString why = probeUnreachable(window_, item, start); !why.isEmpty()) return why;
        probeSendDrag(window_, item, {f[0], f[1]}, {f[2], f[3]});
        return QStringLiteral("dragged");
    }
    if (command == u"press" || command == u"release") {
        // "press <objectName>" holds the left button down on the item's
        // centre; "release <objectName>" lets it go there (a hold).
        if (args.size() != 2) return usage("press|release <objectName>");
        if (!item) return QStringLiteral("missing");
        probeLayOut(window_);
        const QPointF centre = probeCentre(item);
        if (const QString why = probeUnreachable(window_, item, centre); !why.isEmpty()) return why;
        const QPointF global = window_->mapToGlobal(centre);
        const bool down = command == u"press";
        // The mouse comes to the point first, held or not.
        probeSendMove(window_, centre, down ? Qt::NoButton : Qt::LeftButton);
        QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, centre, centre, global,
                          Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &event);
        return down ? QStringLiteral("pressed") : QStringLiteral("released");
    }
    if (command == u"hover") {
        // "hover <objectName>": the pointer moves onto the item's centre
        // with no button held, as a mouse passing over it.
        if (args.size() != 2) return usage("hover <objectName>");
        if (!item) return QStringLiteral("missing");
        probeLayOut(window_);
        const QPointF centre = probeCentre(item);
        if (const QString why = probeUnreachable(window_, item, centre); !why.isEmpty()) return why;
        probeSendMove(window_, centre);
        return QStringLiteral("hovered");
    }
    return std::nullopt;
}

// What a named item is and shows.
std::optional<QString> UiProbe::readCommand(const QString& command, const QStringList& args, QQuickItem* item) {
    if (command == u"find") {
        if (args.size() != 2) return usage("find <objectName>");
        return item && probeShown(item) ? QStringLiteral("found") : QStringLiteral("missing");
    }
    if (command == u"seen") {
        if (args.size() != 2) return usage("seen <objectName>");
        if (!item) return QStringLiteral("missing");
        return seen(item);
    }
    if (command == u"prop") {
        if (args.size() != 3) return usage("prop <objectName> <property>");
        if (!item) return QStringLiteral("missing");
        return probeReadProperty(item, args[2]);
    }
    if (command == u"itemtype") {
        if (args.size() != 2) return usage("itemtype <objectName>");
        if (!item) return QStringLiteral("missing");
        return QStringLiteral("type ") + probeTypeName(item);
    }
    return std::nullopt;
}

// Keys and text, into the item with the active focus only.
std::optional<QString> UiProbe::textCommand(const QString& command, const QStringList& args, const QString& rest,
                                            QQuickItem* item) {
    if (command == u"key") {
        if (args.size() != 3) return usage("key <objectName> <key>");
        const QKeySequence sequence(args[2], QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            return QStringLiteral("error unknown key ") + args[2];
        }
        if (!item) return QStringLiteral("missing");
        if (!probeHasFocus(window_, item)) return QStringLiteral("no focus");
        probeSendKey(window_, sequence[0].key(), sequence[0].keyboardModifiers());
        return QStringLiteral("pressed");
    }
    if (command == u"type" || command == u"keystroke" || command == u"commit") {
        if (rest.isEmpty()) return QStringLiteral("error usage: %1 <objectName> <text>").arg(command);
        if (!item) return QStringLiteral("missing");
        if (!probeHasFocus(window_, item)) return QStringLiteral("no focus");
        QQuickItem* focused = window_->activeFocusItem();
        if (!(focused->flags() & QQuickItem::ItemAcceptsInputMethod)) {
            return QStringLiteral("error %1 takes no text input").arg(args[1]);
        }
        if (command == u"commit") {
            // What an input method hands over once the user has chosen the
            // characters (Chinese, emoji): one commit, no key presses.
            QInputMethodEvent commit;
            commit.setCommitString(rest);
            QCoreApplication::sendEvent(window_, &commit);
            return QStringLiteral("committed");
        }
        // A keyboard has keys for Latin text only; the rest comes from an
        // input method (commit).
        for (const QChar c : rest) {
            if (c.unicode() < 0x20 || c.unicode() >= 0x7f) {
                return QStringLiteral("error no key for %1: commit it").arg(c);
            }
        }
        // A keystroke's frame counts from its first key: the key's handling,
        // the bindings and layouts it causes, then the drawing.
        const bool timed = command == u"keystroke";
        if (timed && frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
        for (const char32_t codePoint : rest.toUcs4()) {
            const QString text = QString::fromUcs4(&codePoint, 1);
            Qt::Key key = Qt::Key_unknown;
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (codePoint < 0x80) {
                const QChar c(static_cast<char16_t>(codePoint));
                key = static_cast<Qt::Key>(c.toUpper().unicode());
                if (c.isUpper()) modifiers = Qt::ShiftModifier;
            }
            QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
            QCoreApplication::sendEvent(window_, &press);
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
            QCoreApplication::sendEvent(window_, &release);
        }
        if (timed) {
            answerAfterNextFrame(QStringLiteral("typed"));
            return QString();
        }
        return QStringLiteral("typed");
    }
    return std::nullopt;
}

// Lists: scrolled (by the view, or by a hand on the wheel), and their rows
// read or clicked.
std::optional<QString> UiProbe::listCommand(const QString& command, const QStringList& args, QQuickItem* item) {
    if (command == u"scroll") {
        bool ok = false;
        const double distance = args.value(2).toDouble(&ok);
        if (args.size() != 3 || !ok || !std::isfinite(distance)) return usage("scroll <list> <pixels>");
        if (!item) return QStringLiteral("missing");
        return scroll(item, distance);
    }
    if (command == u"wheel") {
        bool ok = false;
        const double distance = args.value(2).toDouble(&ok);
        if (args.size() != 3 || !ok || !std::isfinite(distance)) return usage("wheel <list> <pixels>");
        if (!item) return QStringLiteral("missing");
        probeLayOut(window_);
        if (const QString why = probeUnreachable(window_, item, probeCentre(item)); !why.isEmpty()) return why;
        return wheel(item, distance);
    }
    if (command == u"row" || command == u"clickrow") {
        int index = 0;
        const bool isRow = command == u"row";
        Qt::MouseButton button = Qt::LeftButton;
        if (isRow ? args.size() != 4 : (args.size() < 3 || args.size() > 5 || !probeButtonOf(args.value(3), &button))) {
            return isRow ? usage("row <list> <index> <property>")
                         : usage("clickrow <list> <index> [left|right] [objectName in the row]");
        }
        if (!probeParseIndex(args[2], &index)) return QStringLiteral("error bad index ") + args[2];
        if (!item) return QStringLiteral("missing");
        if (!isRow) {
            // Like a user, who scrolls the row into view before tapping it.
            if (item->metaObject()->indexOfMethod("positionViewAtIndex(int,int)") >= 0) {
                constexpr int kContain = 4;  // ListView.Contain
                QMetaObject::invokeMethod(item, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kContain));
                QMetaObject::invokeMethod(item, "forceLayout");
            }
        }
        QString error;
        QQuickItem* row = rowItem(item, index, &error);
        if (!row) return error;
        if (isRow) return probeReadProperty(row, args[3]);
        // A part of the row (its avatar, a link, a quote) rather than its middle.
        if (args.size() == 5) row = findVisible(row, args[4]);
        if (!row) return QStringLiteral("missing");
        probeLayOut(window_);
        if (const QString why = probeUnreachable(window_, row, probeCentre(row), button); !why.isEmpty()) return why;
        if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
        probeSendClick(window_, row, button);
        return QStringLiteral("clicked");
    }
    return std::nullopt;
}

QString UiProbe::handleOnWindow(const QString& command, const QStringList& args, const QString& rest) {
    // The commands by family; each family answers nothing for a command not its own.
    if (std::optional<QString> answer = windowCommand(command, args)) return *answer;

    // Every other command names an item first.
    if (args.size() < 2) {
        return QStringLiteral("error usage: %1 <objectName> ...").arg(command);
    }
    QQuickItem* item = findVisiblePath(window_->contentItem(), args[1]);
    if (std::optional<QString> answer = readCommand(command, args, item)) return *answer;
    if (std::optional<QString> answer = pointerCommand(command, args, item)) return *answer;
    if (std::optional<QString> answer = textCommand(command, args, rest, item)) return *answer;
    if (std::optional<QString> answer = listCommand(command, args, item)) return *answer;
    if (command == u"call") {
        if (args.size() < 3) return usage("call <objectName> <function> [text]");
        if (!item) return QStringLiteral("missing");
        const QByteArray function = args[2].toUtf8();
        const QString text = args.mid(3).join(QLatin1Char(' '));
        const bool ran = args.size() > 3
                             ? QMetaObject::invokeMethod(item, function.constData(), Q_ARG(QVariant, QVariant(text)))
                             : QMetaObject::invokeMethod(item, function.constData());
        return ran ? QStringLiteral("called") : QStringLiteral("error no function ") + args[2];
    }
    return QStringLiteral("error unknown command ") + command;
}

namespace {

// Whether an item draws something at all: a fully transparent rectangle
// without a border, and items that draw nothing, hide nothing below them.
bool probeDraws(const QQuickItem* item) {
    if (!(item->flags() & QQuickItem::ItemHasContents)) return false;
    if (item->inherits("QQuickRectangle")) {
        const QColor colour = item->property("color").value<QColor>();
        const QObject* border = item->property("border").value<QObject*>();
        const bool hasBorder = border && border->property("width").toDouble() > 0;
        const bool gradient = !item->property("gradient").isNull() && item->property("gradient").isValid() &&
                              item->property("gradient").value<QObject*>() != nullptr;
        return colour.alpha() > 0 || hasBorder || gradient;
    }
    return true;
}

// The topmost drawn item over the point that is neither the target, one of
// its parts nor one of its containers; null when the target is on top.
const QQuickItem* probeDrawnOver(const QQuickItem* node, QPointF scene, const QQuickItem* target, bool* reached) {
    const bool inside = node->contains(node->mapFromScene(scene));
    if (node->clip() && !inside) return nullptr;
    if (node == target) {
        *reached = true;
        return nullptr;
    }
    const QList<QQuickItem*> children = probePaintOrder(node);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        const QQuickItem* child = *it;
        if (!child->isVisible() || child->opacity() <= 0) continue;
        if (const QQuickItem* found = probeDrawnOver(child, scene, target, reached)) return found;
        if (*reached) return nullptr;
    }
    if (!inside || probeIsInside(target, node)) return nullptr;
    return probeDraws(node) ? node : nullptr;
}

// A text as it is drawn: an elided one line as the font cuts it.
QString probeDrawnText(const QQuickItem* item) {
    const QString text = item->property("text").toString();
    if (!item->inherits("QQuickText") || !item->property("truncated").toBool()) return text;
    const int elide = item->property("elide").toInt();  // Text.ElideNone is 3
    const int wrap = item->property("wrapMode").toInt();
    if (elide == 3 || wrap != 0) return text + QStringLiteral(" (cut)");
    const QFontMetricsF metrics(item->property("font").value<QFont>());
    return metrics.elidedText(text, static_cast<Qt::TextElideMode>(elide), item->width());
}

void probeCollectTexts(const QQuickItem* item, QStringList* texts) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        const QString text = probeDrawnText(item);
        if (!text.isEmpty()) texts->append(text);
        return;
    }
    for (const QQuickItem* child : probePaintOrder(item)) probeCollectTexts(child, texts);
}

}  // namespace

QString UiProbe::seen(QQuickItem* item) {
    probeLayOut(window_);
    const QPointF centre = probeCentre(item);
    if (QString why = probeOffScreen(window_, item, centre, false); !why.isEmpty()) return why;
    bool reached = false;
    if (const QQuickItem* over = probeDrawnOver(window_->contentItem(), centre, item, &reached)) {
        return QStringLiteral("covered by ") + probeItemName(over);
    }
    QStringList texts;
    if (item->metaObject()->indexOfProperty("text") >= 0 &&
        item->property("text").metaType() == QMetaType::fromType<QString>()) {
        texts.append(probeDrawnText(item));
    } else {
        probeCollectTexts(item, &texts);
    }
    QString text = texts.join(QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text.isEmpty() ? QStringLiteral("seen") : QStringLiteral("seen ") + text;
}

QString UiProbe::scroll(QQuickItem* list, double distance) {
    if (list->metaObject()->indexOfProperty("contentY") < 0) {
        return QStringLiteral("error %1 is not a list").arg(list->objectName());
    }
    // Rows the model gained since the last layout count: a list lays them out
    // (and updates its content height) only before its next frame.
    if (list->metaObject()->indexOfMethod("forceLayout()") >= 0) {
        QMetaObject::invokeMethod(list, "forceLayout");
    }
    // So do the columns of a page whose parts were just shown: a user
    // scrolls the page as the last frame laid it out, with them in.
    probePolishSubtree(list);
    const double origin = list->property("originY").toDouble() - list->property("topMargin").toDouble();
    const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
                       list->property("bottomMargin").toDouble() - list->height();
    const double target = std::clamp(list->property("contentY").toDouble() + distance, origin, std::max(origin, end));
    // The frame's work starts here: moving the content creates and places
    // the rows that come into view before the frame is drawn.
    if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
    list->setProperty("contentY", target);
    answerAfterNextFrame(QStringLiteral("scrolled ") + QString::number(list->property("contentY").toDouble(), 'f', 1));
    return {};
}

QString UiProbe::consoleLog(const QStringList& args, const QString& rest) {
    if (args.size() == 1) {
        return QStringLiteral("logged %1 %2 %3").arg(feed_.written).arg(feed_.lastMs).arg(feed_.lateMs);
    }
    bool countOk = false;
    bool intervalOk = false;
    const int count = args.value(1).toInt(&countOk);
    const qint64 interval = args.value(2).toLongLong(&intervalOk);
    // The texts: what follows the interval, blanks inside kept.
    static const QRegularExpression probeConsoleBlanks(QStringLiteral("\\s+"));
    const QString texts = rest.section(probeConsoleBlanks, 1);
    if (args.size() < 4 || !countOk || count < 1 || !intervalOk || interval < 0 || texts.isEmpty()) {
        return usage("consolelog <count> <interval-ms> <text>[|<text>...]");
    }
    if (feedTimer_.isActive()) return QStringLiteral("error consolelog running");
    feed_ = {};
    feed_.texts = texts.split(QLatin1Char('|'));
    feed_.count = count;
    feed_.intervalMs = interval;
    feed_.since.start();
    writeDueConsoleLines();
    if (feed_.written < feed_.count) feedTimer_.start(int(std::min<qint64>(interval, 1000)));
    return QStringLiteral("logging %1").arg(count);
}

void UiProbe::writeDueConsoleLines() {
    const qint64 now = feed_.since.elapsed();
    const qint64 due = feed_.intervalMs == 0 ? feed_.count : std::min<qint64>(feed_.count, now / feed_.intervalMs + 1);
    while (feed_.written < due) {
        const int n = feed_.written++;
        feed_.lateMs = std::max(feed_.lateMs, now - n * feed_.intervalMs);
        qv::consoleLog(feed_.texts[n % feed_.texts.size()] + QLatin1Char(' ') + QString::number(n));
    }
    feed_.lastMs = now;
    if (feed_.written >= feed_.count) feedTimer_.stop();
}

QString UiProbe::wheel(QQuickItem* list, double distance) {
    if (list->metaObject()->indexOfProperty("moving") < 0) {
        return QStringLiteral("error %1 is not a list").arg(list->objectName());
    }
    // A touchpad reports its stroke in small steps of pixels.
    constexpr double kStepPx = 40;
    const int steps = std::max(1, int(std::ceil(std::abs(distance) / kStepPx)));
    const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    const QPointF global = window_->mapToGlobal(centre);
    const auto send = [&](Qt::ScrollPhase phase, double pixels) {
        // Content goes up (contentY grows) for a stroke downwards, which
        // the events carry as a negative delta. Marked as the system's own
        // (a touchpad's), or a list reads the angle as a mouse wheel's
        // notches and moves by its own step instead of the pixels.
        const QPoint delta(0, -int(std::lround(pixels)));
        QWheelEvent event(centre, global, delta, delta, Qt::NoButton, Qt::NoModifier, phase, false,
                          Qt::MouseEventSynthesizedBySystem);
        wheelStampMs_ = std::max<quint64>(quint64(clock_.elapsed()), wheelStampMs_ + 16);
        event.setTimestamp(wheelStampMs_);
        QCoreApplication::sendEvent(window_, &event);
    };
    // The frame's work starts with the stroke, as for scroll.
    if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
    send(Qt::ScrollBegin, 0);
    // A stroke starts slowly, and a list starts following it only after
    // its first two steps; those are a pixel each here, so that the list
    // moves by the whole distance.
    send(Qt::ScrollUpdate, std::copysign(1.0, distance));
    send(Qt::ScrollUpdate, std::copysign(1.0, distance));
    double left = distance;
    for (int i = 0; i < steps; ++i) {
        const double step = i + 1 == steps ? left : std::copysign(kStepPx, distance);
        send(Qt::ScrollUpdate, step);
        left -= step;
    }
    send(Qt::ScrollEnd, 0);
    constexpr qint64 kStillWithinMs = 30'000;
    answerWhenStill(list, QDateTime::currentMSecsSinceEpoch() + kStillWithinMs);
    return {};
}

void UiProbe::answerWhenStill(QPointer<QQuickItem> list, qint64 deadlineMs) {
    awaitingFrame_ = true;
    if (list && list->property("moving").toBool()) {
        if (QDateTime::currentMSecsSinceEpoch() > deadlineMs) {
            awaitingFrame_ = false;
            answer(QStringLiteral("error still moving"));
            processLines();
            return;
        }
        QTimer::singleShot(5, this, [this, list, deadlineMs] { answerWhenStill(list, deadlineMs); });
        return;
    }
    if (!list) {
        awaitingFrame_ = false;
        answer(QStringLiteral("missing"));
        processLines();
        return;
    }
    answerAfterNextFrame(QStringLiteral("wheeled ") + QString::number(list->property("contentY").toDouble(), 'f', 1));
}

QQuickItem* UiProbe::rowItem(QQuickItem* list, int index, QString* error) {
    if (list->metaObject()->indexOfMethod("itemAtIndex(int)") < 0) {
        *error = QStringLiteral("error %1 is not a list").arg(list->objectName());
        return nullptr;
    }
    const int count = list->property("count").toInt();
    if (index >= count) {
        *error = QStringLiteral("error index %1 out of range (count %2)").arg(index).arg(count);
        return nullptr;
    }
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    if (!row) {
        *error = QStringLiteral("error row %1 is not in view").arg(index);
    }
    return row;
}

}  // namespace qv::app
