#include "app/ui_probe.h"

#include "core/logging/console_log_buffer.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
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
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    default: break;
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

void probeSendClick(QQuickWindow* window, QQuickItem* item, Qt::MouseButton button) {
    probeLayOut(window);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = window->mapToGlobal(centre);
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
    probeLayOut(window);
    const auto at = [item](QPointF f) { return item->mapToScene(QPointF(f.x() * item->width(), f.y() * item->height())); };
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
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= kSteps; ++i) {
        send(QEvent::MouseMove, start + (end - start) * (double(i) / kSteps), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// The receiver of key events for an item: the window when the item took
// the focus (so unhandled keys travel up as a user's would), else the item.
QObject* probeFocus(QQuickWindow* window, QQuickItem* item) {
    item->forceActiveFocus(Qt::OtherFocusReason);
    return window->activeFocusItem() == item ? static_cast<QObject*>(window) : static_cast<QObject*>(item);
}

bool probeParseIndex(const QString& text, int* index) {
    bool ok = false;
    *index = text.toInt(&ok);
    return ok && *index >= 0;
}

}  // namespace

UiProbe::UiProbe(QQuickWindow* window)
    : window_(window), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &UiProbe::readCommands);
    feedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&feedTimer_, &QTimer::timeout, this, &UiProbe::writeDueConsoleLines);
    clock_.start();
    if (window_) {
        // Direct: the software renderer draws on this thread, and the times
        // must be taken when the signals fire, not when a queue delivers them.
        connect(window_, &QQuickWindow::beforeFrameBegin, this, [this] {
            if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
        }, Qt::DirectConnection);
        connect(window_, &QQuickWindow::frameSwapped, this, [this] {
            if (frameStartNs_ >= 0) frameNs_.append(clock_.nsecsElapsed() - frameStartNs_);
            frameStartNs_ = -1;
        }, Qt::DirectConnection);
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
    for (QQuickItem* at = findVisiblePath(window_->contentItem(), args[1]); at && !moving; at = at->parentItem()) {
        moving = at->inherits("QQuickStackView") && at->property("busy").toBool();
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!moving) {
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
    *connection = connect(window_, &QQuickWindow::frameSwapped, this, [this, connection, done, reply] {
        if (*done) {
            return;
        }
        *done = true;
        disconnect(*connection);
        awaitingFrame_ = false;
        answer(reply);
        processLines();
    }, Qt::QueuedConnection);
    window_->update();
}

void UiProbe::pollWait() {
    if (waitingFor_.isEmpty() || frameConnection_) {
        return;
    }
    if (window_ && window_->isExposed() && findVisible(window_->contentItem(), waitingFor_)) {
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
    static const QStringList known{"find", "click", "set", "prop", "itemtype", "key", "type", "keystroke",
                                   "commit", "scroll", "wheel", "row", "clickrow", "call", "resize", "grab", "drag", "press", "release",
                                   "hover"};
    if (!known.contains(command)) {
        return QStringLiteral("error unknown command ") + command;
    }
    // Nothing of a window that is not shown yet can be seen or clicked.
    if (!window_->isExposed()) {
        return command == u"find" ? QStringLiteral("missing") : QStringLiteral("error window not shown");
    }
    return handleOnWindow(command, args, rest);
}

QString UiProbe::handleOnWindow(const QString& command, const QStringList& args, const QString& rest) {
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
#if defined(__SANITIZE_ADDRESS__)
        // The software scene graph of Qt 6.4 keeps the textures it makes for
        // a grab after the window is gone.
        __lsan::ScopedDisabler keptByQt;
#endif
        return window_->grabWindow().save(args.mid(1).join(QLatin1Char(' '))) ? QStringLiteral("grabbed")
                                                                                : QStringLiteral("error grab");
    }

    // Every other command names an item first.
    if (args.size() < 2) {
        return QStringLiteral("error usage: %1 <objectName> ...").arg(command);
    }
    QQuickItem* item = findVisiblePath(window_->contentItem(), args[1]);
    if (command == u"find") {
        if (args.size() != 2) return usage("find <objectName>");
        return item ? QStringLiteral("found") : QStringLiteral("missing");
    }
    const auto buttonOf = [](const QString& word, Qt::MouseButton* button) {
        if (word.isEmpty() || word == u"left") *button = Qt::LeftButton;
        else if (word == u"right") *button = Qt::RightButton;
        else return false;
        return true;
    };
    if (command == u"click") {
        Qt::MouseButton button = Qt::LeftButton;
        if (args.size() > 3 || !buttonOf(args.value(2), &button)) return usage("click <objectName> [left|right]");
        if (!item) return QStringLiteral("missing");
        // A click's frame counts from the click: its handling, the bindings
        // and layouts it causes, then the drawing.
        if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
        probeSendClick(window_, item, button);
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
        probeSendDrag(window_, item, {f[0], f[1]}, {f[2], f[3]});
        return QStringLiteral("dragged");
    }
    if (command == u"press" || command == u"release") {
        // "press <objectName>" holds the left button down on the item's
        // centre; "release <objectName>" lets it go there (a hold).
        if (args.size() != 2) return usage("press|release <objectName>");
        if (!item) return QStringLiteral("missing");
        probeLayOut(window_);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = window_->mapToGlobal(centre);
        const bool down = command == u"press";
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
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QMouseEvent move(QEvent::MouseMove, centre, centre, window_->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &move);
        return QStringLiteral("hovered");
    }
    if (command == u"set") {
        // "set <objectName> <text>": the item's text, as if typed (the text
        // may be empty).
        if (!item) return QStringLiteral("missing");
        if (item->metaObject()->indexOfProperty("text") < 0) return QStringLiteral("error no property text");
        item->setProperty("text", rest);
        return QStringLiteral("set");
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
    if (command == u"key") {
        if (args.size() != 3) return usage("key <objectName> <key>");
        const QKeySequence sequence(args[2], QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            return QStringLiteral("error unknown key ") + args[2];
        }
        if (!item) return QStringLiteral("missing");
        const Qt::Key key = sequence[0].key();
        const Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
        const QString text = probeKeyText(key, modifiers);
        QObject* target = probeFocus(window_, item);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
        return QStringLiteral("pressed");
    }
    if (command == u"type" || command == u"keystroke" || command == u"commit") {
        if (rest.isEmpty()) return QStringLiteral("error usage: %1 <objectName> <text>").arg(command);
        if (!item) return QStringLiteral("missing");
        if (!(item->flags() & QQuickItem::ItemAcceptsInputMethod)) {
            return QStringLiteral("error %1 takes no text input").arg(args[1]);
        }
        QObject* target = probeFocus(window_, item);
        if (command == u"commit") {
            QInputMethodEvent commit;
            commit.setCommitString(rest);
            QCoreApplication::sendEvent(item, &commit);
            return QStringLiteral("committed");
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
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
            QCoreApplication::sendEvent(target, &release);
        }
        if (timed) {
            answerAfterNextFrame(QStringLiteral("typed"));
            return {};
        }
        return QStringLiteral("typed");
    }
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
        return wheel(item, distance);
    }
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
    if (command == u"row" || command == u"clickrow") {
        int index = 0;
        const bool isRow = command == u"row";
        Qt::MouseButton button = Qt::LeftButton;
        if (isRow ? args.size() != 4 : (args.size() < 3 || args.size() > 5 || !buttonOf(args.value(3), &button))) {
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
        if (frameStartNs_ < 0) frameStartNs_ = clock_.nsecsElapsed();
        probeSendClick(window_, row, button);
        return QStringLiteral("clicked");
    }
    return QStringLiteral("error unknown command ") + command;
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
