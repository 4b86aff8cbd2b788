/*
 * Runs one room of a call at a time: JSON control frames go over a web socket on the UI thread,
 * media goes as datagrams over one UDP socket. Outgoing streams call sendPacket from their
 * streaming threads; a receiving thread finds the member by the index in the header and feeds that
 * member's decoder, which the UI thread makes on the first packet. Decoded pictures come back to
 * the UI thread through queued calls. While the receiving thread runs, the map of remote members
 * changes only on the UI thread and under the receive lock.
 */
#include <gst/gst.h>

#include "platform/linux/rtc/gstreamer_rtc_engine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QHostAddress>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/linux/rtc/gst_rtc_streams.h"
#include "platform/rtc/rtc_frame_mailbox.h"
#include "platform/rtc/rtc_relay_wire.h"
#include "platform/rtc/rtc_video_sinks.h"

namespace qv::platform {

namespace wire = rtc_wire;

// What the engine knows of one other member of the room. addRemote makes it, and removeRemote or
// the destructor frees it, together with its decoders.
struct GstreamerRtcEngine::Remote {
    QString userId;
    // The id found in the header of this member's datagrams.
    quint32 index = 0;
    // New for each entry, even of the same user, so that work queued for an earlier stay can be
    // told apart and dropped.
    quint64 serial = 0;
    // The last availability told to the listener; onControl compares against these three and
    // reports only changes.
    bool audio = false;
    bool video = false;
    bool sub = false;
    bool audioMuted = false;
    qint64 views[3] = {0, 0, 0};  // by wire kind: audio unused, big, sub
    // Made and replaced on the UI thread under the engine's receive lock,
    // fed by the receiving thread under it.
    std::unique_ptr<RtcReceiveStream> streams[3];
    // A stream's first packets while the UI thread makes it, under the
    // receive lock.
    QList<QByteArray> early[3];
    // The receiving thread's counts, under the receive lock.
    int lastSequence[3] = {-1, -1, -1};
    // Counted since the last quality tick, which sets both counts back to 0.
    int received = 0;
    int lost = 0;
    // The relay's own loss figure for this member, in percent; it stands until the next report.
    int relayLoss = 0;
};

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Each bound belongs to the worse grade: 4 percent is Good, 5 is Poor, and 50 or more is Down.
RtcQuality qualityOf(int lossPercent) {
    if (lossPercent < 2) return RtcQuality::Excellent;
    if (lossPercent < 5) return RtcQuality::Good;
    if (lossPercent < 10) return RtcQuality::Poor;
    if (lossPercent < 20) return RtcQuality::Bad;
    if (lossPercent < 50) return RtcQuality::VBad;
    return RtcQuality::Down;
}

#if defined(__GLIBC__)
// Decoded pictures and the encoders' and converters' buffers are hundreds of
// kB each. The C library raises its threshold for serving such blocks from
// pages mapped for them each time one is freed; after that they come from
// the streaming threads' heaps, which keep their pages when the pools go at
// a call's end, and each call left megabytes behind. A fixed threshold keeps
// them mapped, and so given back the moment they are freed.
constexpr int kLargeBlockBytes = 256 * 1024;
#endif

// After a call, how long the engine waits for the last frames and the
// streams' threads to let go before it gives the freed heap back.
constexpr int kHeapReleaseDelayMs = 2000;

// A stream's first packets kept while it is made: a second of video.
constexpr qsizetype kMaxEarlyPackets = 256;

int wireKind(RtcStreamType stream) { return stream == RtcStreamType::Sub ? wire::kSub : wire::kVideo; }

}  // namespace

GstreamerRtcEngine::GstreamerRtcEngine(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
#if defined(__GLIBC__)
    // A static, so it is set once per process, however many engines are made, and before GStreamer
    // is initialised and allocates.
    static const bool largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes) == 1;
    Q_UNUSED(largeBlocksMapped)
#endif
    gst_init_check(nullptr, nullptr, nullptr);
    devices_ = new GstRtcDeviceManager(options_.test, this);
    // A new device takes effect by building the sending stream anew; restartVideo and restartAudio
    // make one only if it is wanted.
    connect(devices_, &GstRtcDeviceManager::currentDeviceChanged, this, [this](RtcDeviceType type) {
        if (type == RtcDeviceType::Camera) restartVideo();
        if (type == RtcDeviceType::Microphone) restartAudio();
    });
    qualityTimer_ = new QTimer(this);
    qualityTimer_->setInterval(1000);
    connect(qualityTimer_, &QTimer::timeout, this, &GstreamerRtcEngine::onQualityTick);
    pingTimer_ = new QTimer(this);
    pingTimer_->setInterval(250);
    connect(pingTimer_, &QTimer::timeout, this, &GstreamerRtcEngine::onPingTick);
    // One socket for the engine's life: streaming threads send on it and the
    // receiving thread reads it, so it must never close under them. Media
    // packets go from that thread straight into the decoders; the UI thread
    // wakes for decoded pictures, not for each packet.
    socketFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socketFd_ >= 0 && ::bind(socketFd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(socketFd_);
        socketFd_ = -1;
    }
    // The destructor writes to this to get the receiving thread out of a poll that has no timeout.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (socketFd_ >= 0 && wakeFd_ >= 0) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (::getsockname(socketFd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
            print(QStringLiteral("[RTC] media socket on port %1").arg(ntohs(bound.sin_port)));
        }
        receiver_ = std::thread([this] { receiveLoop(); });
    } else {
        print(QStringLiteral("[RTC] no media socket: calls will carry no audio or video"));
    }
    enterTimer_ = new QTimer(this);
    enterTimer_->setSingleShot(true);
    // Still joining means that no answer came in time. The listener hears of a failed entry, not
    // of an exit from a room that was never entered.
    connect(enterTimer_, &QTimer::timeout, this, [this] {
        if (joining_) {
            print(QStringLiteral("[RTC] relay did not answer, room %1").arg(params_.roomId));
            leaveRoom(-1, false);
            hub_.postToRoom([](RtcEngineListener& l) { l.onEnterRoom(rtc_error::kRelayUnreachable); });
        }
    });
    print(QStringLiteral("[RTC] engine ready, test sources %1").arg(options_.test.enabled ? "on" : "off"));
}

GstreamerRtcEngine::~GstreamerRtcEngine() {
    // The receiving thread and the streams first: they call back into this
    // object.
    if (receiver_.joinable()) {
        const quint64 one = 1;
        // An eventfd below its limit always takes the write.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        receiver_.join();
    }
    audio_.reset();
    video_.reset();
    screen_.reset();
    qDeleteAll(remotes_);
    remotes_.clear();
    if (control_) {
        // The signals are cut first, so that the abort does not run the disconnected handler on a
        // half-destroyed engine.
        control_->disconnect(this);
        control_->abort();
    }
    // Closed last: a descriptor closed while a thread still used it could be given to another
    // file.
    if (socketFd_ >= 0) ::close(socketFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void GstreamerRtcEngine::print(const QString& text) const {
    if (options_.print)
        options_.print(text);
    else
        qDebug().noquote() << text;
}

void GstreamerRtcEngine::addListener(RtcEngineListener* listener) { hub_.add(listener); }
void GstreamerRtcEngine::removeListener(RtcEngineListener* listener) { hub_.remove(listener); }

// The result comes through onEnterRoom: the time taken in ms, or an error code. Missing parameters
// or an unusable relay address are reported before any state of the new room is set, so nothing
// has to be undone.
void GstreamerRtcEngine::enterRoom(const RtcRoomParams& params, RtcScene scene, RtcEngineListener* roomListener) {
    if (joining_ || inRoom_) {
        // One room at a time: the first room's listener is told it left.
        leaveRoom(0, true);
    }
    hub_.setRoomListener(roomListener);
    if (params.userId.isEmpty() || params.roomId == 0 || params.sdkAppId == 0 || params.userSig.isEmpty()) {
        hub_.postToRoom([](RtcEngineListener& l) { l.onEnterRoom(rtc_error::kInvalidParameter); });
        return;
    }
    const QUrl url(!options_.relayUrl.isEmpty() || !options_.relayUrlSource ? options_.relayUrl
                                                                            : options_.relayUrlSource());
    if (!url.isValid() || url.host().isEmpty()) {
        hub_.postToRoom([](RtcEngineListener& l) { l.onEnterRoom(rtc_error::kRelayUnreachable); });
        return;
    }
    // Set before the socket opens, since its handlers read params_ and joining_.
    params_ = params;
    joining_ = true;
    enterClock_.start();
    // The credential stays out of the console: user and room only.
    print(QStringLiteral("[RTC] enterRoom user=%1 room=%2 scene=%3")
              .arg(params.userId)
              .arg(params.roomId)
              .arg(int(scene)));
    control_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // QHostAddress parses addresses and does not look up names, so localhost is translated by
    // hand. The value is what sendPacket sends to and what receiveLoop compares senders with.
    relayHost_ = QHostAddress(url.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : url.host())
                     .toIPv4Address();
    connect(control_, &QWebSocket::connected, this, [this] {
        sendControl({{"op", "enter"},
                     {"sdkAppId", qint64(params_.sdkAppId)},
                     {"userId", params_.userId},
                     {"userSig", params_.userSig},
                     {"roomId", qint64(params_.roomId)},
                     {"role", params_.role == RtcRole::Audience ? "audience" : "anchor"}});
    });
    connect(control_, &QWebSocket::textMessageReceived, this, &GstreamerRtcEngine::onControl);
    QWebSocket* socket = control_;
    connect(control_, &QWebSocket::disconnected, this, [this, socket] {
        // A late signal of a socket that is no longer the current one must not end the new room.
        if (socket != control_) return;
        // While joining, a dropped socket is a failed entry; once inside, the room state stays and
        // the loss is reported once.
        if (joining_) {
            leaveRoom(-1, false);
            hub_.postToRoom([](RtcEngineListener& l) { l.onEnterRoom(rtc_error::kRelayUnreachable); });
        } else if (inRoom_ && !connectionLost_) {
            connectionLost_ = true;
            hub_.postToRoom([](RtcEngineListener& l) { l.onConnectionLost(); });
        }
    });
    enterTimer_->start(options_.enterTimeoutMs);
    control_->open(url);
}

void GstreamerRtcEngine::sendControl(const QJsonObject& frame) {
    if (control_) control_->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Text that is not a JSON object parses to an empty one, whose op matches no branch, so it is
// ignored.
void GstreamerRtcEngine::onControl(const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString op = frame.value("op").toString();
    if (op == QLatin1String("entered")) {
        onEntered(frame);
    } else if (op == QLatin1String("refused")) {
        const int code = frame.value("code").toInt(rtc_error::kCredentialRefused);
        print(QStringLiteral("[RTC] room %1 refused the entry: %2").arg(params_.roomId).arg(code));
        leaveRoom(-1, false);
        hub_.postToRoom([code](RtcEngineListener& l) { l.onEnterRoom(code); });
    } else if (op == QLatin1String("pong")) {
        lastPongMs_ = nowMs();
        if (connectionLost_) {
            connectionLost_ = false;
            hub_.postToRoom([](RtcEngineListener& l) { l.onConnectionRecovery(); });
        }
    } else if (op == QLatin1String("memberEnter")) {
        addRemote(frame.value("userId").toString(), quint32(frame.value("index").toInteger()));
    } else if (op == QLatin1String("memberLeave")) {
        const QString userId = frame.value("userId").toString();
        const int reason = frame.value("reason").toInt();
        if (remotes_.contains(userId)) {
            removeRemote(userId);
            hub_.postToRoom([userId, reason](RtcEngineListener& l) { l.onRemoteUserLeaveRoom(userId, reason); });
        }
    } else if (op == QLatin1String("streams")) {
        Remote* r = remotes_.value(frame.value("userId").toString());
        if (!r) return;
        const QString userId = r->userId;
        // A missing field reads as false, so a frame has to carry all three, or the streams it
        // leaves out are reported as gone.
        const bool audio = frame.value("audio").toBool();
        const bool video = frame.value("video").toBool();
        const bool sub = frame.value("sub").toBool();
        if (audio != r->audio) {
            r->audio = audio;
            hub_.postToRoom([userId, audio](RtcEngineListener& l) { l.onUserAudioAvailable(userId, audio); });
        }
        if (video != r->video) {
            r->video = video;
            hub_.postToRoom([userId, video](RtcEngineListener& l) { l.onUserVideoAvailable(userId, video); });
        }
        if (sub != r->sub) {
            r->sub = sub;
            hub_.postToRoom([userId, sub](RtcEngineListener& l) { l.onUserSubStreamAvailable(userId, sub); });
        }
    } else if (op == QLatin1String("loss")) {
        const QString userId = frame.value("userId").toString();
        if (userId != params_.userId) {
            if (Remote* r = remotes_.value(userId)) r->relayLoss = frame.value("percent").toInt();
        } else if (params_.role != RtcRole::Audience) {
            // A report still on its way when this member left the stage is
            // not his uplink any more.
            uplinkLoss_ = frame.value("percent").toInt();
        }
    } else if (op == QLatin1String("role")) {
        const int code = frame.value("code").toInt();
        hub_.postToRoom([code](RtcEngineListener& l) { l.onSwitchRole(code, {}); });
    } else if (op == QLatin1String("exit")) {
        const int reason = frame.value("reason").toInt();
        print(QStringLiteral("[RTC] removed from room %1, reason %2").arg(params_.roomId).arg(reason));
        leaveRoom(reason, false);
    }
}

void GstreamerRtcEngine::onEntered(const QJsonObject& frame) {
    enterTimer_->stop();
    joining_ = false;
    inRoom_ = true;
    token_ = quint32(frame.value("token").toInteger());
    relayUdpPort_ = quint16(frame.value("udpPort").toInt());
    // Opens sendPacket to the streaming threads, so it comes after the token and the port they
    // use.
    sending_ = true;
    lastPongMs_ = nowMs();
    connectionLost_ = false;
    uplinkLoss_ = 0;  // the last room's figure says nothing of this one
    // At least 1, so that a very quick entry is not reported as 0 in the callback that also
    // carries error codes.
    const qint64 elapsed = qMax<qint64>(1, enterClock_.elapsed());
    print(QStringLiteral("[RTC] entered room %1 in %2 ms").arg(params_.roomId).arg(elapsed));
    hub_.postToRoom([elapsed](RtcEngineListener& l) { l.onEnterRoom(elapsed); });
    sendPacket(wire::kKeepAlive, nullptr, 0);
    for (const QJsonValue v : frame.value("members").toArray()) {
        const QJsonObject m = v.toObject();
        addRemote(m.value("userId").toString(), quint32(m.value("index").toInteger()));
        // Each member already present is put through the same branch as a later change: a new
        // Remote starts with all three false, so the listener hears just of the streams that are
        // on.
        onControl(QString::fromUtf8(QJsonDocument(QJsonObject{{"op", "streams"},
                                                              {"userId", m.value("userId")},
                                                              {"audio", m.value("audio")},
                                                              {"video", m.value("video")},
                                                              {"sub", m.value("sub")}})
                                        .toJson(QJsonDocument::Compact)));
    }
    // Streams started before the entry were not announced, as sendStreams does nothing outside a
    // room.
    sendStreams();
    qualityTimer_->start();
    pingTimer_->start();
}

// Common end of a stay and of an attempt to enter. A negative reason suppresses onExitRoom;
// callers use it for failed entries, which they report through onEnterRoom. tellRelay is false
// where the relay ended the matter itself or cannot be reached.
void GstreamerRtcEngine::leaveRoom(int reason, bool tellRelay) {
    const bool wasIn = inRoom_;
    if (tellRelay && control_ && (inRoom_ || joining_)) {
        sendControl({{"op", "exit"}});
        control_->flush();
    }
    sending_ = false;
    joining_ = false;
    inRoom_ = false;
    enterTimer_->stop();
    qualityTimer_->stop();
    pingTimer_->stop();
    const QStringList users = remotes_.keys();
    for (const QString& u : users) removeRemote(u);
    if (control_) {
        // No handler of this room may run once it is being torn down. The socket is freed with
        // deleteLater because leaveRoom can run inside one of its own signals, as when a frame
        // refuses the entry.
        control_->disconnect(this);
        control_->close();
        control_->deleteLater();
        control_ = nullptr;
    }
    // The next room's packets count from 0 again.
    for (auto& s : sequence_) s = 0;
    if (wasIn && reason >= 0) {
        hub_.postToRoom([reason](RtcEngineListener& l) { l.onExitRoom(reason); });
    }
    // Local preview and audio capture go on; only the sending stops.
    releaseHeapWhenIdle();
}

void GstreamerRtcEngine::releaseHeapWhenIdle() {
#if defined(__GLIBC__)
    // A call's streaming threads allocate and free their buffers in heaps of
    // their own, whose freed pages the C library keeps: without this each
    // call's end left megabytes counted against the client that nothing
    // used. Once nothing of a call runs any more, and the pictures still on
    // their way have been dropped, the free pages go back to the system.
    auto idle = [this] { return !inRoom_ && !joining_ && !audio_ && !video_ && !screen_ && remotes_.isEmpty(); };
    // One wait at a time: calls made during it are covered by the check at its end.
    if (!idle() || heapReleasePending_) return;
    heapReleasePending_ = true;
    QTimer::singleShot(kHeapReleaseDelayMs, this, [this, idle] {
        heapReleasePending_ = false;
        // Asked again, as a call or a preview may have begun during the wait. The trim runs on a
        // pool thread, since going through the heaps could hold up the UI.
        if (idle()) QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}

void GstreamerRtcEngine::exitRoom() {
    if (!inRoom_ && !joining_) return;
    print(QStringLiteral("[RTC] exitRoom room=%1").arg(params_.roomId));
    leaveRoom(0, true);
    hub_.setRoomListener(nullptr);
}

void GstreamerRtcEngine::switchRole(RtcRole role) {
    params_.role = role;
    // The relay reports the uplink of anchors only: an audience member's
    // last figure would otherwise stand for good.
    if (role == RtcRole::Audience) uplinkLoss_ = 0;
    if (inRoom_) {
        sendControl({{"op", "role"}, {"role", role == RtcRole::Audience ? "audience" : "anchor"}});
        sendStreams();
    }
}

// Tells the relay the whole state each time, not the change, so callers need not know what it was
// told before. Muted audio counts as unavailable although its silent packets still go out.
void GstreamerRtcEngine::sendStreams() {
    if (!inRoom_) return;
    sendControl({{"op", "streams"},
                 {"audio", audio_ && audio_->isRunning() && !audioMuted_},
                 {"video", video_ && video_->isRunning()},
                 {"sub", screen_ && screen_->isRunning()}});
}

// Puts the relay's header before an RTP packet and sends both as one datagram. Until onEntered
// sets sending_, and after leaveRoom clears it, packets are silently dropped, so streams may run
// outside a room.
void GstreamerRtcEngine::sendPacket(quint8 kind, const char* rtp, qsizetype size) {
    // Called on streaming threads too: only atomics and the socket's
    // descriptor, with which sendto is safe from any thread.
    if (!sending_ || socketFd_ < 0) return;
    QByteArray datagram(wire::kHeaderSize + size, Qt::Uninitialized);
    wire::Header h;
    h.id = token_;
    h.kind = kind;
    // Each media kind counts by itself, so that gaps can be told per stream; a kind beyond kSub
    // sends 0 and touches no counter.
    h.sequence = kind <= wire::kSub ? sequence_[kind]++ : 0;
    wire::writeHeader(datagram.data(), h);
    if (size > 0) memcpy(datagram.data() + wire::kHeaderSize, rtp, size_t(size));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relayUdpPort_);
    to.sin_addr.s_addr = htonl(relayHost_);
    ::sendto(socketFd_, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

// The body of the receiving thread. It ends when the eventfd becomes readable, or on a poll error
// other than an interrupting signal.
void GstreamerRtcEngine::receiveLoop() {
    // Larger than the largest UDP payload over IPv4 (65507 bytes), so no datagram is cut.
    QByteArray buffer(65536, Qt::Uninitialized);
    pollfd fds[2] = {{socketFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        // Drained until empty; a pending socket error is read (and so
        // cleared) like a datagram.
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socketFd_, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            // Only the relay's packets are media: anyone else who finds the
            // port could otherwise inject sound and pictures under a
            // member's name.
            if (from.sin_addr.s_addr != htonl(relayHost_) || from.sin_port != htons(relayUdpPort_)) continue;
            onDatagram(buffer.constData(), qsizetype(n));
        }
    }
}

// Counts a datagram for the quality figures and hands its RTP to the member's decoder. In this
// direction the header's id is a member's index, whereas sendPacket puts this client's token
// there.
void GstreamerRtcEngine::onDatagram(const char* data, qsizetype size) {
    // On the receiving thread.
    wire::Header h;
    if (!wire::readHeader(data, size, &h) || h.kind > wire::kSub) return;
    // Held throughout the push below: it keeps the UI thread from deleting the member and the
    // decoder meanwhile.
    std::unique_lock lock(receiveMutex_);
    Remote* r = remoteByIndex(h.id);
    if (!r) return;
    receivedBytes_ += size;
    int& last = r->lastSequence[h.kind];
    if (last >= 0) {
        // Packets missing between the last one and this, over the wrap at 65536: 13 after 10 gives
        // 2, and 0 after 65535 gives 0. A second 10 gives 65535 and a 9 after 10 gives 65534, so
        // jumps of 1000 or more are taken for repeated or late packets and add no loss.
        const int gap = (int(h.sequence) - last - 1 + 65536) % 65536;
        r->lost += gap < 1000 ? gap : 0;
    }
    last = h.sequence;
    ++r->received;
    if (RtcReceiveStream* stream = r->streams[h.kind].get()) {
        stream->push(data + wire::kHeaderSize, size - wire::kHeaderSize);
        return;
    }
    // A stream's first packets: it is made on the UI thread, where the
    // device choices that name its speaker live; they wait, in order, until
    // it is there.
    QList<QByteArray>& early = r->early[h.kind];
    // Past 256 waiting packets the newer ones are dropped, so a busy UI thread cannot make the
    // list grow without end.
    if (early.size() >= kMaxEarlyPackets) return;
    early.append(QByteArray(data + wire::kHeaderSize, size - wire::kHeaderSize));
    // Only the packet that made the list non-empty asks for the stream; the others would queue the
    // same request again.
    if (early.size() > 1) return;
    const QString userId = r->userId;
    const quint64 serial = r->serial;
    const quint8 kind = h.kind;
    lock.unlock();
    QMetaObject::invokeMethod(
        this, [this, userId, serial, kind] { startStream(userId, serial, kind); }, Qt::QueuedConnection);
}

// Runs on the UI thread for the first packet of a kind. The serial check drops a request whose
// member has left or entered again since.
void GstreamerRtcEngine::startStream(const QString& userId, quint64 serial, quint8 kind) {
    Remote* r = remotes_.value(userId);
    if (!r || r->serial != serial || r->streams[kind]) return;
    RtcReceiveStream::Config config;
    if (kind == wire::kAudio) {
        config.kind = RtcReceiveStream::Kind::Audio;
        config.speaker = devices_->createSpeakerSink();
    } else {
        config.kind = RtcReceiveStream::Kind::Video;
        // One wake-up of the UI thread at a time per stream: frames
        // decoded while it is busy replace the one waiting.
        auto mailbox = std::make_shared<RtcFrameMailbox>();
        // The mailbox is shared by the decoder's callback and the queued calls, so it lives until
        // the last of them has gone, even after the stream.
        config.onFrame = [this, userId, serial, kind, mailbox](RtcVideoFrame frame) {
            if (!mailbox->put(std::move(frame))) return;
            QMetaObject::invokeMethod(
                this,
                [this, userId, serial, kind, mailbox] {
                    if (std::optional<RtcVideoFrame> latest = mailbox->take())
                        deliverFrame(userId, kind, serial, *latest);
                },
                Qt::QueuedConnection);
        };
    }
    // Built outside the lock, because the receiving thread could take no packets while the
    // pipeline is being set up.
    auto stream = std::make_unique<RtcReceiveStream>(std::move(config));
    if (kind == wire::kAudio) stream->setPlaybackMuted(r->audioMuted || allRemoteMuted_);
    // The waiting packets go in before any the receiving thread hands
    // the stream from now on.
    std::lock_guard lock(receiveMutex_);
    for (const QByteArray& packet : std::as_const(r->early[kind])) stream->push(packet.constData(), packet.size());
    r->early[kind].clear();
    // Under the same lock as the emptying of the list: otherwise a packet in between would start a
    // new list and ask for a second stream.
    r->streams[kind] = std::move(stream);
}

void GstreamerRtcEngine::deliverFrame(const QString& userId, quint8 kind, quint64 serial, const RtcVideoFrame& frame) {
    // A frame decoded just before its member left (or re-entered) is dropped.
    Remote* r = remotes_.value(userId);
    // A view of 0 means that nobody watches this stream: it is decoded all the same but not shown.
    if (!r || r->serial != serial || r->views[kind] == 0) return;
    showFrame(r->views[kind], frame);
}

void GstreamerRtcEngine::showFrame(qint64 viewId, const RtcVideoFrame& frame) {
    if (options_.deliverFrame)
        options_.deliverFrame(viewId, frame);
    else
        RtcVideoSinks::deliver(viewId, frame);
}

// The receiving thread calls this with the receive lock held. It walks the whole map, which is
// keyed by user id and not by index.
GstreamerRtcEngine::Remote* GstreamerRtcEngine::remoteByIndex(quint32 index) const {
    for (Remote* r : std::as_const(remotes_)) {
        if (r->index == index) return r;
    }
    return nullptr;
}

void GstreamerRtcEngine::addRemote(const QString& userId, quint32 index) {
    if (userId.isEmpty() || userId == params_.userId) return;
    // A member announced again starts afresh, with a new serial and without the old views; no
    // leave is reported for the earlier entry.
    removeRemote(userId);
    auto* r = new Remote;
    r->userId = userId;
    r->index = index;
    r->serial = nextSerial_++;
    {
        std::lock_guard lock(receiveMutex_);
        remotes_.insert(userId, r);
    }
    hub_.postToRoom([userId](RtcEngineListener& l) { l.onRemoteUserEnterRoom(userId); });
}

void GstreamerRtcEngine::removeRemote(const QString& userId) {
    Remote* r = nullptr;
    {
        std::lock_guard lock(receiveMutex_);
        // Only the taking out needs the lock. Deleting waits for the decoders' threads, which
        // under the lock would hold up the other members' media. An unknown name gives nullptr,
        // whose deletion does nothing.
        r = remotes_.take(userId);
    }
    // Out of the receiving thread's reach: its streams stop outside the lock.
    delete r;
}

void GstreamerRtcEngine::onQualityTick() {
    QList<RtcUserQuality> remote;
    int worstDown = 0;
    std::unique_lock lock(receiveMutex_);
    for (Remote* r : std::as_const(remotes_)) {
        const int total = r->received + r->lost;
        // 3 lost with 97 received is 3 * 100 / 100 = 3 percent, which qualityOf grades as Good. A
        // second without packets gives 0 instead of a division by zero.
        const int seen = total > 0 ? r->lost * 100 / total : 0;
        // The worse of what this client saw and what the relay reported. The download statistic
        // below takes only the client's own figure.
        const int loss = qMax(seen, r->relayLoss);
        worstDown = qMax(worstDown, seen);
        // With no packets and no loss reported there is nothing to grade, so a silent member is
        // Unknown, not Excellent.
        remote.append({r->userId, total > 0 || r->relayLoss > 0 ? qualityOf(loss) : RtcQuality::Unknown});
        r->received = 0;
        r->lost = 0;
    }
    lock.unlock();
    const RtcUserQuality local{QString(), connectionLost_ ? RtcQuality::Down : qualityOf(uplinkLoss_)};
    hub_.postToRoom([local, remote](RtcEngineListener& l) { l.onNetworkQuality(local, remote); });
    RtcStatistics stats;
    stats.upLossPercent = uplinkLoss_;
    stats.downLossPercent = worstDown;
    stats.receivedBytes = receivedBytes_;
    hub_.postToRoom([stats](RtcEngineListener& l) { l.onStatistics(stats); });
}

// Four times a second, a ping goes out on the control channel and a keep-alive on the media
// socket. Only the pong counts for the silence check; onControl notes its time and ends the loss.
void GstreamerRtcEngine::onPingTick() {
    sendControl({{"op", "ping"}, {"t", nowMs()}});
    sendPacket(wire::kKeepAlive, nullptr, 0);
    if (!connectionLost_ && nowMs() - lastPongMs_ > options_.silenceMs) {
        connectionLost_ = true;
        print(QStringLiteral("[RTC] connection to room %1 lost").arg(params_.roomId));
        hub_.postToRoom([](RtcEngineListener& l) {
            l.onConnectionLost();
            l.onTryToReconnect();
        });
    }
}

// Builds the microphone's stream anew, or just ends it when audio is no longer wanted, and tells
// the relay either way.
void GstreamerRtcEngine::restartAudio() {
    if (!audioWanted_) {
        audio_.reset();
        sendStreams();
        return;
    }
    // Ended before the new source starts, so that the two never hold the microphone at once.
    audio_.reset();
    RtcSendStream::Config config;
    config.kind = RtcSendStream::Kind::Audio;
    config.source = devices_->createSource(RtcDeviceType::Microphone);
    config.onPacket = [this](const char* data, qsizetype size) { sendPacket(wire::kAudio, data, size); };
    if (config.source) {
        audio_ = std::make_unique<RtcSendStream>(std::move(config));
        audio_->setMuted(audioMuted_);
    } else {
        print(QStringLiteral("[RTC] no microphone: local audio sends nothing"));
    }
    sendStreams();
}

// Camera video is sent only while the preview is wanted: both come from the same stream.
void GstreamerRtcEngine::restartVideo() {
    video_.reset();
    if (previewWanted_) {
        RtcSendStream::Config config;
        config.kind = RtcSendStream::Kind::Video;
        config.source = devices_->createSource(RtcDeviceType::Camera);
        config.width = options_.camera.width;
        config.height = options_.camera.height;
        config.fps = options_.camera.fps;
        config.bitrateKbps = options_.camera.bitrateKbps;
        config.onPacket = [this](const char* data, qsizetype size) { sendPacket(wire::kVideo, data, size); };
        auto mailbox = std::make_shared<RtcFrameMailbox>();
        config.onPreview = [this, mailbox](RtcVideoFrame frame) {
            if (!mailbox->put(std::move(frame))) return;
            QMetaObject::invokeMethod(
                this,
                [this, mailbox] {
                    std::optional<RtcVideoFrame> latest = mailbox->take();
                    // Checked on the UI thread at delivery: the preview may have been stopped or
                    // given another view since the picture was taken.
                    if (latest && previewWanted_ && previewView_ != 0) showFrame(previewView_, *latest);
                },
                Qt::QueuedConnection);
        };
        if (config.source) {
            video_ = std::make_unique<RtcSendStream>(std::move(config));
            video_->setBeauty(beauty_[0], beauty_[1], beauty_[2]);
        } else {
            print(QStringLiteral("[RTC] no camera: local video sends nothing"));
        }
    }
    sendStreams();
}

// With a stream in place only the view changes, and the next picture goes there. Where no camera
// was found before, it is tried again.
void GstreamerRtcEngine::startLocalPreview(bool, qint64 viewId) {
    previewView_ = viewId;
    if (previewWanted_ && video_) return;
    previewWanted_ = true;
    restartVideo();
}

void GstreamerRtcEngine::stopLocalPreview() {
    previewWanted_ = false;
    previewView_ = 0;
    restartVideo();
    releaseHeapWhenIdle();
}

// The view is kept with the member, so it is forgotten when the member leaves and has to be given
// again after a return. For an unknown user nothing happens.
void GstreamerRtcEngine::startRemoteView(const QString& userId, RtcStreamType stream, qint64 viewId) {
    if (Remote* r = remotes_.value(userId)) r->views[wireKind(stream)] = viewId;
}

void GstreamerRtcEngine::stopRemoteView(const QString& userId, RtcStreamType stream) {
    if (Remote* r = remotes_.value(userId)) r->views[wireKind(stream)] = 0;
}

void GstreamerRtcEngine::startLocalAudio(RtcAudioQuality) {
    if (audioWanted_ && audio_) return;
    audioWanted_ = true;
    restartAudio();
}

void GstreamerRtcEngine::stopLocalAudio() {
    audioWanted_ = false;
    restartAudio();
    releaseHeapWhenIdle();
}

// The relay is told that audio is unavailable while the stream goes on with silence. The choice
// also holds for a stream made later.
void GstreamerRtcEngine::muteLocalAudio(bool mute) {
    audioMuted_ = mute;
    if (audio_) audio_->setMuted(mute);
    sendStreams();
}

// A member is heard only if neither their own mute nor the one for all is set. Both are kept
// apart, so lifting one leaves the other in force; startStream applies the same rule to a new
// stream.
void GstreamerRtcEngine::muteRemoteAudio(const QString& userId, bool mute) {
    if (Remote* r = remotes_.value(userId)) {
        r->audioMuted = mute;
        if (r->streams[wire::kAudio]) r->streams[wire::kAudio]->setPlaybackMuted(mute || allRemoteMuted_);
    }
}

void GstreamerRtcEngine::muteAllRemoteAudio(bool mute) {
    allRemoteMuted_ = mute;
    for (Remote* r : remotes_) {
        // A member muted alone stays muted when all are unmuted: false || true is still true.
        if (r->streams[wire::kAudio]) r->streams[wire::kAudio]->setPlaybackMuted(mute || r->audioMuted);
    }
}

// Kept for the next camera stream as well; screen capture is not touched.
void GstreamerRtcEngine::setBeautyStyle(RtcBeautyStyle, int beauty, int whiteness, int ruddiness) {
    beauty_[0] = beauty;
    beauty_[1] = whiteness;
    beauty_[2] = ruddiness;
    if (video_) video_->setBeauty(beauty, whiteness, ruddiness);
}

// The ids are what startScreenCapture looks for, so the two have to change together. Outside test
// mode a screen is offered only when DISPLAY is set; otherwise the list is empty.
QList<RtcScreenSource> GstreamerRtcEngine::getScreenCaptureSources(int, int) {
    QList<RtcScreenSource> sources;
    if (options_.test.enabled) {
        sources.append(
            {RtcScreenSource::Type::Screen, QStringLiteral("test-screen"), QStringLiteral("测试屏幕"), false, true});
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        sources.append(
            {RtcScreenSource::Type::Screen, QStringLiteral("x11-screen-0"), QStringLiteral("屏幕 1"), false, true});
    }
    return sources;
}

// Takes effect at the next startScreenCapture; a capture under way goes on as it is.
void GstreamerRtcEngine::selectScreenCaptureTarget(const RtcScreenSource& source) { screenTarget_ = source; }

// Without a chosen target the test screen is used in test mode; elsewhere that is an error
// reported to the listener.
void GstreamerRtcEngine::startScreenCapture(qint64 viewId, RtcStreamType, const RtcVideoEncParams& params) {
    screenView_ = viewId;
    screenParams_ = params;
    screen_.reset();
    GstElement* source = nullptr;
    if (screenTarget_.id == QLatin1String("test-screen") || (screenTarget_.id.isEmpty() && options_.test.enabled)) {
        source = gst_element_factory_make("videotestsrc", nullptr);
        g_object_set(source, "is-live", TRUE, "pattern", 0 /* colour bars */, nullptr);
    } else if (screenTarget_.id.startsWith(QLatin1String("x11-screen"))) {
        source = gst_element_factory_make("ximagesrc", nullptr);
        // With damage tracking off, the whole screen is grabbed for each picture instead of only
        // the changed areas.
        if (source) g_object_set(source, "use-damage", FALSE, nullptr);
    }
    if (!source) {
        hub_.postToRoom(
            [](RtcEngineListener& l) { l.onError(rtc_error::kInvalidParameter, QStringLiteral("no screen source")); });
        return;
    }
    RtcSendStream::Config config;
    config.kind = RtcSendStream::Kind::Video;
    config.source = source;
    config.width = params.width;
    config.height = params.height;
    config.fps = params.fps;
    config.bitrateKbps = params.bitrateKbps;
    config.onPacket = [this](const char* data, qsizetype size) { sendPacket(wire::kSub, data, size); };
    screen_ = std::make_unique<RtcSendStream>(std::move(config));
    screenWanted_ = true;
    sendStreams();
    hub_.postToRoom([](RtcEngineListener& l) { l.onScreenCaptureStarted(); });
}

// Without a capture nothing is reported, so a repeated stop stays silent.
void GstreamerRtcEngine::stopScreenCapture() {
    if (!screen_) return;
    screen_.reset();
    screenWanted_ = false;
    sendStreams();
    hub_.postToRoom([](RtcEngineListener& l) { l.onScreenCaptureStopped(0); });
    releaseHeapWhenIdle();
}

// 0 also stands for a member who is unknown or has no audio stream yet.
double GstreamerRtcEngine::remoteAudioLevel(const QString& userId) const {
    const Remote* r = remotes_.value(userId);
    return r && r->streams[wire::kAudio] ? r->streams[wire::kAudio]->audioLevel() : 0.0;
}

}  // namespace qv::platform
