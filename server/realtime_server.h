#pragma once

#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <random>

class QWebSocket;
class QWebSocketServer;

namespace qv::server {

class AccountStore;
class GroupDirectory;
class ServerDatabase;

// One frame a client sent after it authenticated.
struct RealtimeFrame {
    qint64 userId = 0;
    QVariantMap event;
    bool binary = false;
    int connection = 0;  // 1 for the first socket the server accepted, 2 ...
};

// The real-time side of the local server: WebSocket "/v3" on 127.0.0.1.
// The first frame of a socket must be the JSON authentication frame with the
// client's bearer token; the answer negotiates the framing (JSON text, or
// binary envelopes when the client asks for them and the server offers them).
// Chat messages get a per-conversation sequence number, an acknowledgement to
// the sender and a "new_message" to every other member that is connected.
// Conversations, messages, read points and settings are kept in the server's
// database (see realtime_state.cpp): a server started on a kept file goes on
// with the next id and seq. The switches below let tests break the
// connection on purpose.
class RealtimeServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/v3";

    explicit RealtimeServer(AccountStore& accounts, QObject* parent = nullptr);
    ~RealtimeServer() override;

    // Listens on 127.0.0.1:port (0: any free port).
    bool start(quint16 port = 0, QString* error = nullptr);
    quint16 port() const;
    // "ws://127.0.0.1:<port>/v3".
    QString url() const;

    // Sockets opened under "/rtc" go to this handler (the room relay).
    void setRtcSocketHandler(std::function<void(QWebSocket*)> handler) { rtcHandler_ = std::move(handler); }

    // Fault switches.
    void setOfferProtobuf(bool offer) { offerProtobuf_ = offer; }
    // Reads frames but writes nothing at all (no pong, no answers).
    void setSilent(bool silent) { silent_ = silent; }
    // Every outbound frame leaves this much later (real time).
    void setFrameDelayMs(int ms) { delayMs_ = ms; }
    // Authentication frames are read but not answered until released, so
    // that a client stays connected and unauthenticated meanwhile.
    void setHoldAuth(bool hold) { holdAuth_ = hold; }
    // A stalled backend behind a live gateway: every frame read from now on
    // (authentication included) waits unhandled, in arrival order, until
    // resume(); only pings are answered, so that clients keep their
    // connection meanwhile.
    void freeze() { frozen_ = true; }
    // Handles the waiting frames in the order they came, those of sockets
    // that have closed meanwhile being lost, and handles new frames at once
    // again.
    void resume();
    // The types of the frames waiting while frozen, in arrival order.
    QStringList frozenFrameTypes() const;
    int heldAuthCount() const { return static_cast<int>(heldAuth_.size()); }
    // Answers the held authentication frames whose sockets are still open
    // and stops holding.
    void releaseHeldAuth();
    // Chat messages are stored and delivered as usual, but the sender's
    // acknowledgement waits until released.
    void setHoldChatAcks(bool hold) { holdAcks_ = hold; }
    int heldChatAckCount() const { return static_cast<int>(heldAcks_.size()); }
    // Writes the held acknowledgements of these clientMessageIds (all when
    // none is named) to their sockets, when still open.
    void releaseHeldChatAcks(const QStringList& clientMessageIds = {});
    // Commands other than pings are refused with an "error" "rate_limited".
    void setRateLimited(bool limited) { rateLimited_ = limited; }
    // Closes every socket.
    void dropAll();
    // Aborts the sockets of a user at random points: after a frame from the
    // user or before a frame to the user, each time with this chance, at
    // most maxDrops times (the same seed gives the same points).
    // Closes the sockets of one user.
    void dropUser(qint64 userId);
    // Commands of these types are read (and logged) but have no effect and
    // get no answer.
    void setIgnoredTypes(const QStringList& types) { ignoredTypes_ = types; }
    // History and sync answers of the conversation leave these seqs out, as
    // a backend that lost them would (holes that never fill).
    void setHeldBackSeqs(const QString& conversationId, const QSet<qint64>& seqs) { heldBack_[conversationId] = seqs; }
    // Commands of this type are refused with this "error" event (its
    // requestType and requestId filled from the command); an empty event
    // lifts the refusal.
    void setRefusal(const QString& type, const QVariantMap& error) {
        if (error.isEmpty()) {
            refusals_.remove(type);
        } else {
            refusals_.insert(type, error);
        }
    }
    // Decides whether a chat message may be delivered: a refusal {code,
    // message} is answered as "message_send_failed" and nothing is stored.
    // Without a guard every message is delivered.
    using ChatGuard = std::function<std::optional<QVariantMap>(qint64 senderId, const QString& conversationId)>;
    void setChatGuard(ChatGuard guard) { chatGuard_ = std::move(guard); }
    // Further guards (groups): asked after the chat guard, the first refusal
    // wins.
    void addChatGuard(ChatGuard guard) { extraChatGuards_.append(std::move(guard)); }
    // Handlers of further commands (groups): the first that answers true
    // has taken the command.
    using CommandHandler = std::function<bool(qint64 userId, const QVariantMap& command)>;
    void addCommandHandler(CommandHandler handler) { commandHandlers_.append(std::move(handler)); }
    // Stores a message as if the sender had sent it (no push, no ack).
    QVariantMap appendMessage(const QString& conversationId, qint64 senderId, const QString& content,
                              const QString& clientMessageId = {}, int contentType = 0);
    void setRandomDrops(qint64 userId, double chance, int maxDrops, quint32 seed = 1);
    // Drops the user's connection at every n-th frame it sends or is sent
    // once authenticated (counted over all its connections), maxDrops times.
    void setDropEvery(qint64 userId, int frames, int maxDrops);
    int randomDropsDone() const { return dropsDone_; }
    // Writes an event to the sockets of a user (0: every authenticated
    // socket) in each socket's framing.
    void pushEvent(qint64 userId, const QVariantMap& event);
    void pushRawText(qint64 userId, const QString& text);
    void pushRawBinary(qint64 userId, const QByteArray& bytes);

    // Only these users receive the conversation's messages; without an
    // entry every other connected user does.
    void setConversationMembers(const QString& conversationId, const QList<qint64>& userIds);
    // Stores count messages of senderId in the conversation (seqs after the
    // current ones) without sending them to anyone.
    void seedMessages(const QString& conversationId, qint64 senderId, int count);

    // Conversation state per user (realtime_conversations.cpp).
    // The groups: made only through createGroup, which gives the group its
    // owner (the first id) and members; the group service and the
    // conversation views below both read these records.
    GroupDirectory& groups() const { return *groups_; }
    // A new group (an empty id takes the next "grp_<n>"); its members get it
    // in their lists as type 1. Answers the group's id.
    QString createGroup(const QString& conversationId, const QString& name, const QList<qint64>& memberIds,
                        int maxMembers = 5000);
    // The group's record changed (members, name) or went: who receives its
    // messages follows.
    void groupChanged(const QString& conversationId);
    bool isGroup(const QString& conversationId) const;
    // The user's deletion: the conversation leaves the user's list and its
    // history up to now is hidden; a later message brings it back.
    // Answers {"isFriend", "hiddenBeforeSeqId", "deleted"}; deleted is false
    // for a conversation the user is not in.
    QVariantMap deleteConversationFor(qint64 userId, const QString& conversationId);
    // Hides the history up to now for the user: {"isFriend",
    // "hiddenBeforeSeqId" (the seq cleared up to), "deleted" false}; nothing
    // when the user is not a member.
    std::optional<QVariantMap> clearHistoryFor(qint64 userId, const QString& conversationId);
    // Pin and mute commands of these conversations are refused (tests).
    void setRefusedSettings(const QStringList& conversationIds) { refusedSettings_ = conversationIds; }
    // Fills accounts with conversations: the demo trio's chats and group,
    // or count one-to-one conversations of messagesEach messages for a
    // benchmark account.
    void seedDemoConversations(qint64 demo1, qint64 demo2, qint64 demo3);
    // The official account's channel with each follower: the conversation
    // of the two, listed to the follower as type 2, with the account's
    // welcome posts unless the channel exists already.
    void seedOfficialChannels(qint64 officialId, const QList<qint64>& followerIds);
    // Conversations of the bulk account that exist already are kept as
    // they are.
    void seedBulkConversations(qint64 userId, int count, int messagesEach);
    struct ConversationSettings {
        bool pinned = false;
        bool muted = false;
        QVariant peerRemark;
        qint64 hiddenBeforeSeq = 0;
        bool deleted = false;
    };
    ConversationSettings settingsOf(qint64 userId, const QString& conversationId) const {
        return settings_.value(userId).value(conversationId);
    }

    // The conversation's pinned messages, the latest pin first, as the pin
    // events carry them.
    QVariantList pinnedList(const QString& conversationId) const;
    // Who may recall and delete for everyone the messages of others in a
    // conversation (the group hub sets it: owners and admins); without a
    // check only senders.
    using ModeratorCheck = std::function<bool(qint64 userId, const QString& conversationId)>;
    void setModeratorCheck(ModeratorCheck check) { moderatorCheck_ = std::move(check); }
    bool isConversationMember(const QString& conversationId, qint64 userId) const {
        return isMember(conversationId, userId);
    }
    QList<qint64> conversationMembers(const QString& conversationId) const { return members_.value(conversationId); }

    // Observation.
    QList<QVariantMap> authFrames() const { return authFrames_; }
    QList<RealtimeFrame> frames() const { return frames_; }
    QList<RealtimeFrame> framesOfType(const QString& type) const;
    void clearFrames() { frames_.clear(); }
    int openSockets() const;
    // The user has an authenticated socket.
    bool isOnline(qint64 userId) const { return !recipients(userId).isEmpty(); }
    int authenticatedSockets() const;
    int socketsAccepted() const { return accepted_; }
    QVariantList storedMessages(const QString& conversationId) const;
    // The frames one socket sent after authenticating, in order.
    QList<QVariantMap> framesOfConnection(int connection) const;
    // The sockets of a user in the order they authenticated.
    QList<int> connectionsOf(qint64 userId) const;
    qint64 readPoint(qint64 userId, const QString& conversationId) const;
    // Server time of the last change of a conversation (message or read
    // point), epoch ms.
    qint64 updatedAt(const QString& conversationId) const { return updatedAt_.value(conversationId, 0); }

Q_SIGNALS:
    void frameReceived(qint64 userId, const QVariantMap& event);
    // The last authenticated socket of the user closed.
    void userOffline(qint64 userId);
    // A socket of the user authenticated.
    void userAuthenticated(qint64 userId);

private:
    struct Session;

    void onNewConnection();
    void acceptSocket(QWebSocket* socket);
    void onText(Session* session, const QString& text);
    void onBinary(Session* session, const QByteArray& bytes);
    void handleAuth(Session* session, const QVariantMap& frame);
    void handleBatchSync(Session* session, const QVariantMap& command);
    void handleCommand(Session* session, const QVariantMap& command);
    void handleChatMessage(Session* session, const QVariantMap& command);
    void writeChatAck(Session* session, const QVariantMap& message);
    // A stored new message: the acknowledgement to its sender, "new_message"
    // to the other members.
    void relayNewMessage(Session* session, const QString& conversationId, const QVariantMap& message);
    // message_recall, message_delete, message_forward, pin_message and
    // unpin_message (realtime_message_actions.cpp); false for other types.
    bool handleMessageCommand(Session* session, const QVariantMap& command);
    // The message is shown to the user (0: to everyone): not deleted for
    // all, nor by the user for themself.
    static bool visibleTo(const QVariantMap& message, qint64 userId);
    qsizetype indexOfMessage(const QString& conversationId, const QString& messageId) const;
    std::optional<QString> conversationOfMessage(const QString& messageId) const;
    // Writes the event to every connected socket of the conversation's members.
    void tellMembers(const QString& conversationId, const QVariantMap& event);
    void refuseCommand(Session* session, const QVariantMap& command, const QString& code, const QString& message);
    Session* sessionOfConnection(int connection) const;
    void relayTyping(Session* session, const QVariantMap& command);
    // presence_query, and the push of a change (realtime_presence.cpp).
    void answerPresence(Session* session, const QVariantMap& command);
    void announcePresence(qint64 userId, bool online);
    // The sync commands (lists, history, read points); false for other types.
    bool handleSyncCommand(Session* session, const QVariantMap& command);
    // set_conversation_pin, _mute, _peer_remark; false for other types.
    bool handleConversationCommand(Session* session, const QVariantMap& command);
    // get_active_sessions, terminate_session, terminate_all_other_sessions
    // (realtime_sessions.cpp); false for other types.
    bool handleSessionCommand(Session* session, const QVariantMap& command);
    // Ends one login session: its row goes, its sockets are told and closed.
    void endLoginSession(const QString& token);
    // The row with the user's own settings; nothing when the user deleted it.
    std::optional<QVariantMap> listedRow(qint64 userId, const QString& conversationId) const;
    QVariantList conversationList(qint64 userId, qint64 afterTimestamp, int limit) const;
    QVariantMap conversationRow(qint64 userId, const QString& conversationId) const;
    void raiseReadPoint(qint64 userId, const QString& conversationId, qint64 seq);
    // The kept state (realtime_state.cpp): read once the file is open, each
    // change written at once.
    void loadState();
    bool persistent() const;
    void inStateTransaction(const std::function<void()>& fn);
    void saveConversation(const QString& conversationId);
    void saveMessage(const QVariantMap& message);
    void saveReadPoint(qint64 userId, const QString& conversationId);
    void saveSettings(qint64 userId, const QString& conversationId);
    // A new message of the sender with the next id and seq (the fields
    // given, contentType 0 and createdAt now unless given), stored; the
    // sender becomes a member.
    void seedDemoHistory(qint64 demo1, qint64 demo2, qint64 demo3);
    QVariantMap storeNewMessage(const QString& conversationId, qint64 senderId, QVariantMap fields);
    bool maybeDrop(Session* session);
    void retire(Session* session);
    bool isMember(const QString& conversationId, qint64 userId) const;
    void write(Session* session, const QVariantMap& event);
    void writeNow(QWebSocket* socket, bool binary, const QByteArray& payload);
    QList<Session*> recipients(qint64 userId) const;

    AccountStore& accounts_;
    ServerDatabase& db_;
    bool stateLoaded_ = false;
    std::unique_ptr<QWebSocketServer> server_;
    std::function<void(QWebSocket*)> rtcHandler_;
    QList<Session*> sessions_;
    QList<Session*> retired_;  // dropped, freed on the next turn or with the server
    QList<QVariantMap> authFrames_;
    QList<RealtimeFrame> frames_;
    QHash<QString, QList<qint64>> members_;
    QHash<QString, qint64> seqs_;
    QHash<QString, QVariantList> messages_;
    QSet<QString> fixedMembers_;
    QHash<qint64, QHash<QString, qint64>> readPoints_;
    QHash<QString, qint64> updatedAt_;
    QHash<int, qint64> connectionUsers_;
    QList<int> authOrder_;
    qint64 dropUser_ = 0;
    double dropChance_ = 0;
    int dropsLeft_ = 0;
    int dropEvery_ = 0;  // 0: drops are random (dropChance_)
    int framesSinceDrop_ = 0;
    int dropsDone_ = 0;
    std::mt19937 dropRandom_;
    qint64 nextMessageId_ = 1;
    int accepted_ = 0;
    bool offerProtobuf_ = true;
    bool silent_ = false;
    bool holdAuth_ = false;
    bool holdAcks_ = false;
    struct HeldFrame {
        int connection = 0;
        QVariantMap frame;
    };
    QList<HeldFrame> heldAuth_;
    struct FrozenFrame {
        int connection = 0;
        bool binary = false;
        QString text;
        QByteArray bytes;
        QString type;
    };
    bool frozen_ = false;
    QList<FrozenFrame> frozenFrames_;
    // False when the frame was kept for resume().
    bool takeWhileFrozen(Session* session, FrozenFrame frame, const QVariantMap& decoded);
    QList<HeldFrame> heldAcks_;
    bool rateLimited_ = false;
    QStringList ignoredTypes_;
    QHash<QString, QSet<qint64>> heldBack_;
    QHash<QString, QVariantMap> refusals_;
    ChatGuard chatGuard_;
    QList<ChatGuard> extraChatGuards_;
    QList<CommandHandler> commandHandlers_;
    ModeratorCheck moderatorCheck_;
    QHash<qint64, QHash<QString, ConversationSettings>> settings_;
    std::unique_ptr<GroupDirectory> groups_;
    QHash<qint64, QSet<qint64>> presenceWatchers_;  // user -> who asked about them
    QStringList refusedSettings_;
    QHash<QString, qint64> sessionActiveAt_;  // token -> last authentication, epoch ms
    int delayMs_ = 0;
};

}  // namespace qv::server
