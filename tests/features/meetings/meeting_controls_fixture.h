#pragma once

#include "features/meetings/link_mic_controller.h"
#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_mute_control.h"
#include "features/meetings/meeting_page_states.h"
#include "features/meetings/meeting_room_controls.h"
#include "meeting_fixture.h"

namespace qv::test {

// The meeting fixture with the host controls of the test's own: a feed the
// test delivers inbound frames to, the mute control, the link-mic state and
// the room page's side of them over a page state; frames the controls send
// are kept.
class MeetingControlsFixture : public MeetingFixture {
protected:
    void SetUp() override {
        MeetingFixture::SetUp();
        socket->onSend = [this](const QVariantMap& f) {
            sent.append(f);
            return true;
        };
        mute = std::make_unique<meetings::MeetingMuteControl>(socket, &state, &feed);
        linkMic = std::make_unique<meetings::LinkMicController>(socket, linkPrefs, &state, room.get(), &feed);
    }
    void TearDown() override {
        controls.reset();
        page.reset();
        linkMic.reset();
        mute.reset();
        MeetingFixture::TearDown();
    }

    // Into a meeting of the type as creator or not, the own id stored as
    // given ("" for none), the page and its controls started and the room
    // entered on the fake engine.
    void enter(int type, bool creator, const QString& ownId, const QString& meetingId = QStringLiteral("m1")) {
        prefs.insert(QStringLiteral("userId"), ownId);
        socket->myUserId = ownId;
        PreferencesStore::backend().setString("userId", ownId);
        meetings::MeetingJoinAnswer f;
        f.id = meetingId;
        f.title = QStringLiteral("周会");
        f.roomId = 52001;
        f.sdkAppId = 1400700000;
        f.type = type;
        f.userSig = QStringLiteral("sig");
        session->enterMeeting(f, creator);
        page = std::make_unique<meetings::MeetingRoomPageState>(session.get());
        controls = std::make_unique<meetings::MeetingRoomControls>(session.get(), mute.get(), linkMic.get());
        controls->setPageState(page.get());
        controls->start();
        runTask(session->startRoom());
        // Without an own id the room is not entered; the controls still run.
        if (ownId.isEmpty()) return;
        engine.fireEnterRoom(5);
        ASSERT_TRUE(waitUntil([&] { return room->inRoom(); }));
        // The steps after the entry (audio, camera choice) are done.
        ASSERT_TRUE(waitUntil([&] { return state.isActive(); }));
        engine.clearOperations();
    }
    void deliver(const QVariantMap& event) { feed.deliver(event); }
    void deliverJson(const char* json) {
        feed.deliver(QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap());
    }
    QStringList ops() const { return engine.operationNames(); }
    // The arguments of the last operation of the name; empty when none.
    QVariantList lastArgs(const QString& name) const {
        const auto& all = engine.operations();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->name == name) return it->args;
        }
        return {};
    }

    meetings::MeetingEventFeed feed;
    std::unique_ptr<meetings::MeetingMuteControl> mute;
    std::unique_ptr<meetings::LinkMicController> linkMic;
    std::unique_ptr<meetings::MeetingRoomPageState> page;
    std::unique_ptr<meetings::MeetingRoomControls> controls;
    std::shared_ptr<FakeMeetingSignalling> socket = std::make_shared<FakeMeetingSignalling>();
    std::shared_ptr<FakeMeetingPreferences> linkPrefs = std::make_shared<FakeMeetingPreferences>();
    QHash<QString, QString>& prefs = linkPrefs->values;
    QList<QVariantMap> sent;
};

}  // namespace qv::test
