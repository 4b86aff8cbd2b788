#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class GroupChannel;

// The announcements page of one group: the list as the server last sent
// it (the page never edits it), publishing and deleting for managers.
// The conversation map it was opened with gets the newest stored form
// back under "announcement" (conversationUpdated).
class GroupAnnouncementsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList announcements READ announcements NOTIFY changed)
    Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    // The group's stored conversation row, when there is one.
    using RowLoader = std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)>;

    explicit GroupAnnouncementsPageState(std::shared_ptr<GroupChannel> groups, QObject* parent = nullptr);

    QVariantList announcements() const { return announcements_; }
    bool canManage() const { return canManage_; }
    bool empty() const { return announcements_.isEmpty(); }
    QVariantMap conversation() const { return conversation_; }

    // myUserId: the signed-in user's id, empty when unknown.
    void start(const QVariantMap& conversation, const QString& myUserId, RowLoader loader = {});
    Q_INVOKABLE void close();
    // The publish dialog's "确定": tags stripped; nothing is sent for a
    // text that is blank after that. False when nothing was sent.
    Q_INVOKABLE bool publish(const QString& text);
    Q_INVOKABLE void deleteAnnouncement(const QString& announcementId);
    // The time line of a card (local time).
    Q_INVOKABLE QString timeLine(const QVariant& publishedAt) const;
    // Whether a card shows its delete button.
    Q_INVOKABLE bool canDelete(const QString& announcementId) const;

    void onGroupEvent(const QVariantMap& event);

Q_SIGNALS:
    void changed();
    void conversationUpdated(const QVariantMap& conversation);

private:
    QCoro::Task<void> loadStored(RowLoader loader);
    void applyStored(const QString& stored);

    QVariantMap conversation_;
    QVariantList announcements_;
    bool canManage_ = false;
    bool open_ = false;
    QMetaObject::Connection subscription_;
    std::shared_ptr<GroupChannel> groups_;
};

}  // namespace qv
