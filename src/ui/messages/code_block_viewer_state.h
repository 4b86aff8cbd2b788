#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace qv::ui {

// The copy button of a code block: copies the code (tabs kept), says
// "已复制" for 2 s, or "复制失败" when the clipboard refused it. A block
// removed within the 2 s takes its timer along.
class CodeBlockViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
public:
    static constexpr qint64 kCopiedMs = 2000;

    explicit CodeBlockViewerState(QObject* parent = nullptr);
    bool copied() const { return copied_; }
    Q_INVOKABLE void copyCode(const QString& code);
    QCoro::Task<void> runCopy(QString code);

Q_SIGNALS:
    void copiedChanged();

private:
    void setCopied(bool copied);

    bool copied_ = false;
    Timer reset_;
};

}  // namespace qv::ui
