#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::meetings {

class MeetingFloating;
class MeetingFrameChannel;

struct MeetingReaction {
    QString id;  // the sender and the frame's timestamp as sent, joined by "_"
    QString senderId;
    QString senderName;
    QString emoji;
    // None when a key has the wrong type.
    static std::optional<MeetingReaction> read(const QVariantMap& frame);
};

// The emojis thrown in the meeting: the latest ten, each also announced
// once as it comes. UI thread.
class MeetingEmojiService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int reactionCount READ reactionCount NOTIFY reactionsChanged)
public:
    static constexpr int kMaxReactions = 10;

    static MeetingEmojiService& instance();
    explicit MeetingEmojiService(MeetingFrameChannel* channel = nullptr, QObject* parent = nullptr);

    void attachTo(MeetingFloating& session);

    Q_INVOKABLE void start();
    // Both non-empty, else only a log line.
    Q_INVOKABLE void sendReaction(const QString& meetingId, const QString& emoji);
    void removeReaction(const QString& id);
    void reset();
    void onMessage(const QVariantMap& event);

    const QList<MeetingReaction>& reactions() const { return reactions_; }
    int reactionCount() const { return int(reactions_.size()); }
    bool subscribed() const { return bool(subscription_); }

Q_SIGNALS:
    void reactionsChanged();
    // After the list took it.
    void reactionArrived(const qv::meetings::MeetingReaction& reaction);

private:
    MeetingFrameChannel* channel_;
    QList<MeetingReaction> reactions_;
    QMetaObject::Connection subscription_;
};

// One rising emoji: its size, where in the right third it starts and how
// far it sways.
struct ParticleSpec {
    QString id;
    QString emoji;
    double fontSize = 24;
    double x = 0;
    double wobble = 8;
};

// The particles over the stage, at most ten, one per announced reaction;
// a particle that has risen takes every particle and reaction of its id
// with it. The random numbers come from a generator a test may seed.
class ReactionOverlayState : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The emoji of the latest particle, kept after it has risen.
    Q_PROPERTY(QString lastEmoji READ lastEmoji NOTIFY countChanged)
public:
    static constexpr int kMaxParticles = 10;
    enum Role { ParticleIdRole = Qt::UserRole + 1, EmojiRole, FontSizeRole, XRole, WobbleRole, SerialRole };

    explicit ReactionOverlayState(MeetingEmojiService* service = nullptr, QObject* parent = nullptr);
    explicit ReactionOverlayState(quint32 seed, MeetingEmojiService* service = nullptr, QObject* parent = nullptr);

    ParticleSpec makeSpec(const MeetingReaction& reaction);
    void onReaction(const MeetingReaction& reaction);
    Q_INVOKABLE void particleDone(const QString& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<ParticleSpec>& particles() const { return particles_; }
    QString lastEmoji() const { return lastEmoji_; }

Q_SIGNALS:
    void countChanged();

private:
    MeetingEmojiService* service_;
    QRandomGenerator random_;
    QList<ParticleSpec> particles_;
    QList<quint64> serials_;
    quint64 nextSerial_ = 1;
    QString lastEmoji_;
};

}  // namespace qv::meetings

Q_DECLARE_METATYPE(qv::meetings::MeetingReaction)
