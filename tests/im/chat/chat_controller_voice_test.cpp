#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "chat_controller_fixture.h"
#include "core/net/shared_flight.h"
#include "im/content/chat_media.h"
#include "support/fake_local_media_files.h"
#include "support/fake_media_uploader.h"
#include "support/fake_voice_capture.h"

namespace qv::test {
namespace {

// Hold to talk on an open one-to-one chat, with a recorder that writes a
// file and an uploader that answers at once.
class ChatVoiceTest : public ChatControllerFixture {
protected:
    void SetUp() override {
        ChatControllerFixture::SetUp();
        auto uploader = std::make_shared<FakeMediaUploader>();
        uploader->answer = [this](UploadCancelTokenPtr, QString category, QString path, UploadProgressFn,
                                  std::optional<QByteArray>) -> QCoro::Task<MediaUploadResult> {
            uploads.append({category, path});
            MediaUploadResult r;
            r.success = true;
            r.url = "https://oss.example/" + category + "/" + path.section('/', -1);
            co_return r;
        };
        auto files = std::make_shared<FakeLocalMediaFiles>();
        files->folder = dir.path();
        auto voice = std::make_shared<FakeVoiceCapture>();
        voice->permission = [this](bool ask) {
            asks.append(ask);
            return microphone;
        };
        voice->starting = [this](QString path) { return fakeStart(this, std::move(path)); };
        voice->stopping = [this]() -> QCoro::Task<std::optional<QString>> {
            ++stops;
            co_return std::exchange(recording, std::nullopt);
        };
        remembered = &files->rememberedVoices;
        media.uploader = uploader;
        media.voice = voice;
        media.files = files;
    }

    static QCoro::Task<void> fakeStart(ChatVoiceTest* self, QString path) {
        if (self->holdStart) {
            std::shared_ptr<SharedFlight<bool>> flight = self->startGate;
            co_await flight->wait();
        }
        if (!self->startFailure.isEmpty()) throw std::runtime_error(self->startFailure.toStdString());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("aac");
        self->recording = path;
    }
    QVariantMap serverCopy(const QString& clientMessageId) {
        for (const QVariant& v : realtime->storedMessages(conv)) {
            if (v.toMap().value("clientMessageId").toString() == clientMessageId) return v.toMap();
        }
        return {};
    }
    qsizetype stored() { return realtime->storedMessages(conv).size(); }

    QTemporaryDir dir;
    QList<std::pair<QString, QString>> uploads;
    QList<bool> asks;
    bool microphone = true;
    bool holdStart = false;
    std::shared_ptr<SharedFlight<bool>> startGate = std::make_shared<SharedFlight<bool>>();
    QString startFailure;
    std::optional<QString> recording;
    int stops = 0;
    const QMap<QString, QString>* remembered = nullptr;
};

TEST_F(ChatVoiceTest, AHeldRecordingLeavesAsAVoiceMessageOfItsWholeSeconds) {
    ChatMessageController& c = openDirect();
    c.startRecording();
    ASSERT_TRUE(waitUntil([&] { return c.isRecording(); }));
    EXPECT_EQ(asks, QList<bool>{true});
    const QString path = *recording;
    EXPECT_TRUE(path.startsWith(dir.path() + "/voice_") && path.endsWith(".m4a")) << path.toStdString();
    clock.advance(2600);
    EXPECT_EQ(c.recordingSeconds(), 2);
    const int before = c.messages().size();

    runTask(c.voice().stopRecording());
    EXPECT_FALSE(c.isRecording());
    EXPECT_EQ(c.recordingSeconds(), 0);
    ASSERT_EQ(c.messages().size(), before + 1);
    const QString id = newestClientId(c);
    EXPECT_EQ(c.messages().first().toMap().value("contentType").toInt(), 2);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].first, "voices");
    EXPECT_EQ(uploads[0].second, path);
    const QString url = "https://oss.example/voices/" + path.section('/', -1);
    EXPECT_EQ(remembered->value(url), path);  // played from the recording, not fetched
    ASSERT_TRUE(waitUntil([&] { return !serverCopy(id).isEmpty(); }));
    EXPECT_EQ(serverCopy(id).value("contentType").toInt(), 2);
    EXPECT_EQ(serverCopy(id).value("content").toString(), "{\"url\":\"" + url + "\",\"duration\":2}");
    EXPECT_TRUE(QFile::exists(path));
}

// What the recorder's rules leave behind: refusals record nothing, a
// cancelled recording is thrown away, a click is refused with a toast, a
// release while the start is pending waits for it, and a recording that is
// held on ends by itself at 60 s.
TEST_F(ChatVoiceTest, PermissionCancelAndTimingRules) {
    ChatMessageController& c = openDirect();

    microphone = false;
    runTask(c.voice().runStartRecording());
    EXPECT_FALSE(c.isRecording());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("无法使用麦克风，请检查录音权限")});
    microphone = true;

    toasts.clear();
    startFailure = "input device busy";
    runTask(c.voice().runStartRecording());
    EXPECT_FALSE(c.isRecording());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("录音失败")});
    startFailure.clear();

    runTask(c.voice().runStartRecording());
    ASSERT_TRUE(c.isRecording());
    const QString cancelled = *recording;
    c.cancelRecording();
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(cancelled); }));
    EXPECT_FALSE(c.isRecording());
    EXPECT_TRUE(uploads.isEmpty());
    // A second stop finds nothing to stop.
    runTask(c.voice().stopRecording());
    EXPECT_EQ(stops, 1);

    // A click (released at once, or while the start is pending) sends
    // nothing and says why; a second's hold is one second.
    const qsizetype before = stored();
    const int listed = int(c.messages().size());
    const QString tooShort = QStringLiteral("说话时间太短，请按住麦克风说话");
    toasts.clear();
    runTask(c.voice().runStartRecording());
    const QString clicked = *recording;
    clock.advance(ChatVoiceRecorder::kMinRecordingMs - 1);
    runTask(c.voice().stopRecording());
    EXPECT_EQ(toasts, QStringList{tooShort});
    EXPECT_FALSE(QFile::exists(clicked));
    EXPECT_EQ(c.messages().size(), listed);
    EXPECT_TRUE(uploads.isEmpty());

    holdStart = true;
    c.startRecording();
    c.finishRecording();
    EXPECT_EQ(stops, 2);  // the stop waits for the start
    startGate->resolve(true);
    ASSERT_TRUE(waitUntil([&] { return stops == 3; }));
    EXPECT_EQ(toasts, (QStringList{tooShort, tooShort}));
    holdStart = false;

    runTask(c.voice().runStartRecording());
    clock.advance(ChatVoiceRecorder::kMinRecordingMs);
    runTask(c.voice().stopRecording());
    ASSERT_TRUE(waitUntil([&] { return stored() == before + 1; }));
    EXPECT_TRUE(realtime->storedMessages(conv).last().toMap().value("content").toString().endsWith(",\"duration\":1}"));
    EXPECT_EQ(c.messages().size(), listed + 1);

    runTask(c.voice().runStartRecording());
    clock.advance(59'000);
    EXPECT_TRUE(c.isRecording());
    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return stored() == before + 2; }));
    EXPECT_FALSE(c.isRecording());
    EXPECT_TRUE(
        realtime->storedMessages(conv).last().toMap().value("content").toString().endsWith(",\"duration\":60}"));
}

// Leaving the page while recording throws the recording away.
TEST_F(ChatVoiceTest, APageLeftWhileRecordingSendsNothing) {
    ChatMessageController& c = openDirect();
    runTask(c.voice().runStartRecording());
    const QString path = *recording;
    const qsizetype before = stored();
    c.dispose();
    ASSERT_TRUE(waitUntil([&] { return stops == 1 && !QFile::exists(path); }));
    EXPECT_TRUE(uploads.isEmpty());
    EXPECT_EQ(stored(), before);
}

// A page that goes while the recorder is still starting: the recording
// that starts after it is stopped and thrown away, and no stop is left
// waiting for a start that nobody will announce.
TEST_F(ChatVoiceTest, APageGoneWhileTheRecorderStartsLeavesNoRecording) {
    ChatMessageController& c = openDirect();
    const qsizetype before = stored();
    holdStart = true;
    c.startRecording();
    c.dispose();
    EXPECT_EQ(stops, 0);
    controllers.clear();
    startGate->resolve(true);
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }));
    ASSERT_TRUE(recording == std::nullopt);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(uploads.isEmpty());
    EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace qv::test
