#pragma once

// The one table of message content types. It lives below every layer that
// names a type (the store's queries as much as the views), so that none of
// them spells a type by its number.
namespace qv {

// The content type of a chat message, as on the wire and in the store.
// Values not listed here (7, 9, anything else) are shown as text.
namespace MessageContentType {
inline constexpr int text = 0;
inline constexpr int picture = 1;
inline constexpr int voice = 2;
inline constexpr int video = 3;
inline constexpr int file = 4;
inline constexpr int callRecord = 5;
inline constexpr int systemNotice = 6;
inline constexpr int sticker = 8;  // sticker or dice
inline constexpr int pointsTransfer = 10;
inline constexpr int redPacket = 11;
inline constexpr int walletNotice = 12;
inline constexpr int personalCard = 13;
inline constexpr int groupCard = 14;
inline constexpr int mergedHistory = 15;
inline constexpr int meetingCard = 16;
inline constexpr int markdown = 17;
inline constexpr int liveStream = 18;
inline constexpr int groupRelay = 19;
inline constexpr int groupCheckIn = 20;
}  // namespace MessageContentType

}  // namespace qv
