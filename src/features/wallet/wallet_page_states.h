#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "features/wallet/wallet_api.h"

namespace qv {

class WsClient;

// The wallet page: the balance read once and on refresh, balance pushes,
// masking, and whether the password pad may open yet.
class WalletPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(QString frozenText READ frozenText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasPaymentPassword READ hasPaymentPassword NOTIFY changed)
    Q_PROPERTY(bool balanceVisible READ balanceVisible WRITE setBalanceVisible NOTIFY changed)
    Q_PROPERTY(bool hasFrozenBalance READ hasFrozenBalance NOTIFY changed)
    // The 更多 sheet's first row: follows the password as it becomes known.
    Q_PROPERTY(QString passwordMenuTitle READ passwordMenuTitle NOTIFY changed)
public:
    explicit WalletPageState(QObject* parent = nullptr);
    WalletPageState(WalletFacade facade, WsClient* ws, QObject* parent = nullptr);

    QString balanceText() const { return balanceText_; }
    QString frozenText() const { return frozenText_; }
    bool loading() const { return loading_; }
    bool hasPaymentPassword() const { return hasPaymentPassword_; }
    bool balanceVisible() const { return balanceVisible_; }
    void setBalanceVisible(bool visible);
    bool hasFrozenBalance() const { return isPositiveAmount(frozenText_); }

    // Reads the balance and follows the pushes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void loadBalance();
    Q_INVOKABLE void toggleBalanceVisible() { setBalanceVisible(!balanceVisible_); }
    // "" when the password pad may open, else the notice to show instead.
    Q_INVOKABLE QString passwordPageRefusal() const;
    QString passwordMenuTitle() const;
    // The pad set a password: from now on it is one to change.
    Q_INVOKABLE void paymentPasswordSet();

    void onBalanceUpdatedEvent(const QVariantMap& event);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();

    WalletFacade facade_;
    WsClient* ws_;
    QString balanceText_ = QStringLiteral("0.00");
    QString frozenText_ = QStringLiteral("0.00");
    bool loading_ = true;
    bool hasPaymentPassword_ = false;
    bool balanceVisible_ = true;
    bool started_ = false;
};

// The six-digit pad that sets a payment password, or changes it after the
// old one was verified. The digits live here only until they are sent (or
// the page closes): never logged, never stored.
class PaymentPasswordPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPaymentPassword READ hasPaymentPassword WRITE setHasPaymentPassword NOTIFY changed)
    Q_PROPERTY(int digitCount READ digitCount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
public:
    static constexpr int kLength = 6;

    explicit PaymentPasswordPageState(QObject* parent = nullptr);
    explicit PaymentPasswordPageState(WalletFacade facade, QObject* parent = nullptr);
    ~PaymentPasswordPageState() override;

    bool hasPaymentPassword() const { return changeMode_; }
    // The mode, chosen when the page opens (before any digit).
    void setHasPaymentPassword(bool has);
    int digitCount() const { return int(digits_.size()); }
    bool busy() const { return busy_; }
    QString title() const { return title_; }
    int step() const { return step_; }

    Q_INVOKABLE void pressDigit(const QString& digit);
    Q_INVOKABLE void deleteDigit();
    // A key of the keyboard (a Qt::Key, the keypad's digits included):
    // digits type, Backspace deletes; answers whether the pad took it.
    Q_INVOKABLE bool pressKey(int key);
    Q_INVOKABLE void submit();
    // Forgets everything typed and verified (the page closes).
    Q_INVOKABLE void discard();

Q_SIGNALS:
    void changed();
    void toast(const QString& text, bool success);
    void finished();

private:
    void clearDigits();
    static void wipe(QString& secret);
    QCoro::Task<void> runSet(QString password, std::optional<QString> old);
    QCoro::Task<void> runVerify(QString password);

    WalletFacade facade_;
    QString digits_;
    bool changeMode_ = false;
    bool busy_ = false;
    QString title_ = QStringLiteral("设置支付密码");
    int step_ = 0;
    std::optional<QString> firstEntry_;
    std::optional<QString> oldPassword_;
};

// The rows of one filter's bills list as the list view reads them (each
// row under "modelData"). A page that arrives is inserted after the rows
// already shown, so the view keeps its place; a refresh resets them.
class BillRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void resetRows(const QVariantList& rows);
    void appendRows(const QVariantList& rows);
    const QVariantList& rows() const { return rows_; }

private:
    QVariantList rows_;
};

// The bills of the three filters, each paged 20 at a time.
class BillsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit BillsPageState(QObject* parent = nullptr);
    explicit BillsPageState(WalletFacade facade, QObject* parent = nullptr);

    static QStringList filters() {
        return {QStringLiteral("all"), QStringLiteral("income"), QStringLiteral("expense")};
    }

    int revision() const { return revision_; }
    Q_INVOKABLE QVariantList items(const QString& filter) const { return lists_.value(filter).items; }
    Q_INVOKABLE bool isLoading(const QString& filter) const { return lists_.value(filter).loading; }
    Q_INVOKABLE bool hasMore(const QString& filter) const { return lists_.value(filter).hasMore; }
    Q_INVOKABLE int page(const QString& filter) const { return lists_.value(filter).page; }
    // Each item with the texts its row shows.
    Q_INVOKABLE QVariantList rows(const QString& filter) const;
    // The same rows as a model that grows by inserted rows.
    Q_INVOKABLE QObject* rowsModel(const QString& filter) const { return lists_.value(filter).model; }

    // The first pages of the three filters, at the same time.
    Q_INVOKABLE void start();
    Q_INVOKABLE void loadPage(const QString& filter, bool loadMore = false);

Q_SIGNALS:
    void changed();

private:
    struct List {
        QVariantList items;
        // The row of each item, made once as its page arrives; owned by
        // the state.
        BillRowsModel* model = nullptr;
        bool loading = true;
        int page = 0;
        bool hasMore = true;
        int generation = 0;  // a refresh makes every load before it stale
    };
    QCoro::Task<void> load(QString filter, bool loadMore, int page, int generation);

    WalletFacade facade_;
    QHash<QString, List> lists_;
    int revision_ = 0;
};

// The red packets of this client with a claim sent and not yet answered:
// a second or reopened dialog sends no second claim meanwhile.
class RedPacketClaims : public QObject {
    Q_OBJECT
public:
    static RedPacketClaims& instance();
    explicit RedPacketClaims(WsClient* ws = nullptr, QObject* parent = nullptr);

    bool inFlight(const QString& id) const { return inFlight_.contains(id); }
    // False when a claim of the id is in flight already.
    bool begin(const QString& id);

private:
    QSet<QString> inFlight_;
};

// The dialog of one red packet: its info, the claim and the claimers.
class RedPacketDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString redPacketId READ redPacketId WRITE setRedPacketId NOTIFY changed)
    Q_PROPERTY(bool isMine READ isMine WRITE setIsMine NOTIFY changed)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY changed)
    Q_PROPERTY(bool claiming READ claiming NOTIFY changed)
    Q_PROPERTY(bool showClaimers READ showClaimers WRITE setShowClaimers NOTIFY changed)
    Q_PROPERTY(QString senderName READ senderName NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    // claimedNow, loading, claimed, expired, empty, targeted, restricted, open, waiting
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QVariantList claimers READ claimers NOTIFY changed)
public:
    explicit RedPacketDialogState(QObject* parent = nullptr);
    RedPacketDialogState(WsClient* ws, RedPacketClaims* claims, QObject* parent = nullptr);

    QString redPacketId() const { return id_; }
    void setRedPacketId(const QString& id);
    bool isMine() const { return isMine_; }
    void setIsMine(bool mine);
    bool hasInfo() const { return info_.has_value(); }
    bool claiming() const { return claiming_; }
    bool showClaimers() const { return showClaimers_; }
    void setShowClaimers(bool show);
    QString senderName() const;
    QString greeting() const;
    QString statusKind() const;
    QString amountText() const;
    QString statusText() const;
    QString summaryText() const;
    QVariantList claimers() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void claim();

    void onWalletEvent(const QVariantMap& event);

Q_SIGNALS:
    void changed();
    void toast(const QString& text);

private:
    void requestInfo();

    WsClient* ws_;
    RedPacketClaims* claims_;
    QString id_;
    bool isMine_ = false;
    std::optional<QVariantMap> info_;
    bool claiming_ = false;
    std::optional<QString> claimedAmount_;
    bool showClaimers_ = false;
    bool started_ = false;
};

}  // namespace qv
