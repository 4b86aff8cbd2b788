/*
 * Holds the edit form of the user's own profile and carries out its two changes, a new avatar and
 * a save of name, bio and gender. Both send an update to the AccountServer and, only once it is
 * accepted, write the local cache and ask over the connection for fresh user info. That info comes
 * in through onUserInfoEvent, which refreshes the profile without overwriting what the user has
 * edited. isBusy_ marks a running change, and the guard's token tells a resumed coroutine whether
 * the page still exists.
 */
#include "features/account/edit_profile_page_state.h"

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/html_text.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "features/account/account_server.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// Applied to what is sent and cached; the form's own fields keep the text as typed.
QString profileCleaned(const QString& text) { return stripHtmlTags(text.trimmed()); }

}  // namespace

// No image is ever picked, so changeAvatar() ends before it sets busy or uploads.
QCoro::Task<std::optional<QString>> NoAvatarUploader::pickImage(QString) { co_return std::nullopt; }

QCoro::Task<AvatarUploader::Upload> NoAvatarUploader::upload(QString, QString) { co_return Upload{}; }

QCoro::Task<void> PreferencesProfileCache::store(QString key, QString value) {
    auto write = PreferencesStore::create().setString(key, value);
    // Awaited, so a failed write surfaces in the caller's coroutine and not unseen in a detached
    // task.
    co_await std::move(write);
}

QCoro::Task<void> NoProfileCache::store(QString, QString) { co_return; }

void WsProfileCommands::send(QVariantMap command) { connection_.sendMap(command); }

EditProfilePageState::EditProfilePageState(QVariantMap user, bool wideLayout, std::shared_ptr<AccountServer> server,
                                           std::shared_ptr<ProfileCache> cache,
                                           std::shared_ptr<ProfileCommands> commands,
                                           std::shared_ptr<AvatarUploader> avatars, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      cache_(std::move(cache)),
      commands_(std::move(commands)),
      avatars_(std::move(avatars)),
      wideLayout_(wideLayout),
      profile_(user),
      opening_(std::move(user)) {
    // The fields start from the map the page was opened with. opening_ keeps that map as the
    // baseline for telling edited fields from untouched ones, while profile_ moves on with the
    // server.
    displayName_ = toStringOrEmpty(profile_.value(QStringLiteral("displayName")));
    bio_ = toStringOrEmpty(profile_.value(QStringLiteral("bio")));
    gender_ = static_cast<int>(toIntOr(profile_.value(QStringLiteral("gender")), 0));
}

void EditProfilePageState::start() { commands_->send({{QStringLiteral("type"), QStringLiteral("getUserInfo")}}); }

void EditProfilePageState::onUserInfoEvent(const QVariantMap& event) {
    const QString type = event.value(QStringLiteral("type")).toString();
    // Accepts the answer to getUserInfo as well as a plain userInfo event; other types are
    // ignored.
    if (type != QLatin1String("userInfo_response") && type != QLatin1String("userInfo")) return;
    const QVariant data = event.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap info = data.toMap();
    // The profile is replaced even during a running change; only the form fields wait, so that a
    // save in progress does not have its values altered under it.
    profile_ = info;
    if (!isBusy_) {
        // Only a field still as it was when the page opened follows the server.
        const QString key = QStringLiteral("displayName");
        // Opened with "A" and edited to "AB", the field keeps "AB" when the server sends "C". Left
        // at "A", it becomes "C".
        if (displayName_ == toStringOrEmpty(opening_.value(key))) displayName_ = toStringOrEmpty(info.value(key));
        const QString bioKey = QStringLiteral("bio");
        if (bio_ == toStringOrEmpty(opening_.value(bioKey))) bio_ = toStringOrEmpty(info.value(bioKey));
        const QString genderKey = QStringLiteral("gender");
        if (gender_ == static_cast<int>(toIntOr(opening_.value(genderKey), 0))) {
            gender_ = static_cast<int>(toIntOr(info.value(genderKey), 0));
        }
    }
    Q_EMIT changed();
}

void EditProfilePageState::setDisplayName(const QString& text) {
    // The comparison stops a text field bound both ways from signalling its own value back without
    // end.
    if (text != displayName_) {
        displayName_ = text;
        Q_EMIT changed();
    }
}

void EditProfilePageState::setBio(const QString& text) {
    if (text != bio_) {
        bio_ = text;
        Q_EMIT changed();
    }
}

void EditProfilePageState::setGender(int gender) {
    if (gender != gender_) {
        gender_ = gender;
        Q_EMIT changed();
    }
}

QVariantList EditProfilePageState::genderChoices() {
    // Only 1 and 2 can be chosen. A profile without a gender is held as 0, which matches neither
    // entry.
    return {QVariantMap{{QStringLiteral("code"), 1}, {QStringLiteral("label"), QStringLiteral("男")}},
            QVariantMap{{QStringLiteral("code"), 2}, {QStringLiteral("label"), QStringLiteral("女")}}};
}

void EditProfilePageState::setBusy(bool busy) {
    if (busy != isBusy_) {
        isBusy_ = busy;
        Q_EMIT changed();
    }
}

void EditProfilePageState::startChangeAvatar() { spawn(changeAvatar(), QStringLiteral("change avatar")); }
void EditProfilePageState::startSaveProfile() { spawn(saveProfile(), QStringLiteral("save profile")); }

QCoro::Task<void> EditProfilePageState::changeAvatar() {
    // Taken before the first await. After each await in this coroutine it is tested before a
    // member is touched, since the page may have been destroyed during the suspension.
    auto alive = guard_.token();
    // Held for the whole change: the page may go meanwhile.
    const std::shared_ptr<AvatarUploader> avatars = avatars_;
    auto picking = avatars->pickImage(QStringLiteral("更换个人头像 - 仅选取一张图片，不会扫描其他照片"));
    const std::optional<QString> picked = co_await std::move(picking);
    if (!alive || !picked || picked->isEmpty()) {
        co_return;  // nothing picked: nothing changes
    }
    // Set only once an image is there, so a cancelled pick leaves the flag alone.
    setBusy(true);
    try {
        auto uploading = avatars->upload(*picked, QStringLiteral("avatars"));
        const AvatarUploader::Upload upload = co_await std::move(uploading);
        if (!alive) co_return;
        if (!upload.success) {
            Q_EMIT toastRequested(userFacingErrorText(upload.message, QStringLiteral("上传失败")), false);
        } else if (upload.url.isEmpty()) {
            Q_EMIT toastRequested(QStringLiteral("上传成功但未返回地址"), false);
        } else {
            // Only the avatar is set. Unsaved edits of the name, bio or gender are not sent along.
            AuthApi::ProfileUpdate update;
            update.avatarUrl = upload.url;
            auto updating = server_->updateProfile(update);
            const QVariantMap result = co_await std::move(updating);
            if (!alive) co_return;
            // A refused update is a failure: the old avatar stays everywhere.
            const QVariant success = result.value(QStringLiteral("success"));
            // Success must be a real bool that is true; a missing key or the number 1 is handled
            // as a refusal.
            if (success.typeId() != QMetaType::Bool || !success.toBool()) {
                Q_EMIT toastRequested(userFacingResultMessage(result, QStringLiteral("头像更新失败")), false);
            } else {
                auto storing = cache_->store(QStringLiteral("avatarUrl"), upload.url);
                co_await std::move(storing);
                if (!alive) co_return;
                commands_->send({{QStringLiteral("type"), QStringLiteral("getUserInfo")}});
                // Puts the new address into the profile at once, without waiting for the answer to
                // getUserInfo just sent.
                profile_.insert(QStringLiteral("avatarUrl"), upload.url);
                Q_EMIT changed();
                Q_EMIT toastRequested(QStringLiteral("头像更新成功"), true);
            }
        }
    } catch (...) {
        // Tested here as well, because an exception can also arrive after the page has gone.
        if (!alive) co_return;
        Q_EMIT toastRequested(
            error_text::labelled(QStringLiteral("发生错误"), describeException(std::current_exception())), false);
    }
    // Reached after success, refusal and exception alike, so the flag cannot stay set on a living
    // page. The early returns skip it because the object no longer exists.
    setBusy(false);
}

QCoro::Task<void> EditProfilePageState::saveProfile() {
    // A second press during a save, or a save during an avatar upload, is dropped and not queued.
    if (isBusy_) {
        co_return;
    }
    auto alive = guard_.token();
    setBusy(true);
    try {
        // Name, bio and gender are sent whether or not they were edited; an emptied bio goes out
        // as an empty text, which is still a set field. The avatar and the moments fields stay
        // unset.
        AuthApi::ProfileUpdate update;
        update.displayName = profileCleaned(displayName_);
        update.bio = profileCleaned(bio_);
        update.gender = gender_;
        auto request = server_->updateProfile(update);
        const QVariantMap result = co_await std::move(request);
        if (!alive) co_return;
        const QVariant success = result.value(QStringLiteral("success"));
        if (success.typeId() == QMetaType::Bool && success.toBool()) {
            // Stored only after the server has accepted the update, so a refused name does not
            // reach the cache.
            auto storing = cache_->store(QStringLiteral("displayName"), profileCleaned(displayName_));
            co_await std::move(storing);
            if (!alive) co_return;
            commands_->send({{QStringLiteral("type"), QStringLiteral("getUserInfo")}});
            // The wide layout stays open and confirms with a toast; otherwise the page asks to be
            // closed and shows none.
            if (wideLayout_) {
                Q_EMIT toastRequested(QStringLiteral("保存成功"), true);
            } else {
                Q_EMIT closeRequested();
            }
        } else {
            Q_EMIT toastRequested(userFacingResultMessage(result, QStringLiteral("保存失败")), false);
        }
    } catch (...) {
        if (!alive) co_return;
        Q_EMIT toastRequested(
            error_text::labelled(QStringLiteral("保存失败"), describeException(std::current_exception())), false);
    }
    setBusy(false);
}

}  // namespace qv
