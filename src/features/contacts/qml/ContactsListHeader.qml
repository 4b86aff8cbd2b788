import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Contacts

// The top of the friends list: the search field, the three entries (the
// saved groups and the channels when their features registered a page)
// and the spinner while the friends load. The tab gives it its state and
// the search text, and hears what is typed and tapped.
Column {
    id: header
    property ContactsTabState tabState: null
    property string searchText
    signal searchEdited(string text)
    signal newFriendsTapped()
    signal featurePageTapped(url pageUrl)

    TextField {
        id: listSearch
        objectName: "contactsMainSearchField"
        x: 12; width: parent.width - 24
        topPadding: 8; bottomPadding: 8
        placeholderText: "搜索"
        text: header.searchText
        onTextEdited: header.searchEdited(text)
    }
    Item { width: 1; height: 8 }
    ContactsEntryTile {
        objectName: "newFriendsEntry"
        width: parent.width
        label: "新的朋友"; icon: "person"; iconColor: AppTheme.accent
        badge: header.tabState ? header.tabState.badgeText : ""
        onTapped: header.newFriendsTapped()
    }
    ContactsEntryTile {
        id: groupsEntry
        objectName: "groupsEntry"
        readonly property url pageUrl: FeaturePages.urlOf(FeaturePages.SavedGroups)
        width: parent.width
        label: "群聊"; icon: "persons"; iconColor: AppTheme.warning
        onTapped: header.featurePageTapped(groupsEntry.pageUrl)
    }
    ContactsEntryTile {
        id: channelsEntry
        objectName: "channelsEntry"
        readonly property url pageUrl: FeaturePages.urlOf(FeaturePages.Channels)
        width: parent.width
        label: "频道"; icon: "bubbles"; iconColor: AppTheme.success
        onTapped: header.featurePageTapped(channelsEntry.pageUrl)
    }
    Item { width: 1; height: 4 }
    BusyIndicator {
        objectName: "contactsLoading"
        visible: header.tabState ? header.tabState.loading : false
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        width: 24; height: 24
    }
}
