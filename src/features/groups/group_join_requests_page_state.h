#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

namespace qv {

class GroupChannel;

// The pending applications to join one group, as the server last listed
// them. Decisions are commands; the list is asked for again when the
// server confirms one, never edited here.
class GroupJoinRequestsPageState : public QObject {
    Q_OBJECT
    // [{requestId, applicantName, applicantAvatar, message}]
    Q_PROPERTY(QVariantList requests READ requests NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit GroupJoinRequestsPageState(std::shared_ptr<GroupChannel> groups, QObject* parent = nullptr);

    QVariantList requests() const { return requests_; }
    bool empty() const { return requests_.isEmpty(); }

    void start(const QString& conversationId);
    Q_INVOKABLE void close();
    Q_INVOKABLE void approve(const QString& requestId);
    Q_INVOKABLE void reject(const QString& requestId);

    void onGroupEvent(const QVariantMap& event);

Q_SIGNALS:
    void changed();

private:
    QString conversationId_;
    QVariantList requests_;
    bool open_ = false;
    QMetaObject::Connection subscription_;
    std::shared_ptr<GroupChannel> groups_;
};

}  // namespace qv
