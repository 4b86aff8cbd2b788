#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace qv::ui {

// The program's icon set: every name a view may hand to AppIcon, with its
// SVG file in the kit's resources and, where the set has one, the file of
// its selected ("filled") form. A name that is not listed here draws
// nothing, so a view names only what this list holds; the asset test walks
// the list and the views' names against the built resources.
struct IconFile {
    const char* name;
    const char* file;        // relative to folder()
    const char* filledFile;  // empty: the plain form serves both
};

class IconSet {
public:
    static std::span<const IconFile> entries();
    // The resource folder of the set's files (":/.../icons/").
    static QString folder();
    // The entry of a name; null when the set has none.
    static const IconFile* find(QStringView name);
    // The resource path to draw for a name; empty when the set lacks it.
    static QString resourceOf(QStringView name, bool filled);
};

}  // namespace qv::ui
