#pragma once

#include <QObject>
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

// Where the panel's favourite stickers come from and go to.
struct StickerPanelServices {
    // The favourites of the local store, as maps {id, original_url, local_path?}.
    std::function<QCoro::Task<QVariantList>()> favourites;
    // Pages of the server's favourites into the local store.
    std::function<QCoro::Task<void>()> sync;
    // A picture made ready for upload, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> prepare;
    // Uploads and saves a favourite: the new sticker (or none) and a message.
    std::function<QCoro::Task<std::pair<std::optional<QVariantMap>, QString>>(QString path)> add;
    // Removes a favourite: success and a message.
    std::function<QCoro::Task<std::pair<bool, QString>>(QString id)> remove;
    // The picture picker: a path, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title)> pickImage;
};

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

    explicit StickerPanelState(QObject* parent = nullptr);
    ~StickerPanelState() override;

    static void setServices(StickerPanelServices services);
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
