import QtQuick
import Quorvane.Kit

// A bill row's shape while its page loads.
Rectangle {
    width: parent ? parent.width : 0
    height: 72
    radius: AppRadius.r12
    color: AppTheme.card
    Rectangle { x: 14; y: 14; width: 44; height: 44; radius: AppRadii.radius14; color: AppTheme.secondaryFill }
    Rectangle { x: 70; y: 18; width: 60; height: 14; radius: AppRadii.radius4; color: AppTheme.secondaryFill }
    Rectangle { x: 70; y: 40; width: 100; height: 10; radius: AppRadii.radius4; color: AppTheme.inputFill }
    Rectangle { anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter } width: 50; height: 14; radius: AppRadii.radius4; color: AppTheme.secondaryFill }
}
