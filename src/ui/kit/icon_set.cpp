#include "ui/kit/icon_set.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qv::ui {
namespace {

// Sorted by name. Line icons, 24 x 24, drawn in black at a 1.7 stroke with
// round ends; AppIcon tints them.
constexpr IconFile kIcons[] = {
    {"back", "back.svg", ""},
    {"bellOff", "bellOff.svg", ""},
    {"bookmark", "bookmark.svg", ""},
    {"bubbles", "bubbles.svg", "bubbles-filled.svg"},
    {"camera", "camera.svg", ""},
    {"card", "card.svg", ""},
    {"chat", "chat.svg", "chat-filled.svg"},
    {"checkCircle", "checkCircle.svg", ""},
    {"chevron", "chevron.svg", ""},
    {"circle", "circle.svg", ""},
    {"clock", "clock.svg", ""},
    {"close", "close.svg", ""},
    {"coins", "coins.svg", ""},
    {"compass", "compass.svg", "compass-filled.svg"},
    {"copy", "copy.svg", ""},
    {"document", "document.svg", ""},
    {"documents", "documents.svg", ""},
    {"download", "download.svg", ""},
    {"edit", "edit.svg", ""},
    {"exit", "exit.svg", ""},
    {"filter", "filter.svg", ""},
    {"flag", "flag.svg", ""},
    {"folder", "folder.svg", ""},
    {"forwardMerged", "forwardMerged.svg", ""},
    {"gear", "gear.svg", ""},
    {"gift", "gift.svg", ""},
    {"hash", "hash.svg", ""},
    {"keyboard", "keyboard.svg", ""},
    {"link", "link.svg", ""},
    {"linkOff", "linkOff.svg", ""},
    {"logout", "logout.svg", ""},
    {"maximize", "maximize.svg", ""},
    {"megaphone", "megaphone.svg", ""},
    {"microphone", "microphone.svg", ""},
    {"microphoneOff", "microphoneOff.svg", ""},
    {"minimize", "minimize.svg", ""},
    {"more", "more.svg", ""},
    {"mute", "mute.svg", ""},
    {"person", "person.svg", "person-filled.svg"},
    {"personAdd", "personAdd.svg", ""},
    {"personFilled", "personFilled.svg", ""},
    {"persons", "persons.svg", "persons-filled.svg"},
    {"phone", "phone.svg", ""},
    {"photo", "photo.svg", ""},
    {"photo-camera", "photo-camera.svg", ""},
    {"pin", "pin.svg", ""},
    {"qrCode", "qrCode.svg", ""},
    {"reply", "reply.svg", ""},
    {"restore", "restore.svg", ""},
    {"scan", "scan.svg", ""},
    {"search", "search.svg", ""},
    {"share", "share.svg", ""},
    {"shield", "shield.svg", ""},
    {"smile", "smile.svg", ""},
    {"sparkle", "sparkle.svg", ""},
    {"speaker", "speaker.svg", ""},
    {"star", "star.svg", ""},
    {"swap", "swap.svg", ""},
    {"ticket", "ticket.svg", ""},
    {"trash", "trash.svg", ""},
    {"undo", "undo.svg", ""},
    {"unpin", "unpin.svg", ""},
    {"upload", "upload.svg", ""},
    {"wallet", "wallet.svg", ""},
    {"wifiWarning", "wifiWarning.svg", ""},
};

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kIcons); ++i) {
        if (std::string_view(kIcons[i - 1].name) >= std::string_view(kIcons[i].name)) return false;
    }
    return true;
}
static_assert(sortedByName(), "the icon list is looked up by binary search");

}  // namespace

std::span<const IconFile> IconSet::entries() { return kIcons; }

QString IconSet::folder() { return QStringLiteral(":/qt-project.org/imports/Quorvane/Kit/assets/icons/"); }

const IconFile* IconSet::find(QStringView name) {
    const auto* it = std::lower_bound(std::begin(kIcons), std::end(kIcons), name,
                                      [](const IconFile& e, QStringView n) { return QLatin1String(e.name) < n; });
    return it != std::end(kIcons) && QLatin1String(it->name) == name ? it : nullptr;
}

QString IconSet::resourceOf(QStringView name, bool filled) {
    const IconFile* entry = find(name);
    if (!entry) return {};
    const char* file = filled && *entry->filledFile ? entry->filledFile : entry->file;
    return folder() + QLatin1String(file);
}

}  // namespace qv::ui
