import QtQuick

// Stands where the login page goes until the account pages exist.
Rectangle {
    objectName: "loginPlaceholder"
    color: "white"
}
