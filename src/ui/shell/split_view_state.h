#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace qv::ui {

// The list/detail split of the wide home layout: the rail (64 px), the list
// pane at a fraction of what is left after the rail and the 6 px divider,
// and the detail pane taking the rest. The fraction is kept only while the
// view lives; the mode it is first given fixes the initial fraction, a later
// mode only changes the minimum list width (tablet <-> desktop keeps the
// fraction).
class SplitViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY layoutChanged)
    Q_PROPERTY(double totalWidth READ totalWidth WRITE setTotalWidth NOTIFY layoutChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY layoutChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY layoutChanged)
    Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY layoutChanged)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY layoutChanged)
    Q_PROPERTY(double minimumListWidth READ minimumListWidth NOTIFY layoutChanged)

public:
    static constexpr double kRailWidth = 64;
    static constexpr double kDividerWidth = 6;
    static constexpr double kMaximumFraction = 0.5;

    explicit SplitViewState(QObject* parent = nullptr);

    // A LayoutMode index (tablet or desktop).
    int mode() const { return mode_; }
    void setMode(int mode);
    double totalWidth() const { return totalWidth_; }
    void setTotalWidth(double width);

    double fraction() const { return fraction_; }
    bool dragging() const { return dragging_; }
    double minimumListWidth() const;
    double available() const { return totalWidth_ - kRailWidth - kDividerWidth; }
    // False when the width left is not more than the minimum list width: the
    // list then takes all of it, without divider or detail pane.
    bool showsDetail() const { return available() > minimumListWidth(); }
    double listWidth() const;

    Q_INVOKABLE void dragStart();
    Q_INVOKABLE void dragUpdate(double dx);
    Q_INVOKABLE void dragEnd();

Q_SIGNALS:
    void layoutChanged();

private:
    double clampFraction(double fraction) const;

    int mode_ = -1;
    double totalWidth_ = 0;
    double fraction_ = 0.3;
    bool dragging_ = false;
};

}  // namespace qv::ui
