import QtQuick

// Stands where the home shell goes until the home shell exists.
Rectangle {
    objectName: "homePlaceholder"
    color: "white"
}
