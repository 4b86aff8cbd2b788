import QtQuick

// The frame every tile of the stage sits in: a dark ground that clips.
Rectangle {
    color: "#2A2A3E"
    radius: 12
    clip: true
}
