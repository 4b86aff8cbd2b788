/*
 * Keeps a text scale on a fixed set of choices. A slider value is snapped to the nearest choice,
 * and the callback runs only when that differs from the scale held.
 */
#include "features/settings/font_size_choice.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace qv {

const QList<FontSizeChoice>& fontSizeChoices() {
    static const QList<FontSizeChoice> choices{
        {0.85, QStringLiteral("小")},  {1.0, QStringLiteral("标准")}, {1.15, QStringLiteral("大")},
        {1.3, QStringLiteral("较大")}, {1.5, QStringLiteral("超大")},
    };
    return choices;
}

double snapFontScale(double value) {
    double best = fontSizeChoices().first().scale;
    double distance = std::abs(value - best);
    for (const FontSizeChoice& choice : fontSizeChoices()) {
        const double d = std::abs(value - choice.scale);
        // The strict comparison lets the earlier, smaller choice win a tie; 1.1 is 0.1 from 1.0
        // but 0.05 from 1.15, so it gives 1.15.
        if (d < distance) {
            best = choice.scale;
            distance = d;
        }
    }
    return best;
}

double clampFontScale(double scale) { return std::clamp(scale, 0.85, 1.5); }

// Clamped but not snapped: a stored 1.2 stays 1.2 until a move replaces it.
FontSizeSelection::FontSizeSelection(double storedScale, std::function<void(double)> apply)
    : current_(clampFontScale(storedScale)), apply_(std::move(apply)) {}

bool FontSizeSelection::sliderMoved(double value) {
    const double snapped = snapFontScale(value);
    if (qFuzzyCompare(snapped, current_)) {
        return false;
    }
    current_ = snapped;
    if (apply_) apply_(snapped);
    return true;
}

}  // namespace qv
