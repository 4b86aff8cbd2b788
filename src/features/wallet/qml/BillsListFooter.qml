import QtQuick

// The end of a bill list: three row shapes while the next page loads. The
// list gives it its width and whether a page is loading.
Column {
    id: footer
    property bool loading
    topPadding: 8
    spacing: 8
    Repeater { model: footer.loading ? 3 : 0; delegate: BillPlaceholderRow {} }
}
