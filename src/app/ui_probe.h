#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <optional>

class QQuickItem;

namespace qv::app {

// A line protocol on standard input for tests that drive the real binary
// (started with --ui-probe). Each command is one line, each answer one line
// on standard output; a command given wrong arguments, or naming something
// that is not there, answers "error ..." with the reason. Items are named
// by objectName and only visible items of the shown window count; a name
// "outer/inner" is the first "inner" inside the first "outer".
//
// The probe is a user's hand: a pointer command (click, clickrow, drag,
// press, release, hover, wheel) acts only where a hand could, and answers
// why not instead of acting: "hidden" (the item or a parent is invisible or
// fully transparent), "disabled", "zero size", "outside the window",
// "clipped by <name>" (a parent that clips cuts the point away), "covered by
// <objectName or type>" (the scene's hit test gives the press at that point
// to another item, or a modal popup is open over it). A press comes after a
// move onto its point, as with a mouse. Keys and text go where a keyboard's
// go, to the item with the active focus: type, keystroke, commit and key
// answer "no focus" unless the named item has it or holds the item that has
// (a click on a field gives it the focus). A pointer command on an item
// inside a page route still sliding in or out, or on one still faded out to
// nothing, waits, up to 5 s, until the route has settled and the item shows,
// as the navigator takes no input before and a user waits to see it.
//   find <name>                  "found" or "missing"
//   wait <name>                  "found" once the item is visible and a frame
//                                with it is drawn, "missing" after 30 s (later
//                                lines wait for the answer)
//   click <name> [right] [<x> <y>]
//                                presses and releases on the item's centre,
//                                or at that point of it (fractions of its size)
//   hover <name>                 moves the pointer onto the item's centre
//                                with no button held ("hovered")
//   press <name>, release <name> holds the left button down on the item's
//                                centre, and lets it go there
//   drag <name> <x1> <y1> <x2> <y2>
//                                presses at one point of the item (fractions
//                                of its size), moves to the other in steps
//                                and releases there, as a mouse drag
//   seen <name>                  what a user sees of it: "seen <text>", the
//                                text as drawn (an elided line as cut, a cut
//                                wrapped one marked "(cut)"; the texts of its
//                                visible parts for an item without one), when
//                                it is on screen and nothing drawn covers its
//                                centre; else why not, as for a pointer command
//   prop <name> <property>       "value <text>" (lists and maps as JSON)
//   itemtype <name>              "type <QML type name>"
//   keyboard <key>               presses the key wherever the focus is
//   key <name> <key>             presses the key on the focused item
//                                ("Return", "Escape", "Down", "Ctrl+A", "a")
//   type <name> <text>           types Latin text into the focused field, one
//                                key press and release per character
//   keystroke <name> <text>      the same, answered "typed" once the next
//                                frame is on screen; that frame counts from
//                                the first key (see frames)
//   commit <name> <text>         the text as an input method's commit into the
//                                focused field (Chinese, emoji)
//   scroll <list> <pixels>       moves a list's content by the distance (down
//                                when positive, clamped to its ends); answers
//                                "scrolled <contentY>" after the next frame
//   wheel <list> <pixels>        scrolls a list as a touchpad's two-finger
//                                stroke over its centre (down when positive):
//                                wheel events that begin, move by the distance
//                                and end, so the list's own drag and movement
//                                signals fire; answers "wheeled <contentY>"
//                                once the list has stopped moving and the
//                                next frame is drawn
//   row <list> <index> <prop>    "value <text>": a property of the delegate
//                                shown at that index
//   clickrow <list> <index> [left|right] [name]
//                                brings the row into view and clicks it, or
//                                the visible item of that name inside it
//   call <name> <function> [text]    runs a function of the item (a QML
//                                function taking the text, or none) for
//                                actions whose own gesture lives elsewhere
//   frames                       "frames <count> <mean> <p50> <p99> <max>":
//                                the frames drawn since the last call, each
//                                the milliseconds from the start of its work
//                                (a scroll step, a keystroke, a click or the
//                                frame's own start) to its swap
//   choosefile <path>            the open file dialog on screen takes the file
//                                ("chosen"; "error no file dialog" while none is)
//   resize <width> <height>      sizes the window
//   grab <path>                  saves the window as a picture
//   rss                          the resident memory in KiB
//   consolelog <count> <interval-ms> <text>[|<text>...]
//                                writes <count> lines through the client's
//                                console log, as its own parts write them:
//                                the texts in turn, each followed by a blank
//                                and the line's number; the first at once,
//                                then one every <interval-ms> on schedule (a
//                                line a busy turn made late goes out with the
//                                next); answers "logging <count>" at once
//   consolelog                   "logged <written> <elapsed-ms> <late-ms>":
//                                the lines of the last run written so far,
//                                the time from its first line to its last,
//                                and the most it fell behind its schedule
//   quit                         ends the application
class UiProbe : public QObject {
public:
    explicit UiProbe(QQuickWindow* window);

private:
    void readCommands();
    void processLines();
    QString handle(const QString& line);
    QString handleOnWindow(const QString& command, const QStringList& args, const QString& rest);
    // The command families of handleOnWindow; none: not a command of the family.
    std::optional<QString> windowCommand(const QString& command, const QStringList& args);
    std::optional<QString> pointerCommand(const QString& command, const QStringList& args, QQuickItem* item);
    std::optional<QString> readCommand(const QString& command, const QStringList& args, QQuickItem* item);
    std::optional<QString> textCommand(const QString& command, const QStringList& args, const QString& rest,
                                       QQuickItem* item);
    std::optional<QString> listCommand(const QString& command, const QStringList& args, QQuickItem* item);
    void pollWait();
    void answer(const QString& text);
    // The reply goes out once the next frame is on screen; lines after it
    // wait until then.
    void answerAfterNextFrame(const QString& reply);
    QString scroll(QQuickItem* list, double distance);
    QString seen(QQuickItem* item);
    QString consoleLog(const QStringList& args, const QString& rest);
    void writeDueConsoleLines();
    QString wheel(QQuickItem* list, double distance);
    // Answers once the list has stopped moving, after the next frame.
    void answerWhenStill(QPointer<QQuickItem> list, qint64 deadlineMs);
    QQuickItem* rowItem(QQuickItem* list, int index, QString* error);

    // A pointer command whose target is inside a page route still moving:
    // the line waits (held_), since the navigator takes no input until the
    // route has settled, and a click then would fall on nothing.
    bool holdForRoute(const QString& line);
    // Holds the lines until the next frame is on screen (or a bound passes).
    void holdForNextFrame();
    bool held_ = false;
    qint64 holdDeadline_ = 0;
    // The line last held to see its target stand still, and where the
    // target stood then (its place, size and what a press there reaches).
    QString settlingLine_;
    QString settlingPlace_;

    QString waitingFor_;
    qint64 waitDeadline_ = 0;
    QMetaObject::Connection frameConnection_;
    bool awaitingFrame_ = false;

    QElapsedTimer clock_;
    qint64 frameStartNs_ = -1;
    QList<qint64> frameNs_;
    // The last wheel event's time stamp: a list measures a stroke by the
    // time between its events, so each one is stamped later than the last.
    quint64 wheelStampMs_ = 0;

    // The lines of the running consolelog command.
    struct ConsoleFeed {
        QStringList texts;
        int count = 0;
        int written = 0;
        qint64 intervalMs = 0;
        QElapsedTimer since;
        qint64 lastMs = 0;
        qint64 lateMs = 0;
    } feed_;
    QTimer feedTimer_;

    QPointer<QQuickWindow> window_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

}  // namespace qv::app
