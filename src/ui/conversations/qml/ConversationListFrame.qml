import QtQuick
import Quorvane.Conversations

// What holds the message tab's list: the page's state, for the tiles to
// read, and what a tile asks of the page. A tile reaches it as its list's
// parent.
Item {
    property ChatListPageState pageState

    // A tile was tapped, or asked for its menu at (x, y) within it.
    signal tileOpened(string conversationId)
    signal tileMenuRequested(Item tile, string conversationId, bool pinned, bool muted, real x, real y)
}
