/*
 * Joins the settings pages to the process-wide services. SettingsUi is one object shared for the
 * whole run, while the states and savers it creates are children of the page passed as owner. Work
 * that waits, such as copying, youth mode changes and avatar downloads, goes through spawn, and
 * its outcome comes back as a signal, a property change or a toast. Since a page can close
 * meanwhile, the member coroutines of its objects take a life token first and check it before they
 * touch their object again.
 */
#include "settings_ui.h"

#include <QDateTime>
#include <QJSEngine>
#include <QQuickItemGrabResult>
#include <QBuffer>
#include <QFile>

#include "core/base/spawn.h"
#include "core/net/node_service.h"
#include "features/settings/me_tab_state.h"
#include "features/settings/youth_mode_password.h"
#include "im/ws/ws_client.h"
#include "media/media_transfer_service.h"
#include "ui/kit/app_toast.h"
#include "ui/seams/font_scale_store.h"
#include "ui/kit/legal_documents.h"
#include "ui/kit/page_services.h"
#include "ui/kit/desktop_platform.h"
#include "ui/media/media_backends.h"
#include "ui/seams/youth_mode_service.h"
#include "ui/messages/clipboard_text.h"

namespace qv {
namespace {

// The version of the page's services; empty when they have none.
class PageAppVersionText final : public AppVersionText {
public:
    explicit PageAppVersionText(std::shared_ptr<ui::AppVersion> version) : version_(std::move(version)) {}
    QCoro::Task<QString> read() override {
        if (!version_) co_return QString();
        // This copy in the coroutine's frame keeps the version source alive during the read, even
        // if this object is destroyed meanwhile.
        const std::shared_ptr<ui::AppVersion> version = version_;
        auto reading = version->read();
        const ui::AppVersionInfo info = co_await std::move(reading);
        co_return info.version;
    }

private:
    std::shared_ptr<ui::AppVersion> version_;
};

// The text is taken by value, because the spawned task can outlive the string its caller passed by
// reference.
QCoro::Task<void> settingsCopy(QString text) {
    auto copying = ui::copyTextToClipboard(text);
    const bool copied = co_await std::move(copying);
    if (copied) {
        ui::AppToast::instance().show(QStringLiteral("已复制"));
    } else {
        ui::AppToast::instance().show(QStringLiteral("复制失败"), ui::AppToast::Error);
    }
}

// A page's state lives as long as its page (its parent), never collected.
template <typename State>
State* ownedByPage(State* state) {
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

}  // namespace

SettingsUi& SettingsUi::instance() {
    static SettingsUi* ui = new SettingsUi(nullptr);  // lives for the process
    return *ui;
}

SettingsUi* SettingsUi::create(QQmlEngine*, QJSEngine*) {
    // A QML engine deletes a singleton it owns; C++ ownership keeps this shared object alive when
    // an engine goes.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

SettingsUi::SettingsUi(QObject* parent) : QObject(parent) {
    connect(&WsClient::instance(), &WsClient::currentUserInfoChanged, this, &SettingsUi::currentUserInfoChanged);
}

MeTabState* SettingsUi::createMeTabState(QObject* owner) {
    MeTabState* state = MeTabState::forClient(
        WsClient::instance(),
        std::make_shared<PageAppVersionText>(ui::serviceOf(&ui::PageServices::appVersion, nullptr, owner)), owner);
    state->start();
    return ownedByPage(state);
}

settings::FeedbackPageState* SettingsUi::createFeedbackPageState(QObject* owner) {
    std::shared_ptr<settings::FeedbackAttachments> attachments =
        ui::serviceOf(&ui::PageServices::feedbackAttachments, nullptr, owner);
    // The state is thus given an object to call even when the page has no attachment service.
    if (!attachments) attachments = std::make_shared<settings::NoFeedbackAttachments>();
    return ownedByPage(new settings::FeedbackPageState(std::move(attachments), owner));
}

FontSizePageState* SettingsUi::createFontSizePageState(QObject* owner) {
    return ownedByPage(new FontSizePageState(ui::FontScaleStore::instance().scale(), owner));
}

YouthModePageState* SettingsUi::createYouthModePageState(QObject* owner) {
    return ownedByPage(new YouthModePageState(owner));
}

CardSaver* SettingsUi::createCardSaver(QObject* owner) { return ownedByPage(new CardSaver(owner)); }

AvatarSaver* SettingsUi::createAvatarSaver(QObject* owner) {
    const auto media = ui::serviceOf(&ui::PageServices::media, nullptr, owner);
    // Without media services the dialog is null, and saveAvatar() then ends in its failure path.
    return ownedByPage(new AvatarSaver(media ? media->saveDialog() : nullptr, owner));
}

void SettingsUi::copyText(const QString& text) { spawn(settingsCopy(text), QStringLiteral("copy text")); }

void SettingsUi::sendGetUserInfo() {
    WsClient::instance().sendMap({{QStringLiteral("type"), QStringLiteral("getUserInfo")}});
}

QVariant SettingsUi::currentUserInfo() const {
    const auto info = WsClient::instance().currentUserInfo();
    // No user info gives an invalid QVariant, which QML sees as undefined.
    return info ? QVariant(*info) : QVariant();
}

QString SettingsUi::downloadLink() const {
    const auto& node = NodeService::instance().currentNode();
    // The current node's address comes first; without a node, or with an empty address, the
    // built-in node's is used. inviteOrigin() takes the built-in one regardless of the current
    // node.
    if (node && !node->baseUrl.isEmpty()) return node->baseUrl;
    return inviteOrigin();
}

QString SettingsUi::inviteOrigin() const { return NodeService::instance().builtinNode().baseUrl; }

QString SettingsUi::youthModeDefaultCode() const { return qv::youthModeDefaultCode(); }

QString SettingsUi::userAgreementUrl() const { return ui::legalUserAgreementUrl(); }

QString SettingsUi::privacyPolicyUrl() const { return ui::legalPrivacyPolicyUrl(); }

// The selection starts from the stored scale and passes scales on to the store through this
// callback; the page state itself only signals the change.
FontSizePageState::FontSizePageState(double storedScale, QObject* parent)
    : QObject(parent),
      selection_(storedScale, [](double scale) { ui::FontScaleStore::instance().requestScale(scale); }) {}

QVariantList FontSizePageState::choices() const {
    QVariantList out;
    for (const FontSizeChoice& choice : fontSizeChoices()) {
        out.append(QVariantMap{{QStringLiteral("scale"), choice.scale}, {QStringLiteral("label"), choice.label}});
    }
    return out;
}

void FontSizePageState::onSliderChanged(double value) {
    if (selection_.sliderMoved(value)) Q_EMIT currentChanged();
}

YouthModePageState::YouthModePageState(QObject* parent)
    : QObject(parent), switchOn_(ui::YouthModeService::instance().enabled()) {}

// Moves the shown switch only. The service's setting is written by doTurnOn() and doTurnOff(),
// which call this once the service is done.
void YouthModePageState::setSwitchOn(bool on) {
    if (on == switchOn_) return;
    switchOn_ = on;
    Q_EMIT switchOnChanged();
}

void YouthModePageState::turnOn() { spawn(doTurnOn(), QStringLiteral("youth mode on")); }

void YouthModePageState::turnOff(const QString& password) {
    spawn(doTurnOff(password), QStringLiteral("youth mode off"));
}

// The switch follows the service: if setEnabled() throws, the last line is not reached and the
// switch stays as it was.
QCoro::Task<void> YouthModePageState::doTurnOn() {
    auto alive = guard_.token();
    auto setting = ui::YouthModeService::instance().setEnabled(true);
    co_await std::move(setting);
    if (alive) setSwitchOn(true);
}

// Checks the password before anything is changed, so a wrong one leaves both the setting and the
// switch on and only emits wrongPassword(). If the page closes during the check, the mode also
// stays on; if it closes during setEnabled(), just the switch update is skipped.
QCoro::Task<void> YouthModePageState::doTurnOff(QString password) {
    auto alive = guard_.token();
    auto verifying = verifyYouthModePassword(password);
    const bool correct = co_await std::move(verifying);
    if (!alive) co_return;
    if (!correct) {
        Q_EMIT wrongPassword();
        co_return;
    }
    auto setting = ui::YouthModeService::instance().setEnabled(false);
    co_await std::move(setting);
    if (alive) setSwitchOn(false);
}

// Grabs the card as an image, encodes it as PNG and writes it to a file. The grab is asynchronous,
// so saving_ stays set until the ready handler has run. Every way out after this point must go
// through finish(), or later saves would be refused for good.
void CardSaver::saveQrImage(QQuickItem* card, const QString& prefix) {
    if (saving_) return;
    saving_ = true;
    Q_EMIT savingChanged();
    // A card not laid out yet has nothing to draw: the save ends quietly.
    if (!card || card->width() <= 0 || card->height() <= 0 || !card->window()) {
        finish();
        return;
    }
    // Three times the item's size keeps the code sharp: a card of 300 by 400 becomes 900 by 1200
    // pixels.
    const QSize target(qRound(card->width() * 3), qRound(card->height() * 3));
    // The member holds the grab until it is ready; with no owner it would be destroyed and its
    // signal would not come.
    pending_ = card->grabToImage(target);
    if (!pending_) {
        finish();
        return;
    }
    QQuickItemGrabResult* grab = pending_.data();
    // The raw pointer is captured on purpose: a shared one, stored in the grab's own connection,
    // would make the grab keep itself alive.
    connect(grab, &QQuickItemGrabResult::ready, this, [this, grab, prefix] {
        const QImage image = grab->image();
        QByteArray png;
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty()) {
            finish();
            return;
        }
        try {
            // The time in milliseconds keeps the names of successive saves apart: the prefix
            // "card_" gives a name like "card_1700000000000".
            const QString path = MediaTransferService::create()->saveImageBytesToFile(
                png, prefix + QString::number(QDateTime::currentMSecsSinceEpoch()));
            Q_EMIT saved(path);
        } catch (...) {
            Q_EMIT failed();
        }
        // Comes after saved() and failed(), so a new save started directly from one of their
        // handlers is still refused.
        finish();
    });
}

void CardSaver::finish() {
    saving_ = false;
    Q_EMIT savingChanged();
}

AvatarSaver::AvatarSaver(SaveFileDialog* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

// Signals real changes only, so saveAvatar() may clear the flag twice on its way.
void AvatarSaver::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void AvatarSaver::save(const QString& avatarUrl) {
    if (avatarUrl.isEmpty() || busy_) return;
    spawn(saveAvatar(avatarUrl), QStringLiteral("save avatar"));
}

// Downloads the picture to a temporary file, then lets the user choose where to save it. After the
// download, members are used only behind the life token; the dialog, the paths and the outcome are
// locals, so the clean-up works without the saver.
QCoro::Task<void> AvatarSaver::saveAvatar(QString avatarUrl) {
    auto alive = guard_.token();
    // Read before the download: the saver may go while it runs.
    SaveFileDialog* const dialog = dialog_;
    setBusy(true);
    const QString name = QStringLiteral("avatar_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    std::optional<QString> chosen;
    QString temporary;
    // Kept as text until the token has been checked, because failed() may only be emitted by a
    // living saver.
    std::optional<QString> failure;
    try {
        const std::unique_ptr<MediaTransferService> transfer = MediaTransferService::create();
        temporary = transfer->tempFilePath(name);
        auto downloading = transfer->downloadFile(avatarUrl, temporary, {}, {}, MediaKind::picture);
        co_await std::move(downloading);
        // Busy covers the download, not the time the dialog is open.
        if (alive) setBusy(false);
        // The throw leads to the handler below, which removes the download and records the
        // failure.
        if (!dialog) throw MediaTransferError("no save dialog");
        auto asking = saveFileAsDialog(*dialog, name, temporary);
        chosen = co_await std::move(asking);
        // The copy is where the user put it; the download is not needed.
        QFile::remove(temporary);
    } catch (...) {
        failure = describeException(std::current_exception());
        // Nor is a download whose save failed kept.
        if (!temporary.isEmpty()) QFile::remove(temporary);
    }
    // The temporary file has been dealt with by now, so leaving here skips only the signals.
    if (!alive) co_return;
    // Needed when the download threw before the flag was cleared above.
    setBusy(false);
    if (failure) {
        // With neither a failure nor a chosen path, no result is signalled.
        Q_EMIT failed(*failure);
    } else if (chosen) {
        Q_EMIT saved(*chosen);
    }
}

}  // namespace qv
