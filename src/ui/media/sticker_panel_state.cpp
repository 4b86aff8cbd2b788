/*
 * Feeds an emoji and sticker panel: it builds the emoji cells and runs coroutines that load, add
 * and remove favourites through the sticker library of the page services. A load shows the local
 * list, waits for a sync and shows the list again. A successful add or remove starts such a load
 * instead of editing stickers_ itself. The coroutines check their guard_ token after waiting and
 * before they touch members, because the panel may be closed or gone by then.
 */
#include "ui/media/sticker_panel_state.h"

#include <QFileInfo>
#include <QUrl>

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "ui/media/media_image_provider.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"

namespace qv::ui {
namespace {}  // namespace

const QStringList& StickerPanelState::panelEmojis() {
    // The panel's emojis in the order shown, split on the blanks.
    static const char kEmojis[] =
        "😀 😁 😂 😃 😄 😅 😆 😉 😊 😋 😎 😍 "
        "😘 😗 😙 😚 🙂 🤗 🤔 😐 😑 😶 🙄 😏 "
        "😣 😥 😮 🤐 😯 😪 😫 😴 😌 😛 😜 😝 "
        "🤤 😒 😓 😔 😕 🙃 🤑 😲 \u2639\uFE0F 🙁 😖 😞 "
        "😟 😤 😢 😭 😦 😧 😨 😩 😬 😰 😱 😳 "
        "😵 😡 😠 😷 🤒 🤕 🤢 😇 🤠 🤡 🤥 🤓 "
        "😈 👍 👎 \u2764\uFE0F 💔 🔥 ✨ 🎉 💩 👻 💀";
    static const QStringList emojis = QString::fromUtf8(kEmojis).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return emojis;
}

StickerPanelState::StickerPanelState(QObject* parent) : StickerPanelState(nullptr, parent) {}

StickerPanelState::StickerPanelState(PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

StickerPanelState::~StickerPanelState() = default;

void StickerPanelState::selectTab(int tab) {
    if (tab != selectedTab_) {
        selectedTab_ = tab;
        Q_EMIT selectedTabChanged();
    }
}

void StickerPanelState::setWithDice(bool withDice) {
    if (withDice != withDice_) {
        withDice_ = withDice;
        Q_EMIT cellsChanged();
    }
}

QStringList StickerPanelState::emojiCells() const {
    // This is a copy, so putting the dice in front leaves the shared static list as it was.
    QStringList cells = panelEmojis();
    if (withDice_) {
        cells.prepend(QString::fromUtf8(kDice));
    }
    return cells;
}

QString StickerPanelState::stickerSource(const QVariantMap& sticker) {
    const QString local = sticker.value(QStringLiteral("local_path")).toString();
    // A recorded path counts only while its file exists; otherwise the picture comes from
    // original_url.
    if (!local.isEmpty() && QFileInfo(local).isFile()) {
        return QUrl::fromLocalFile(local).toString();
    }
    return MediaImageSources::sourceFor({{QStringLiteral("url"), sticker.value(QStringLiteral("original_url"))}},
                                        false);
}

void StickerPanelState::closed() {
    shown_ = false;
    guard_.reset();
}

// A library that is absent or throws leaves the list empty, and loading_ still ends, so an open
// panel does not stay in its loading state.
QCoro::Task<void> StickerPanelState::showList() {
    auto alive = guard_.token();
    const std::shared_ptr<StickerLibrary> library = serviceOf(&PageServices::stickers, services_, this);
    QVariantList list;
    if (library) {
        try {
            auto reading = library->favourites();
            list = co_await std::move(reading);
        } catch (...) {
        }
    }
    if (!alive || !shown_) {
        co_return;
    }
    stickers_ = list;
    loading_ = false;
    Q_EMIT stickersChanged();
}

void StickerPanelState::loadStickers() { spawn(runLoad(), QStringLiteral("sticker panel load")); }

QCoro::Task<void> StickerPanelState::runLoad() {
    auto alive = guard_.token();
    loading_ = true;
    Q_EMIT stickersChanged();
    // The local favourites at once, the server's once the sync is done.
    auto syncing = [](std::shared_ptr<StickerLibrary> library) -> QCoro::Task<void> {
        // The library comes in as a parameter, not a capture: parameters live in the coroutine's
        // frame, while captures would die with this temporary lambda at the end of the statement.
        if (library) {
            try {
                auto task = library->sync();
                co_await std::move(task);
            } catch (...) {
            }
        }
    }(serviceOf(&PageServices::stickers, services_, this));
    // A QCoro task starts when it is called, so the sync is already under way while the local list
    // is read. It is awaited only afterwards, so a slow server does not delay the first list.
    auto local = showList();
    co_await std::move(local);
    co_await std::move(syncing);
    // Reached after a failed sync too, since its exceptions are swallowed above; the list is then
    // simply read again.
    if (alive && shown_) {
        auto synced = showList();
        co_await std::move(synced);
    }
}

void StickerPanelState::addCustomSticker() { spawn(runAdd(), QStringLiteral("sticker panel add")); }

QCoro::Task<void> StickerPanelState::runAdd() {
    auto alive = guard_.token();
    const std::shared_ptr<StickerLibrary> library = serviceOf(&PageServices::stickers, services_, this);
    const std::shared_ptr<FilePickers> pickers = serviceOf(&PageServices::pickers, services_, this);
    const auto toast = [&alive, this](const QString& text, AppToast::Type type) {
        // Tested at each call, not when the lambda is made, so a panel closed during a wait shows
        // no toast. Capturing alive by reference is sound because the lambda does not leave this
        // coroutine.
        if (alive && shown_) {
            AppToast::instance().show(text, type);
        }
    };
    try {
        std::optional<QString> picked;
        if (pickers) {
            auto pick = pickers->pickPicture(QStringLiteral("添加自定义表情"));
            picked = co_await std::move(pick);
        }
        // A dismissed picker, or none at all, ends the run without a message.
        if (!picked || !alive || !shown_) {
            co_return;
        }
        if (!QFileInfo(*picked).isFile()) {
            toast(QStringLiteral("无法读取所选图片"), AppToast::Error);
            co_return;
        }
        // Raised only once a readable file has been picked, and lowered as soon as prepare
        // answers, before the sticker is added.
        processing_ = true;
        Q_EMIT dialogsChanged();
        std::optional<QString> prepared;
        if (library) {
            auto prep = library->prepare(*picked);
            prepared = co_await std::move(prep);
        }
        if (!alive || !shown_) {
            co_return;
        }
        processing_ = false;
        Q_EMIT dialogsChanged();
        if (!prepared) {
            toast(QStringLiteral("处理图片失败"), AppToast::Error);
            co_return;
        }
        if (!library) {
            throw std::runtime_error("no sticker store");
        }
        auto adding = library->add(*prepared);
        const auto answer = co_await std::move(adding);
        if (!alive) {
            co_return;
        }
        const std::optional<QVariantMap>& sticker = answer.first;
        const QString& message = answer.second;
        // The answer pairs the sticker with a message; a missing sticker means failure, and the
        // message then goes into the error text.
        if (!sticker) {
            toast(userFacingErrorText(message, QStringLiteral("添加表情失败，请重试")), AppToast::Error);
            co_return;
        }
        toast(QStringLiteral("已添加至收藏表情"), AppToast::Info);
        loadStickers();
    } catch (...) {
        // processing_ is still up if prepare threw but already down if add did, hence the test
        // before signalling.
        if (alive && processing_) {
            processing_ = false;
            Q_EMIT dialogsChanged();
        }
        toast(QStringLiteral("添加表情失败，请重试"), AppToast::Error);
    }
}

// Only remembers which sticker is meant; nothing is deleted until removeSticker is called.
void StickerPanelState::confirmRemoveSticker(const QVariantMap& sticker) {
    removalTarget_ = sticker;
    Q_EMIT dialogsChanged();
}

void StickerPanelState::cancelRemoval() {
    removalTarget_.clear();
    Q_EMIT dialogsChanged();
}

void StickerPanelState::removeSticker(const QVariantMap& sticker) {
    spawn(runRemove(sticker), QStringLiteral("sticker panel remove"));
}

// The sticker is taken by value: cancelRemoval clears removalTarget_ first, and a reference to
// that member would lose its id before remove reads it.
QCoro::Task<void> StickerPanelState::runRemove(QVariantMap sticker) {
    auto alive = guard_.token();
    cancelRemoval();
    const std::shared_ptr<StickerLibrary> library = serviceOf(&PageServices::stickers, services_, this);
    // Starts as a failure, so a missing library ends in the error toast and not in a reload.
    std::pair<bool, QString> result{false, QString()};
    try {
        if (library) {
            auto run = library->remove(sticker.value(QStringLiteral("id")).toString());
            result = co_await std::move(run);
        }
    } catch (const std::exception& e) {
        // An exception becomes the same kind of result as a refusal, so both share the toast
        // below.
        result = {false, QString::fromUtf8(e.what())};
    }
    if (!alive) {
        co_return;
    }
    if (result.first) {
        loadStickers();
    } else if (shown_) {
        AppToast::instance().show(userFacingErrorText(result.second, QStringLiteral("移除表情失败")), AppToast::Error);
    }
}

}  // namespace qv::ui
