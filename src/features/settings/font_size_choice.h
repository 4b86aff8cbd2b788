#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace qv {

// The five text sizes the user picks from, smallest first.
struct FontSizeChoice {
    double scale;
    QString label;
};
const QList<FontSizeChoice>& fontSizeChoices();

// The choice nearest to a slider value; a tie keeps the smaller choice.
double snapFontScale(double value);
// What the slider shows for a stored scale: within 0.85 .. 1.5.
double clampFontScale(double scale);

// The font size page's one value: the scale it shows. A slider move writes
// only when it lands on another choice, so a drag across writes at most
// four times.
class FontSizeSelection {
public:
    FontSizeSelection(double storedScale, std::function<void(double)> apply);

    double current() const { return current_; }
    // True when the move changed the choice (and applied it).
    bool sliderMoved(double value);

private:
    double current_;
    std::function<void(double)> apply_;
};

}  // namespace qv
