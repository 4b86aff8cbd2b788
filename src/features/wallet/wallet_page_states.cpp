/*
 * Keeps what the wallet, payment password, bills and red packet views show, and announces changes
 * through changed(). The first three start WalletFacade calls as spawned coroutines, which check
 * after each await that their page still exists before touching it. Red packets work over the
 * WebSocket instead: the dialog sends a request and later picks its answer out of the walletEvent
 * stream, which also brings balance pushes to the wallet page. RedPacketClaims is shared by the
 * dialogs, so that one packet has at most one claim awaiting an answer. The wallet page and the
 * dialog listen only after start().
 */
#include "features/wallet/wallet_page_states.h"

#include <QRegularExpression>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

QString typeOf(const QVariantMap& event) { return toStringOrEmpty(event.value(QStringLiteral("type"))); }

}  // namespace

// ---- WalletPageState

WalletPageState::WalletPageState(QObject* parent) : WalletPageState(WalletFacade(), nullptr, parent) {}

WalletPageState::WalletPageState(WalletFacade facade, WsClient* ws, QObject* parent)
    : QObject(parent), facade_(facade), ws_(ws ? ws : &WsClient::instance()) {}

void WalletPageState::setBalanceVisible(bool visible) {
    if (visible == balanceVisible_) return;
    balanceVisible_ = visible;
    Q_EMIT changed();
}

void WalletPageState::start() {
    // A second connection would run the handler twice for each push.
    if (started_) return;
    started_ = true;
    loadBalance();
    // The connection ends with this object: pushes after the page has gone
    // reach nobody.
    connect(ws_, &WsClient::walletEvent, this, &WalletPageState::onBalanceUpdatedEvent);
}

void WalletPageState::loadBalance() { spawn(load(), QStringLiteral("[Wallet] balance")); }

QCoro::Task<void> WalletPageState::load() {
    // Becomes null when the page is destroyed during the request; the check after co_await then
    // ends the coroutine before it reaches a member.
    QPointer<WalletPageState> self(this);
    // Copied into the coroutine's frame, since facade_ goes away with the page while the call may
    // still be running.
    const WalletFacade facade = facade_;
    auto read = facade.getBalance();
    const QVariantMap answer = co_await std::move(read);
    if (!self) co_return;
    loading_ = false;
    const QVariant data = answer.value(QStringLiteral("data"));
    // When the read fails, the earlier amounts and the password flag stay as they were; only
    // loading_ has changed.
    if (isTrueValue(answer.value(QStringLiteral("success"))) && data.typeId() == QMetaType::QVariantMap) {
        const QVariantMap d = data.toMap();
        const auto text = [&](const char* key) {
            const QVariant v = d.value(QLatin1String(key));
            return isNullValue(v) ? QStringLiteral("0") : toStringOrEmpty(v);
        };
        balanceText_ = formatAmount(text("balance"));
        frozenText_ = formatAmount(text("frozenBalance"));
        hasPaymentPassword_ = isTrueOrTrueText(d.value(QStringLiteral("hasPaymentPassword")));
    }
    Q_EMIT changed();
}

// A push carries only the new balance, so frozenText_ keeps the value of the last read. Missing
// data reads as an empty map and ends at the null check, leaving the shown balance alone.
void WalletPageState::onBalanceUpdatedEvent(const QVariantMap& event) {
    if (typeOf(event) != QLatin1String("wallet_balance_updated")) return;
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    const QVariant v = data.value(QStringLiteral("newBalance"));
    if (isNullValue(v)) return;
    balanceText_ = formatAmount(toStringOrEmpty(v));
    Q_EMIT changed();
}

// Empty text means no refusal. Until load() has ended, hasPaymentPassword_ may not reflect the
// account, and that flag decides between setting and changing the password.
QString WalletPageState::passwordPageRefusal() const { return loading_ ? QStringLiteral("加载中，请稍候") : QString(); }

QString WalletPageState::passwordMenuTitle() const {
    return hasPaymentPassword_ ? QStringLiteral("修改支付密码") : QStringLiteral("设置支付密码");
}

// Updates the flag without another balance read, which is enough to switch the menu title to
// changing.
void WalletPageState::paymentPasswordSet() {
    if (hasPaymentPassword_) return;
    hasPaymentPassword_ = true;
    Q_EMIT changed();
}

// ---- PaymentPasswordPageState

PaymentPasswordPageState::PaymentPasswordPageState(QObject* parent)
    : PaymentPasswordPageState(WalletFacade(), parent) {}

PaymentPasswordPageState::PaymentPasswordPageState(WalletFacade facade, QObject* parent)
    : QObject(parent), facade_(facade) {}

PaymentPasswordPageState::~PaymentPasswordPageState() { discard(); }

// Copies of a QString share one buffer until one of them is written, and fill() writes. Wiping
// digits_ therefore leaves password or firstEntry_ with their text, and each holder has to be
// wiped by itself.
void PaymentPasswordPageState::wipe(QString& secret) {
    secret.fill(QLatin1Char('0'));
    secret.clear();
}

// The optionals are wiped before reset(), which would only release their text without overwriting
// it. Step and title are not touched.
void PaymentPasswordPageState::discard() {
    wipe(digits_);
    if (firstEntry_) wipe(*firstEntry_);
    if (oldPassword_) wipe(*oldPassword_);
    firstEntry_.reset();
    oldPassword_.reset();
}

// Picks one of two flows. Setting tells its two rounds apart by whether firstEntry_ is filled;
// changing counts in step_: 0 asks for the old password, 1 for the new one, 2 for its repetition.
void PaymentPasswordPageState::setHasPaymentPassword(bool has) {
    changeMode_ = has;
    step_ = 0;
    title_ = has ? QStringLiteral("输入旧密码") : QStringLiteral("设置支付密码");
    Q_EMIT changed();
}

// Emits nothing; the callers here emit changed() once the rest of their state is settled.
void PaymentPasswordPageState::clearDigits() { wipe(digits_); }

void PaymentPasswordPageState::pressDigit(const QString& digit) {
    static const QRegularExpression one(QStringLiteral("^[0-9]$"));
    if (digits_.size() >= kLength || !one.match(digit).hasMatch()) return;
    digits_.append(digit);
    // Emitted before submit(), so the view gets to see the full entry before submit() may clear
    // it.
    Q_EMIT changed();
    if (digits_.size() == kLength) submit();
}

// Returns whether the key was handled. Qt's digit keys are consecutive, so Key_7 - Key_0 is 7 and
// gives "7". A digit counts as handled even when the entry is already full and pressDigit ignores
// it.
bool PaymentPasswordPageState::pressKey(int key) {
    if (key == Qt::Key_Backspace) {
        deleteDigit();
        return true;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        pressDigit(QString(QChar(u'0' + (key - Qt::Key_0))));
        return true;
    }
    return false;
}

// Also works during a request: a digit deleted and typed again fills the entry once more, and
// submit() then returns on busy_.
void PaymentPasswordPageState::deleteDigit() {
    if (digits_.isEmpty()) return;
    digits_.chop(1);
    Q_EMIT changed();
}

// Runs when the last digit arrives and moves the flow one step on. Setting: the first entry is
// stored, the second is compared and sent. Changing: the old password is verified, the new one is
// stored, and its repetition is compared and sent with the old one.
void PaymentPasswordPageState::submit() {
    // The keys stay active while a request runs; what they type then
    // starts nothing.
    if (busy_ || digits_.size() != kLength) return;
    // A separate copy, because clearDigits() empties digits_ while the entry is still needed; it
    // is wiped at the end of this method.
    QString password = digits_;
    // Both rounds of the new password start over, but oldPassword_ stays, so a change resumes at
    // step 1 without verifying the old password again.
    const auto mismatch = [this] {
        clearDigits();
        if (firstEntry_) wipe(*firstEntry_);
        firstEntry_.reset();
        Q_EMIT toast(QStringLiteral("两次密码不一致，请重新设置"), false);
    };
    if (!changeMode_) {
        if (!firstEntry_) {
            firstEntry_ = password;
            clearDigits();
            title_ = QStringLiteral("确认支付密码");
        } else if (*firstEntry_ == password) {
            // Must be set before the coroutine is called. A QCoro task runs at once up to its
            // first suspension, and a password refused for its transport can finish without one;
            // setting busy_ afterwards would then block submit() for good.
            busy_ = true;
            spawn(runSet(password, std::nullopt), QStringLiteral("[Wallet] set payment password"));
        } else {
            mismatch();
            title_ = QStringLiteral("设置支付密码");
        }
    } else if (step_ == 0) {
        busy_ = true;
        spawn(runVerify(password), QStringLiteral("[Wallet] verify payment password"));
    } else if (step_ == 1) {
        firstEntry_ = password;
        clearDigits();
        step_ = 2;
        title_ = QStringLiteral("确认新密码");
    } else if (firstEntry_ && *firstEntry_ == password) {
        busy_ = true;
        spawn(runSet(password, oldPassword_), QStringLiteral("[Wallet] change payment password"));
    } else {
        mismatch();
        step_ = 1;
        title_ = QStringLiteral("输入新密码");
    }
    wipe(password);
    Q_EMIT changed();
}

// The parameters are taken by value because the coroutine outlives submit(), which wipes its own
// copy as soon as this one is suspended.
QCoro::Task<void> PaymentPasswordPageState::runSet(QString password, std::optional<QString> old) {
    QPointer<PaymentPasswordPageState> self(this);
    const WalletFacade facade = facade_;
    auto call = facade.setPaymentPassword(password, old);
    // The call above already holds its own copies, so these need not last through the wait.
    wipe(password);
    if (old) wipe(*old);
    const WalletActionResult r = co_await std::move(call);
    if (!self) co_return;
    busy_ = false;
    if (r.success) {
        // The entries are dropped before the signals go out, and finished() comes last because its
        // handler may close the page.
        discard();
        Q_EMIT changed();
        Q_EMIT toast(changeMode_ ? QStringLiteral("支付密码修改成功") : QStringLiteral("支付密码设置成功"), true);
        Q_EMIT finished();
        co_return;
    }
    // The new password has to be typed twice again. In change mode oldPassword_ is kept, so the
    // retry starts at step 1 and not with the old password.
    clearDigits();
    if (firstEntry_) wipe(*firstEntry_);
    firstEntry_.reset();
    if (changeMode_) {
        step_ = 1;
        title_ = QStringLiteral("输入新密码");
    } else {
        title_ = QStringLiteral("设置支付密码");
    }
    Q_EMIT changed();
    Q_EMIT toast(r.message.value_or(QStringLiteral("设置失败")), false);
}

QCoro::Task<void> PaymentPasswordPageState::runVerify(QString password) {
    QPointer<PaymentPasswordPageState> self(this);
    const WalletFacade facade = facade_;
    auto call = facade.verifyPaymentPassword(password);
    const WalletActionResult r = co_await std::move(call);
    // With the page gone, this coroutine's copy still has to be wiped before it leaves.
    if (!self) {
        wipe(password);
        co_return;
    }
    busy_ = false;
    // Cleared whatever the answer. After a failure step_ stays 0 and the title unchanged, so the
    // old password is asked for again.
    clearDigits();
    if (r.success) {
        // Kept for runSet, which sends it together with the new password. Wiping the local copy
        // below does not alter it.
        oldPassword_ = password;
        step_ = 1;
        title_ = QStringLiteral("输入新密码");
    }
    wipe(password);
    Q_EMIT changed();
    if (!r.success) Q_EMIT toast(r.message.value_or(QStringLiteral("旧密码错误")), false);
}

// ---- BillsPageState

BillsPageState::BillsPageState(QObject* parent) : BillsPageState(WalletFacade(), parent) {}

// Makes one model for each filter up front, owned by this object. The lists hold plain pointers to
// them, and load() uses these without a null check.
BillsPageState::BillsPageState(WalletFacade facade, QObject* parent) : QObject(parent), facade_(facade) {
    for (const QString& f : filters()) {
        List list;
        list.model = new BillRowsModel(this);
        lists_.insert(f, list);
    }
}

QVariant BillRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::UserRole || !index.isValid() || index.row() >= rows_.size()) return {};
    return rows_[index.row()];
}

// The role is called modelData, the name under which QML delegates also get the entries of a plain
// array.
QHash<int, QByteArray> BillRowsModel::roleNames() const { return {{Qt::UserRole, "modelData"}}; }

void BillRowsModel::resetRows(const QVariantList& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// Inserts only the new rows, so a view keeps the existing ones, unlike with a reset. The last
// index is inclusive: 20 rows plus 20 new ones announce 20 to 39. An empty list must return early,
// since its last index would lie before the first.
void BillRowsModel::appendRows(const QVariantList& rows) {
    if (rows.isEmpty()) return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    rows_.append(rows);
    endInsertRows();
}

namespace {

// Puts the texts of a bill in the form the delegate reads. The tints place the alpha byte 1F,
// about 12 percent, before the colour: "#FF9500" becomes "#1FFF9500", which Qt reads as #AARRGGBB.
// This relies on colours written as "#RRGGBB". An empty chip colour gets a fully transparent one,
// as "#1F" alone is no valid colour.
QVariantMap billRowOf(const QVariantMap& item) {
    const BillRowTexts t = billRowTexts(item);
    return QVariantMap{{QStringLiteral("item"), item},
                       {QStringLiteral("label"), t.label},
                       {QStringLiteral("sign"), t.sign},
                       {QStringLiteral("icon"), t.icon},
                       {QStringLiteral("accent"), t.accent},
                       {QStringLiteral("opensDetail"), t.opensDetail},
                       {QStringLiteral("chipText"), t.chipText},
                       {QStringLiteral("chipColor"), t.chipColor},
                       {QStringLiteral("tint"), QStringLiteral("#1F") + t.accent.mid(1)},
                       {QStringLiteral("chipTint"), t.chipColor.isEmpty() ? QStringLiteral("#00000000")
                                                                          : QStringLiteral("#1F") + t.chipColor.mid(1)},
                       {QStringLiteral("secondLine"), t.secondLine},
                       {QStringLiteral("amount"), t.amount}};
}

}  // namespace

// value() does not insert, so asking for an unknown filter adds no list.
QVariantList BillsPageState::rows(const QString& filter) const {
    const BillRowsModel* model = lists_.value(filter).model;
    return model ? model->rows() : QVariantList();
}

void BillsPageState::start() {
    for (const QString& f : filters()) loadPage(f, false);
}

// Loading more needs a list that has more and is idle, while a refresh always goes ahead. The
// refresh raises the generation: if page 2 was requested under generation 3 and a refresh makes it
// 4, the answer for page 2 is dropped in load().
void BillsPageState::loadPage(const QString& filter, bool loadMore) {
    if (!lists_.contains(filter)) return;
    List& list = lists_[filter];
    if (loadMore && (!list.hasMore || list.loading)) return;
    // list.page moves on only after a successful read, so a failed attempt to load more asks for
    // the same page next time.
    const int page = loadMore ? list.page + 1 : 0;
    if (!loadMore) ++list.generation;
    list.loading = true;
    ++revision_;
    Q_EMIT changed();
    spawn(load(filter, loadMore, page, list.generation), QStringLiteral("[Wallet] bills"));
}

QCoro::Task<void> BillsPageState::load(QString filter, bool loadMore, int page, int generation) {
    QPointer<BillsPageState> self(this);
    const WalletFacade facade = facade_;
    auto read = facade.getTransactions(page, filter);
    const QVariantMap answer = co_await std::move(read);
    if (!self) co_return;
    List& list = lists_[filter];
    // A refresh started meanwhile: this older page belongs to a list that
    // is gone, and the refresh's own answer ends the loading.
    if (generation != list.generation) co_return;
    list.loading = false;
    const QVariant data = answer.value(QStringLiteral("data"));
    // On failure the rows, page and hasMore stay as they were, so the list shown before remains
    // and can be tried again.
    if (isTrueValue(answer.value(QStringLiteral("success"))) && data.typeId() == QMetaType::QVariantMap) {
        QVariantList received;
        const QVariant items = data.toMap().value(QStringLiteral("items"));
        if (items.typeId() == QMetaType::QVariantList) {
            for (const QVariant& item : items.toList()) {
                // Entries that are not maps are skipped, and they do not count towards the page
                // size below either.
                if (item.typeId() == QMetaType::QVariantMap) received.append(item);
            }
        }
        QVariantList receivedRows;
        receivedRows.reserve(received.size());
        for (const QVariant& item : received) receivedRows.append(billRowOf(item.toMap()));
        if (loadMore) {
            // The raw items and the model's rows are changed together, so that both describe the
            // same bills in the same order.
            list.items.append(received);
            list.model->appendRows(receivedRows);
        } else {
            list.items = received;
            list.model->resetRows(receivedRows);
        }
        list.page = page;
        // A full page is taken to mean that more may follow. If the bills fill exactly two pages,
        // a third request returns nothing, appendRows() does nothing and hasMore becomes false.
        list.hasMore = received.size() >= WalletTransactionPage::kPageSize;
    }
    ++revision_;
    Q_EMIT changed();
}

// ---- RedPacketClaims

RedPacketClaims& RedPacketClaims::instance() {
    // Allocated on first use and not deleted, so a pending claim stays known after the dialog that
    // sent it has closed.
    static RedPacketClaims* claims = new RedPacketClaims();
    return *claims;
}

RedPacketClaims::RedPacketClaims(WsClient* ws, QObject* parent) : QObject(parent) {
    WsClient* client = ws ? ws : &WsClient::instance();
    connect(client, &WsClient::walletEvent, this, [this](const QVariantMap& event) {
        if (typeOf(event) != QLatin1String("wallet_red_packet_claimed")) return;
        const QString id =
            toStringOrEmpty(event.value(QStringLiteral("data")).toMap().value(QStringLiteral("redPacketId")));
        // An answer that names no packet cannot be matched to a claim, so all are released;
        // otherwise the one it belongs to would stay blocked.
        if (id.isEmpty()) {
            inFlight_.clear();
        } else {
            // Released after success and failure alike, so a failed claim can be sent again.
            inFlight_.remove(id);
        }
    });
    // A claim sent on a connection that dropped is never answered.
    connect(client, &WsClient::authenticatedChanged, this, [this](bool authenticated) {
        if (!authenticated) inFlight_.clear();
    });
}

// Returns false while a claim for this packet awaits its answer; otherwise records it, and the
// caller is expected to send it.
bool RedPacketClaims::begin(const QString& id) {
    if (inFlight_.contains(id)) return false;
    inFlight_.insert(id);
    return true;
}

// ---- RedPacketDialogState

RedPacketDialogState::RedPacketDialogState(QObject* parent) : RedPacketDialogState(nullptr, nullptr, parent) {}

RedPacketDialogState::RedPacketDialogState(WsClient* ws, RedPacketClaims* claims, QObject* parent)
    : QObject(parent), ws_(ws ? ws : &WsClient::instance()), claims_(claims ? claims : &RedPacketClaims::instance()) {}

void RedPacketDialogState::setRedPacketId(const QString& id) {
    // The id is fixed once started, because requests and the matching of events both rely on it.
    if (started_ || id == id_) return;
    id_ = id;
    Q_EMIT changed();
}

void RedPacketDialogState::setIsMine(bool mine) {
    if (mine == isMine_) return;
    isMine_ = mine;
    Q_EMIT changed();
}

void RedPacketDialogState::setShowClaimers(bool show) {
    if (show == showClaimers_) return;
    showClaimers_ = show;
    Q_EMIT changed();
}

// With no id yet it returns without setting started_, so it can be called again once the id is
// there. The connection is made before the request, so the answer finds a listener.
void RedPacketDialogState::start() {
    if (started_ || id_.isEmpty()) return;
    started_ = true;
    connect(ws_, &WsClient::walletEvent, this, &RedPacketDialogState::onWalletEvent);
    requestInfo();
}

void RedPacketDialogState::requestInfo() {
    ws_->sendMap(
        {{QStringLiteral("type"), QStringLiteral("wallet_get_red_packet_info")}, {QStringLiteral("redPacketId"), id_}});
}

void RedPacketDialogState::claim() {
    // The dialog's own state is tested before begin(), which would otherwise record a claim that
    // is not sent.
    if (!started_ || claiming_) return;
    if (!claims_->begin(id_)) return;  // another dialog's claim awaits its answer
    claiming_ = true;
    Q_EMIT changed();
    ws_->sendMap(
        {{QStringLiteral("type"), QStringLiteral("wallet_claim_red_packet")}, {QStringLiteral("redPacketId"), id_}});
}

// Every dialog hears the events of all packets, so both kinds of answer are matched against id_
// before they change anything.
void RedPacketDialogState::onWalletEvent(const QVariantMap& event) {
    const QString type = typeOf(event);
    const QVariant dataValue = event.value(QStringLiteral("data"));
    const QVariantMap data = dataValue.toMap();
    if (type == QLatin1String("wallet_red_packet_info")) {
        if (dataValue.typeId() != QMetaType::QVariantMap) return;
        if (toStringOrEmpty(data.value(QStringLiteral("redPacketId"))) != id_) return;
        info_ = data;
        Q_EMIT changed();
        return;
    }
    if (type != QLatin1String("wallet_red_packet_claimed")) return;
    // A claim answer counts for this packet only; one naming no packet only
    // while this dialog awaits its own.
    const QString about = toStringOrEmpty(data.value(QStringLiteral("redPacketId")));
    if (about.isEmpty() ? !claiming_ : about != id_) return;
    // Remembered before claiming_ is cleared, because the branches below depend on it. With two
    // dialogs open on one packet both take in the answer, but only the one that claimed reports a
    // failure.
    const bool mine = claiming_;
    claiming_ = false;
    if (isTrueValue(event.value(QStringLiteral("success")))) {
        // The dialog's own claim sets the amount in any case; an answer to another dialog's claim
        // only fills it in when there is none yet.
        if (mine || !claimedAmount_) claimedAmount_ = toStringOrEmpty(data.value(QStringLiteral("amount")));
        // Asks for the details again, since the remaining count and the claimers held in info_
        // date from before the claim.
        requestInfo();
    } else if (mine) {
        const QString message = toStringOrEmpty(event.value(QStringLiteral("message")));
        Q_EMIT toast(message.isEmpty() ? QStringLiteral("领取失败") : message);
    }
    Q_EMIT changed();
}

QString RedPacketDialogState::senderName() const {
    if (!info_) return QStringLiteral("...");
    const QVariant v = info_->value(QStringLiteral("senderName"));
    return isNullValue(v) ? QStringLiteral("...") : toStringOrEmpty(v);
}

// The default greeting stands in while there are no details and for a null value; a greeting sent
// as empty text stays empty.
QString RedPacketDialogState::greeting() const {
    const QVariant v = info_ ? info_->value(QStringLiteral("greeting")) : QVariant();
    return isNullValue(v) ? QStringLiteral("恭喜发财，大吉大利") : toStringOrEmpty(v);
}

// The order of the tests is the priority. A claim answered in this dialog comes first, since info_
// may still be older than it; having claimed outranks expired, and expired outranks empty. A
// missing remainingCount reads as 0 and gives "empty". With packets left, type 0 gives "waiting"
// to its sender and "open" to others; type 3 gives "targeted" to its sender, and "restricted" to
// anyone but the target user.
QString RedPacketDialogState::statusKind() const {
    if (claimedAmount_) return QStringLiteral("claimedNow");
    if (!info_) return QStringLiteral("loading");
    const QVariantMap& i = *info_;
    if (isTrueValue(i.value(QStringLiteral("hasClaimed")))) return QStringLiteral("claimed");
    if (isTrueValue(i.value(QStringLiteral("expired")))) return QStringLiteral("expired");
    if (toIntOr(i.value(QStringLiteral("remainingCount")), 0) == 0) return QStringLiteral("empty");
    const qint64 kind = toIntOr(i.value(QStringLiteral("type")), 0);
    if (!isMine_ || kind != 0) {
        if (kind == 3 && isMine_) return QStringLiteral("targeted");
        if (kind == 3 && !isTrueValue(i.value(QStringLiteral("isTargetUser")))) return QStringLiteral("restricted");
        return QStringLiteral("open");
    }
    return QStringLiteral("waiting");
}

// Prefers the amount from this dialog's claim answer over the one in the details, and is empty
// when neither is known.
QString RedPacketDialogState::amountText() const {
    if (claimedAmount_) return *claimedAmount_ + QStringLiteral(" 积分");
    if (info_ && isTrueValue(info_->value(QStringLiteral("hasClaimed")))) {
        const QVariant mine = info_->value(QStringLiteral("myClaimedAmount"));
        if (!isNullValue(mine)) return toStringOrEmpty(mine) + QStringLiteral(" 积分");
    }
    return {};
}

QString RedPacketDialogState::statusText() const {
    const QString k = statusKind();
    if (k == u"claimedNow" || k == u"claimed") return QStringLiteral("已领取");
    if (k == u"expired") return QStringLiteral("红包已过期");
    if (k == u"empty") return QStringLiteral("红包已领完");
    // info_ can be read here without a check, because statusKind() returns "loading" when it is
    // missing.
    if (k == u"targeted") {
        return QStringLiteral("指定给 ") + toStringOrEmpty(info_->value(QStringLiteral("targetUserName"))) +
               QStringLiteral(" 的红包");
    }
    if (k == u"restricted") return QStringLiteral("该红包仅指定用户可领取");
    if (k == u"waiting") return QStringLiteral("等待对方领取");
    return {};
}

// With count 5, remainingCount 2 and totalAmount 100 this gives "3/5 已领取，共 100 积分". Missing
// numbers count as 0.
QString RedPacketDialogState::summaryText() const {
    if (!info_) return {};
    const qint64 count = toIntOr(info_->value(QStringLiteral("count")), 0);
    const qint64 remaining = toIntOr(info_->value(QStringLiteral("remainingCount")), 0);
    const QVariant total = info_->value(QStringLiteral("totalAmount"));
    return QStringLiteral("%1/%2 已领取，共 ").arg(count - remaining).arg(count) +
           (isNullValue(total) ? QStringLiteral("0") : toStringOrEmpty(total)) + QStringLiteral(" 积分");
}

// Gives an empty list while the details or a proper claimedBy list are missing, and skips entries
// that are not maps. A null name becomes "未知用户" with the badge "未", whereas an empty name stays
// empty and gets "?".
QVariantList RedPacketDialogState::claimers() const {
    QVariantList out;
    if (!info_) return out;
    const QVariant list = info_->value(QStringLiteral("claimedBy"));
    if (list.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& entry : list.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap m = entry.toMap();
        const QVariant name = m.value(QStringLiteral("userName"));
        const QVariant amount = m.value(QStringLiteral("amount"));
        const QString userName = isNullValue(name) ? QStringLiteral("未知用户") : toStringOrEmpty(name);
        out.append(QVariantMap{
            {QStringLiteral("userName"), userName},
            {QStringLiteral("badge"), userName.isEmpty() ? QStringLiteral("?") : userName.left(1)},
            {QStringLiteral("amount"),
             (isNullValue(amount) ? QStringLiteral("0") : toStringOrEmpty(amount)) + QStringLiteral(" 积分")}});
    }
    return out;
}

}  // namespace qv
