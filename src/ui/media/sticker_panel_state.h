#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv::ui {

class PageServices;

// The emoji and favourite-sticker panel under the chat and comment inputs.
class StickerPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE selectTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool withDice READ withDice WRITE setWithDice NOTIFY cellsChanged)
    Q_PROPERTY(QStringList emojiCells READ emojiCells NOTIFY cellsChanged)
    Q_PROPERTY(QVariantList stickers READ stickers NOTIFY stickersChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stickersChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY dialogsChanged)
    Q_PROPERTY(QVariantMap removalTarget READ removalTarget NOTIFY dialogsChanged)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY dialogsChanged)

public:
    static constexpr const char* kDice = "🎲";
    static constexpr int kTabBarMinHeight = 51;  // offered heights of 50 or less show no tab bar

    // Made in QML: the sticker library and picture picker of its engine;
    // made elsewhere: the ones it is handed (none: no favourites, nothing
    // to pick).
    explicit StickerPanelState(QObject* parent = nullptr);
    explicit StickerPanelState(PageServices* services, QObject* parent = nullptr);
    ~StickerPanelState() override;

    static const QStringList& panelEmojis();

    int selectedTab() const { return selectedTab_; }
    void selectTab(int tab);
    bool withDice() const { return withDice_; }
    void setWithDice(bool withDice);
    QStringList emojiCells() const;
    QVariantList stickers() const { return stickers_; }
    bool loading() const { return loading_; }
    bool processing() const { return processing_; }
    QVariantMap removalTarget() const { return removalTarget_; }
    bool confirmingRemoval() const { return !removalTarget_.isEmpty(); }

    // The picture of a sticker cell: its local file when there is one,
    // else its URL through the shared image cache.
    Q_INVOKABLE static QString stickerSource(const QVariantMap& sticker);

    Q_INVOKABLE void loadStickers();
    Q_INVOKABLE void addCustomSticker();
    Q_INVOKABLE void confirmRemoveSticker(const QVariantMap& sticker);
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void removeSticker(const QVariantMap& sticker);
    // The panel is gone: later answers change nothing.
    Q_INVOKABLE void closed();

    QCoro::Task<void> runLoad();
    QCoro::Task<void> runAdd();
    QCoro::Task<void> runRemove(QVariantMap sticker);

Q_SIGNALS:
    void selectedTabChanged();
    void cellsChanged();
    void stickersChanged();
    void dialogsChanged();

private:
    QPointer<PageServices> services_;
    QCoro::Task<void> showList();

    int selectedTab_ = 0;
    bool withDice_ = false;
    QVariantList stickers_;
    bool loading_ = true;
    bool processing_ = false;
    QVariantMap removalTarget_;
    bool shown_ = true;
    LifeGuard guard_;
};

}  // namespace qv::ui
