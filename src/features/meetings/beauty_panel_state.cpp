/*
 * Holds the beauty settings of an open panel and passes them between the store, the sliders and
 * the applier. Loading fills a separate copy and publishes it in one step; a change goes through
 * changeSettings(), which updates, signals, applies and then stores. Reads and writes work on
 * copies of the store, so they can finish after the panel is gone.
 */
#include "features/meetings/beauty_panel_state.h"

#include <QPointer>
#include <cmath>

#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv::meetings {

BeautyPanelState::Store BeautyPanelState::Store::preferences() {
    return {[](QString key) { return prefsGetInt(std::move(key)); },
            [](QString key, qint64 value) { return prefsSetInt(std::move(key), value); }};
}

BeautyPanelState::BeautyPanelState(BeautyApplier* applier, Store store, QObject* parent)
    : QObject(parent), applier_(applier), store_(std::move(store)) {}

QCoro::Task<void> BeautyPanelState::loadSettings() {
    QPointer<BeautyPanelState> self(this);
    // Without a set-up SDK the preferences are not read and the panel keeps
    // its activity indicator.
    if (!ChatSdk::isInitialized()) co_return;
    const Store store = store_;
    BeautySettings read;
    // The two arrays run in parallel: a key's index must match its field's.
    int* fields[] = {&read.style, &read.level, &read.whiteness, &read.ruddy};
    const char* keys[] = {BeautySettings::kStyleKey, BeautySettings::kLevelKey, BeautySettings::kWhitenessKey,
                          BeautySettings::kRuddyKey};
    for (int i = 0; i < 4; ++i) {
        auto job = store.readInt(QString::fromLatin1(keys[i]));
        const std::optional<qint64> value = co_await std::move(job);
        // A key with no stored value keeps the default from BeautySettings.
        if (value) *fields[i] = int(*value);
    }
    // The panel may have been destroyed or closed during the reads; self has to be tested before
    // shown_ is touched.
    if (!self || !self->shown_) co_return;
    settings_ = read;
    loaded_ = true;
    Q_EMIT settingsChanged();
    if (applier_) applier_->applyBeauty(settings_);
}

void BeautyPanelState::changeSettings(const BeautySettings& settings) {
    settings_ = settings;
    Q_EMIT settingsChanged();
    if (applier_) applier_->applyBeauty(settings_);
    spawn(saveSettings(settings_));
}

// Choosing the current style again still applies and stores it, unlike the sliders below.
void BeautyPanelState::chooseStyle(int style) {
    BeautySettings s = settings_;
    s.style = style;
    changeSettings(s);
}

void BeautyPanelState::setLevel(double value) {
    BeautySettings s = settings_;
    s.level = int(std::lround(value));
    // Moves within one integer step are dropped: at level 4 a value of 4.4 rounds to 4 and does
    // nothing, while 4.5 rounds to 5 and is applied and stored.
    if (s != settings_) changeSettings(s);
}

void BeautyPanelState::setWhiteness(double value) {
    BeautySettings s = settings_;
    s.whiteness = int(std::lround(value));
    if (s != settings_) changeSettings(s);
}

void BeautyPanelState::setRuddy(double value) {
    BeautySettings s = settings_;
    s.ruddy = int(std::lround(value));
    if (s != settings_) changeSettings(s);
}

// QCoro runs a task at once up to its first suspension, so store_ is copied while the panel
// exists. The settings come by value, so a later change cannot alter a write in progress.
QCoro::Task<void> BeautyPanelState::saveSettings(BeautySettings s) {
    // Started together, awaited together.
    const Store store = store_;
    auto style = store.writeInt(QString::fromLatin1(BeautySettings::kStyleKey), s.style);
    auto level = store.writeInt(QString::fromLatin1(BeautySettings::kLevelKey), s.level);
    auto whiteness = store.writeInt(QString::fromLatin1(BeautySettings::kWhitenessKey), s.whiteness);
    auto ruddy = store.writeInt(QString::fromLatin1(BeautySettings::kRuddyKey), s.ruddy);
    co_await std::move(style);
    co_await std::move(level);
    co_await std::move(whiteness);
    co_await std::move(ruddy);
}

}  // namespace qv::meetings
