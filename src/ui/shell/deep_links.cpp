/*
 * Turns link texts into DeepLinkIntent values and carries them out. A link enters DeepLinkService
 * as the launch link or through receiveLink(), is read by parseDeepLink(), and reaches
 * AppRootState, which dispatches it at once when someone is signed in and otherwise holds it until
 * the home shell is shown. dispatchDeepLink() then calls the attached DeepLinkTargets.
 * AppRootState::start() must run once to resolve the services and subscribe; it also connects
 * wallet events to the red-packet toast.
 */
#include "ui/shell/deep_links.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <memory>
#include <utility>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/ws/ws_client.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

// Keeps a missing key (nothing) apart from a key without a value (empty text). Percent codes are
// decoded, so "a%2Bb" reads as "a+b".
std::optional<QString> deepLinkQueryValue(const QUrl& uri, const QString& key) {
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(key)) {
        return std::nullopt;
    }
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

struct DeepLinkPatternList {
    DeepLinkTarget target;
    QList<QRegularExpression> patterns;
};

// Searched anywhere in the link; group 1, the id, runs up to the first "&".
QList<QRegularExpression> deepLinkPatternsFor(const QString& word) {
    // The word must be followed directly by "?=", so "invite" does not match an "invitegroup"
    // link. A tail of "invite?=abc&x=1" captures "abc".
    return {QRegularExpression(QStringLiteral("pendrak://%1\\?=([^&]+)").arg(word)),
            QRegularExpression(QStringLiteral("tavenmore://%1\\?=([^&]+)").arg(word)),
            QRegularExpression(QStringLiteral("https?://.+/%1\\?=([^&]+)").arg(word))};
}

// Built once, on first use. The order counts when a link matches several patterns: parseDeepLink()
// takes the first hit.
const QList<DeepLinkPatternList>& deepLinkPatternLists() {
    static const QList<DeepLinkPatternList> lists = {
        {DeepLinkTarget::userInvite, deepLinkPatternsFor(QStringLiteral("invite"))},
        {DeepLinkTarget::groupInvite, deepLinkPatternsFor(QStringLiteral("invitegroup"))},
        {DeepLinkTarget::customerService, deepLinkPatternsFor(QStringLiteral("customerservice"))},
    };
    return lists;
}

// Absent and empty values pass through unchanged, as dispatchDeepLink() skips both. The refused
// text itself is kept out of the log.
std::optional<QString> deepLinkSafeOrNothing(const std::optional<QString>& value) {
    if (value && !value->isEmpty() && !isSafeDeepLinkId(*value)) {
        consoleLog(QStringLiteral("[DeepLink] refused an id of a link"));
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool isSafeDeepLinkId(const QString& id) {
    if (id.isEmpty() || id.size() > kDeepLinkMaxIdLength) {
        return false;
    }
    // The server's invite codes are base64 ("+", "/", "="); every id goes
    // into a request path as one encoded segment, so those are harmless,
    // but a ".." step never names anything an invite could.
    if (id.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const QChar c : id) {
        // Compared by code unit against ASCII ranges, since QChar's own letter and digit tests
        // would also accept those of other scripts.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                        u == '_' || u == '.' || u == '~' || u == '+' || u == '/' || u == '=';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// In a link with an application scheme "call" is the host, in a web address the first path
// segment; either place is accepted whatever the other holds. A missing "type" counts as an
// incoming call, but a present one must say so, hence an empty "type" fails.
bool isIncomingCallLink(const std::optional<QUrl>& uri) {
    if (!uri) {
        return false;
    }
    const QString host = uri->host().toLower();
    const QStringList segments = uri->path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString first = segments.isEmpty() ? QString() : segments.first().toLower();
    const std::optional<QString> kind = deepLinkQueryValue(*uri, QStringLiteral("type"));
    const bool callPlace = host == QLatin1String("call") || first == QLatin1String("call");
    return callPlace && (!kind || kind->toLower() == QLatin1String("incoming_call"));
}

DeepLinkIntent parseDeepLink(const QString& link) {
    // Checked first, so that neither the URL parser nor the patterns run over an overlong text.
    if (link.size() > kDeepLinkMaxLength) {
        consoleLog(QStringLiteral("[DeepLink] refused a link of %1 characters").arg(link.size()));
        return {};
    }
    // A link that strict parsing rejects leaves this unset: it yields no binding uid and cannot be
    // a call, but the patterns below still search its raw text.
    std::optional<QUrl> uri;
    const QUrl parsed(link, QUrl::StrictMode);
    if (parsed.isValid()) {
        uri = parsed;
    }
    DeepLinkIntent intent;
    if (uri) {
        // Read before the target is known, so that each return below carries it.
        intent.bindingUid = deepLinkSafeOrNothing(deepLinkQueryValue(*uri, QStringLiteral("binding_uid")));
    }
    // Goes before the patterns: a web link with the path "/call/invite" is a call even if the
    // invite pattern matches it too.
    if (isIncomingCallLink(uri)) {
        intent.target = DeepLinkTarget::incomingCall;
        // A refused room id only empties the id; the target stays incomingCall.
        intent.id = deepLinkSafeOrNothing(deepLinkQueryValue(*uri, QStringLiteral("roomId")));
        return intent;
    }
    for (const DeepLinkPatternList& list : deepLinkPatternLists()) {
        for (const QRegularExpression& pattern : list.patterns) {
            const QRegularExpressionMatch match = pattern.match(link);
            if (!match.hasMatch()) {
                continue;
            }
            // Taken from the raw link without decoding, so "a%2Bb" is refused for its "%" while
            // "a+b" passes.
            const QString id = match.captured(1);
            if (!isSafeDeepLinkId(id)) {
                consoleLog(QStringLiteral("[DeepLink] refused a link whose id is not plain"));
                return intent;  // target none; a plain binding uid is still reported
            }
            intent.target = list.target;
            intent.id = id;
            return intent;
        }
    }
    return intent;
}

// An empty map has no "success", so openUserInvite() ends without showing anything.
QCoro::Task<QVariantMap> NoDeepLinkTargets::getUserProfile(QString) { co_return QVariantMap(); }

// Both parameters are held by value for the time of the request. A failed request is logged and
// ends here, so nothing is thrown to the caller.
QCoro::Task<void> openUserInvite(QString userId, std::shared_ptr<DeepLinkTargets> targets) {
    QVariantMap result;
    try {
        auto fetching = targets->getUserProfile(userId);
        result = co_await std::move(fetching);
    } catch (...) {
        consoleLog(QStringLiteral("[DeepLink] user invite failed: ") + describeException(std::current_exception()));
        co_return;
    }
    const QVariant success = result.value(QStringLiteral("success"));
    const QVariant data = result.value(QStringLiteral("data"));
    // The types are compared exactly: a "success" of 1 or "true" does not count, and "data" must
    // be a map.
    if (success.typeId() != QMetaType::Bool || !success.toBool() || data.typeId() != QMetaType::QVariantMap) {
        co_return;  // nothing is shown
    }
    targets->showUserDetail(data.toMap(), userId);
}

void dispatchDeepLink(const DeepLinkIntent& intent, std::shared_ptr<DeepLinkTargets> targets) {
    // Independent of the target: a link that opens nothing still reports its uid.
    if (intent.bindingUid && !intent.bindingUid->isEmpty()) {
        targets->reportActive(*intent.bindingUid);
    }
    const bool hasId = intent.id && !intent.id->isEmpty();
    switch (intent.target) {
        case DeepLinkTarget::userInvite:
            if (hasId) {
                spawn(openUserInvite(*intent.id, targets), QStringLiteral("open user invite"));
            }
            break;
        case DeepLinkTarget::groupInvite:
            if (hasId) {
                targets->showGroupInvite(*intent.id);
            }
            break;
        case DeepLinkTarget::incomingCall:
            targets->checkPendingCall();  // the room id is not used
            break;
        case DeepLinkTarget::customerService:
        case DeepLinkTarget::none:
            break;
    }
}

bool WsPendingCallConnection::isAuthenticated() { return ws_.isAuthenticated(); }

void WsPendingCallConnection::sendCheckPendingCall() { ws_.sendCheckPendingCall(); }

// The client is also the context object, which is what ends the connection when the client is
// destroyed.
QMetaObject::Connection WsPendingCallConnection::onAuthSuccess(std::function<void()> listener) {
    return QObject::connect(&ws_, &WsClient::authSuccessSignal, &ws_, [listener] { listener(); });
}

// The listener has to cut its own connection, whose handle exists only once onAuthSuccess() has
// returned. The handle therefore sits in shared storage that the listener captures and that is
// filled afterwards.
void checkPendingCallWhenAuthenticated(std::shared_ptr<PendingCallConnection> connection) {
    if (connection->isAuthenticated()) {
        connection->sendCheckPendingCall();
        return;
    }
    // One signal only: the subscription goes before the check is sent.
    auto subscription = std::make_shared<QMetaObject::Connection>();
    *subscription = connection->onAuthSuccess([subscription, connection] {
        // An emptied handle means the check has already been taken care of, so a further call does
        // nothing.
        if (!*subscription) {
            return;
        }
        QObject::disconnect(*subscription);
        *subscription = {};
        connection->sendCheckPendingCall();
    });
}

DeepLinkService& DeepLinkService::instance() {
    static DeepLinkService* service = new DeepLinkService(nullptr);  // lives for the process
    return *service;
}

// Parses the stored link again on each call and does not use it up; the launch link is handled
// once because AppRootState::start() runs once.
std::optional<DeepLinkIntent> DeepLinkService::initialIntent() const {
    if (!launchLink_) {
        return std::nullopt;
    }
    return parseDeepLink(*launchLink_);
}

void DeepLinkService::attach(std::shared_ptr<DeepLinkTargets> targets) { targets_ = std::move(targets); }

// The targets go along as a shared pointer, so a profile request still running keeps its own even
// if attach() replaces them.
void DeepLinkService::dispatch(const DeepLinkIntent& intent) { dispatchDeepLink(intent, targets_); }

// Nothing is stored here: the intent reaches only the listeners connected at this moment.
void DeepLinkService::receiveLink(const QString& link) { Q_EMIT intentReceived(parseDeepLink(link)); }

std::optional<QString> DeepLinkService::launchLinkFromArguments(const QStringList& arguments) {
    // Starts at 1 because argument 0 is the program. The earliest matching argument wins, whatever
    // the order of the prefixes.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        for (const char* prefix : {"pendrak://", "tavenmore://", "https://", "http://"}) {
            if (argument.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
                return argument;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> redPacketClaimNotice(const QVariantMap& walletEvent) {
    if (toStringOrEmpty(walletEvent.value(QStringLiteral("type"))) !=
        QLatin1String("wallet_red_packet_claim_notification")) {
        return std::nullopt;
    }
    const QVariantMap data = walletEvent.value(QStringLiteral("data")).toMap();
    const QVariant claimerValue = data.value(QStringLiteral("claimerName"));
    // Only a null or missing name becomes "有人"; an empty one stays empty.
    const QString claimer = isNullValue(claimerValue) ? QStringLiteral("有人") : toStringOrEmpty(claimerValue);
    const QVariant amountValue = data.value(QStringLiteral("amount"));
    const QString amount = isNullValue(amountValue) ? QString() : amountValue.toString();
    QString text = claimer + QStringLiteral(" 领取了你的红包");
    // Claimer "Ann" with amount 5 gives "Ann 领取了你的红包(5 积分)"; without an amount the parentheses are
    // left out.
    if (!amount.isEmpty()) {
        text += QStringLiteral("(") + amount + QStringLiteral(" 积分)");
    }
    return text;
}

QMetaObject::Connection ServiceDeepLinks::subscribeIntents(QObject* ctx, std::function<void(DeepLinkIntent)> listener) {
    return QObject::connect(&links_, &DeepLinkService::intentReceived, ctx,
                            [listener = std::move(listener)](const DeepLinkIntent& intent) { listener(intent); });
}

bool ShellSignInSession::signedIn() { return ShellController::instance().signedIn(); }

// Joins two signals into one listener, which is why the first lambda copies it. Both connections
// end with ctx; the answer is the handle of the second.
QMetaObject::Connection ShellSignInSession::subscribeChanges(QObject* ctx, std::function<void(bool)> listener) {
    ShellController& shell = ShellController::instance();
    QObject::connect(&shell, &ShellController::homeShellRequested, ctx, [listener] { listener(true); });
    return QObject::connect(&shell, &ShellController::loginPageRequested, ctx, [listener] { listener(false); });
}

QMetaObject::Connection WsWalletEvents::subscribe(QObject* ctx, std::function<void(QVariantMap)> listener) {
    return QObject::connect(&ws_, &WsClient::walletEvent, ctx,
                            [listener = std::move(listener)](const QVariantMap& e) { listener(e); });
}

// The other three services stay null until start(), which looks them up.
AppRootState::AppRootState(QObject* parent) : QObject(parent), toasts_(std::make_shared<AppToasts>()) {}

AppRootState::AppRootState(std::shared_ptr<DeepLinks> links, std::shared_ptr<WalletEvents> wallet,
                           std::shared_ptr<SignInSession> session, std::shared_ptr<Toasts> toasts, QObject* parent)
    : QObject(parent),
      links_(std::move(links)),
      wallet_(std::move(wallet)),
      session_(std::move(session)),
      toasts_(std::move(toasts)) {}

void AppRootState::handle(const DeepLinkIntent& intent) {
    if (!session_->signedIn()) {
        // The whole intent waits, its binding uid included, as that is reported only on dispatch.
        held_ = intent;
        return;
    }
    links_->dispatch(intent);
}

void AppRootState::start() {
    if (started_) {
        return;
    }
    started_ = true;
    // Made in QML: its engine's services, found now that it has one.
    if (!links_) links_ = serviceOf(&PageServices::deepLinks, nullptr, this);
    if (!links_) links_ = std::make_shared<NoDeepLinks>();
    if (!wallet_) wallet_ = serviceOf(&PageServices::walletEvents, nullptr, this);
    if (!wallet_) wallet_ = std::make_shared<NoWalletEvents>();
    if (!session_) session_ = serviceOf(&PageServices::signInSession, nullptr, this);
    if (!session_) session_ = std::make_shared<NoSignInSession>();
    // A launch link that cannot be read or dispatched is dropped.
    try {
        // Caught apart from the rest, so that a bad launch link does not keep the subscriptions
        // below from being made.
        if (const std::optional<DeepLinkIntent> intent = links_->initialIntent()) {
            handle(*intent);
        }
    } catch (...) {
        consoleLog(QStringLiteral("[DeepLink] launch link dropped: ") + describeException(std::current_exception()));
    }
    links_->subscribeIntents(this, [this](DeepLinkIntent intent) { handle(intent); });
    // The home shell replaces the whole page stack in the same request: the
    // held link's page goes on top of it a turn of the event loop later.
    session_->subscribeChanges(this, [this](bool signedIn) {
        if (!signedIn || !held_) {
            return;
        }
        QTimer::singleShot(0, this, [this] {
            // Asked again because the state may have changed during that turn. After a sign-out
            // the link stays held for the next sign-in.
            if (!held_ || !session_->signedIn()) {
                return;
            }
            // Emptied before the dispatch, so a link that throws is not tried again and a second
            // queued turn finds nothing.
            const DeepLinkIntent intent = *std::exchange(held_, std::nullopt);
            try {
                links_->dispatch(intent);
            } catch (...) {
                consoleLog(QStringLiteral("[DeepLink] held link dropped: ") +
                           describeException(std::current_exception()));
            }
        });
    });
    // The listener holds its own share of the toasts and does not need this object's members.
    wallet_->subscribe(this, [toasts = toasts_](QVariantMap event) {
        if (const std::optional<QString> notice = redPacketClaimNotice(event)) {
            toasts->show(*notice);
        }
    });
}

}  // namespace qv::ui
