/*
 * Exposes a message row's fields to a view as model roles, driven by two tables of name and
 * reader. A field's role is firstRole plus its position, content fields first, then row fields.
 * roleNames, roleValue and changedRoles all go through fieldAt, so names, values and change lists
 * agree after a field is added, removed or moved.
 */
#include "im/content/message_row_view.h"

#include <array>

namespace qv {

namespace {

using Read = QVariant (*)(const MessageRowView&);

// The reader is a plain function pointer, which works because the lambdas below capture nothing.
struct Field {
    const char* name;
    Read read;
};

// The fields as roles, in role order: the content's, then the row's. A
// field that no delegate shows (the gallery's hasMedia) is no role.
#define QV_CONTENT_ROLE(field)                                                               \
    Field {                                                                                  \
#field, [](const MessageRowView& v) { return QVariant::fromValue(v.content.field); } \
    }
// The role's name is the member's own name, so renaming the member also renames the role that
// delegates bind to.
#define QV_ROW_ROLE(field)                                                           \
    Field {                                                                          \
#field, [](const MessageRowView& v) { return QVariant::fromValue(v.field); } \
    }

const std::array kContentFields{
    QV_CONTENT_ROLE(isNotice),
    QV_CONTENT_ROLE(noticeText),
    QV_CONTENT_ROLE(bubbleKind),
    QV_CONTENT_ROLE(messageText),
    QV_CONTENT_ROLE(textCut),
    QV_CONTENT_ROLE(isMarkdown),
    QV_CONTENT_ROLE(markdownBlocks),
    QV_CONTENT_ROLE(linkUrls),
    QV_CONTENT_ROLE(linkRuns),
    QV_CONTENT_ROLE(bodyHtml),
    QV_CONTENT_ROLE(replyName),
    QV_CONTENT_ROLE(replyText),
    QV_CONTENT_ROLE(replyMessageId),
    QV_CONTENT_ROLE(callValid),
    QV_CONTENT_ROLE(callIsVideo),
    QV_CONTENT_ROLE(callType),
    QV_CONTENT_ROLE(callTitle),
    QV_CONTENT_ROLE(callStatus),
    QV_CONTENT_ROLE(diceFace),
    QV_CONTENT_ROLE(diceLabel),
    QV_CONTENT_ROLE(mediaUrl),
    QV_CONTENT_ROLE(mediaIsLocal),
    QV_CONTENT_ROLE(media),
    QV_CONTENT_ROLE(mediaAspect),
    QV_CONTENT_ROLE(posterUrl),
    QV_CONTENT_ROLE(posterIsLocal),
    QV_CONTENT_ROLE(uploadOverlay),
    QV_CONTENT_ROLE(uploadProgress),
    QV_CONTENT_ROLE(uploadPercent),
    QV_CONTENT_ROLE(fileName),
    QV_CONTENT_ROLE(fileSize),
    QV_CONTENT_ROLE(fileUrl),
    // Absent (undefined in the view) or the number the message carries.
    Field{"fileUploadProgress",
          [](const MessageRowView& v) {
              // Unpacked by hand: fromValue would wrap the optional itself instead of the number
              // inside.
              return v.content.fileUploadProgress ? QVariant(*v.content.fileUploadProgress) : QVariant();
          }},
    QV_CONTENT_ROLE(voiceMessage),
    QV_CONTENT_ROLE(meetingContent),
    QV_CONTENT_ROLE(meetingSenderName),
    QV_CONTENT_ROLE(previewText),
    QV_CONTENT_ROLE(cardContent),
};

const std::array kRowFields{
    QV_ROW_ROLE(rowId),           QV_ROW_ROLE(isMe),           QV_ROW_ROLE(senderName),
    QV_ROW_ROLE(clientMessageId), QV_ROW_ROLE(seqId),          QV_ROW_ROLE(timeText),
    QV_ROW_ROLE(mentionsMe),      QV_ROW_ROLE(showSenderLine), QV_ROW_ROLE(roleBadge),
    QV_ROW_ROLE(roleBadgeColor),  QV_ROW_ROLE(avatarUrl),      QV_ROW_ROLE(avatarName),
    QV_ROW_ROLE(bubbleColor),     QV_ROW_ROLE(textColor),      QV_ROW_ROLE(markdownLinkColor),
    QV_ROW_ROLE(statusKind),      QV_ROW_ROLE(statusText),     QV_ROW_ROLE(isGroup),
    QV_ROW_ROLE(groupReadCount),  QV_ROW_ROLE(isSelected),     QV_ROW_ROLE(isHighlighted),
    QV_ROW_ROLE(rowBackground),   QV_ROW_ROLE(showCheckbox),
};

#undef QV_CONTENT_ROLE
#undef QV_ROW_ROLE

// Taken from the array types, so the counts follow the tables without being kept by hand.
constexpr int kContentRoles = int(std::tuple_size_v<decltype(kContentFields)>);
constexpr int kRoles = kContentRoles + int(std::tuple_size_v<decltype(kRowFields)>);

// Expects 0 <= i < kRoles and does not check it. With the 38 content fields above, index 38 is the
// first row field, rowId.
const Field& fieldAt(int i) {
    return i < kContentRoles ? kContentFields[size_t(i)] : kRowFields[size_t(i - kContentRoles)];
}

}  // namespace

QHash<int, QByteArray> MessageRowView::roleNames() {
    QHash<int, QByteArray> names;
    for (int i = 0; i < kRoles; ++i) {
        names.insert(firstRole + i, fieldAt(i).name);
    }
    return names;
}

QVariant MessageRowView::roleValue(int role) const {
    // Roles below firstRole or past the last field get an invalid value; this test is what keeps
    // fieldAt within its tables.
    const int i = role - firstRole;
    return i >= 0 && i < kRoles ? fieldAt(i).read(*this) : QVariant();
}

// Qt takes an empty role list in dataChanged to mean that all roles changed, so a caller should
// treat an empty result as nothing to announce. It is also empty when the views differ only in
// something that no role shows.
QList<int> MessageRowView::changedRoles(const MessageRowView& was, const MessageRowView& now) {
    QList<int> roles;
    if (was == now) {
        return roles;
    }
    // The content's fields are compared only when the content changed at all.
    for (int i = was.content == now.content ? kContentRoles : 0; i < kRoles; ++i) {
        // Compares the values a delegate would receive, through the same readers as roleValue.
        if (fieldAt(i).read(was) != fieldAt(i).read(now)) {
            roles.append(firstRole + i);
        }
    }
    return roles;
}

}  // namespace qv
