/*
 * Ties one set of page services to one QML engine through QObject parentage: the set is a direct
 * child of the engine, so the engine's destruction deletes it and no separate registry is kept. A
 * lookup goes from an object to its engine and from there to that child. Only installOn creates
 * the set, so the other lookups answer null until it has run. Nothing here fills the members;
 * entries() reports which of them hold something.
 */
#include "ui/kit/page_services.h"

#include <QQmlEngine>

namespace qv::ui {

PageServices::PageServices(QObject* parent) : QObject(parent) {}

// The services can be released here although their types are only forward declared, as a
// shared_ptr carries its own deleter. One that a caller still holds through serviceOf outlives
// this object.
PageServices::~PageServices() = default;

QList<std::pair<QString, bool>> PageServices::entries() const {
    // The flags are computed at the call, so a list taken before a service is assigned goes on
    // saying false for it.
    return {
        {QStringLiteral("pickers"), pickers != nullptr},
        {QStringLiteral("account"), account != nullptr},
        {QStringLiteral("stickers"), stickers != nullptr},
        {QStringLiteral("codes"), codes != nullptr},
        {QStringLiteral("files"), files != nullptr},
        {QStringLiteral("media"), media != nullptr},
        {QStringLiteral("uploads"), uploads != nullptr},
        {QStringLiteral("mediaProcessing"), mediaProcessing != nullptr},
        {QStringLiteral("voiceCapture"), voiceCapture != nullptr},
        {QStringLiteral("localMedia"), localMedia != nullptr},
        {QStringLiteral("chatList"), chatList != nullptr},
        {QStringLiteral("groupAvatars"), groupAvatars != nullptr},
        {QStringLiteral("groups"), groups != nullptr},
        {QStringLiteral("groupStore"), groupStore != nullptr},
        {QStringLiteral("friendEvents"), friendEvents != nullptr},
        {QStringLiteral("devicePickers"), devicePickers != nullptr},
        {QStringLiteral("beauty"), beauty != nullptr},
        {QStringLiteral("updates"), updates != nullptr},
        {QStringLiteral("calls"), calls != nullptr},
        {QStringLiteral("search"), search != nullptr},
        {QStringLiteral("conversations"), conversations != nullptr},
        {QStringLiteral("conversationCommands"), conversationCommands != nullptr},
        {QStringLiteral("serverHistory"), serverHistory != nullptr},
        {QStringLiteral("signedInUserId"), signedInUserId != nullptr},
        {QStringLiteral("groupFriends"), groupFriends != nullptr},
        {QStringLiteral("homeBadges"), homeBadges != nullptr},
        {QStringLiteral("accountSwitcher"), accountSwitcher != nullptr},
        {QStringLiteral("accountShell"), accountShell != nullptr},
        {QStringLiteral("accountLifecycle"), accountLifecycle != nullptr},
        {QStringLiteral("accountServer"), accountServer != nullptr},
        {QStringLiteral("programVersion"), programVersion != nullptr},
        {QStringLiteral("deviceSessions"), deviceSessions != nullptr},
        {QStringLiteral("profileCache"), profileCache != nullptr},
        {QStringLiteral("profileCommands"), profileCommands != nullptr},
        {QStringLiteral("avatarUploads"), avatarUploads != nullptr},
        {QStringLiteral("feedbackAttachments"), feedbackAttachments != nullptr},
        {QStringLiteral("cacheCleanup"), cacheCleanup != nullptr},
        {QStringLiteral("clipboard"), clipboard != nullptr},
        {QStringLiteral("appVersion"), appVersion != nullptr},
        {QStringLiteral("transport"), transport != nullptr},
        {QStringLiteral("messages"), messages != nullptr},
        {QStringLiteral("deepLinks"), deepLinks != nullptr},
        {QStringLiteral("signInSession"), signInSession != nullptr},
        {QStringLiteral("walletEvents"), walletEvents != nullptr},
        {QStringLiteral("chatPages"), chatPages != nullptr},
        {QStringLiteral("urlOpener"), urlOpener != nullptr},
        {QStringLiteral("meetingStates"), meetingStates != nullptr},
    };
}

PageServices* PageServices::ofEngine(const QQmlEngine* engine) {
    if (!engine) return nullptr;
    // The match is by type among direct children; a deeper search could return a set that belongs
    // to some nested object.
    return engine->findChild<PageServices*>(QString(), Qt::FindDirectChildrenOnly);
}

PageServices& PageServices::installOn(QQmlEngine* engine) {
    // A repeated call gets the same set back, with the services already put in it.
    if (PageServices* present = ofEngine(engine)) return *present;
    // The engine must not be null: as the parent, it makes the new set findable and deletes it.
    return *new PageServices(engine);
}

// Null has three causes here: no object, an object without a QML engine, or an engine with no set
// installed yet.
PageServices* PageServices::of(const QObject* object) { return object ? ofEngine(qmlEngine(object)) : nullptr; }

}  // namespace qv::ui
