import QtQuick

// The room below the friends list's last section.
Item { width: 1; height: 80 }
