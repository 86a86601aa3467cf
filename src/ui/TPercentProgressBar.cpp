#include "ui/TPercentProgressBar.h"

#include <cmath>

TPercentProgressBar::TPercentProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
}

QString TPercentProgressBar::text() const
{
    if (value() < minimum()) // reset: nothing to report yet
        return QString();
    const double span = double(maximum()) - double(minimum());
    // One step from minimum to maximum: the bar stands on it, so it is complete.
    const double percent = span == 0 ? 100.0 : (double(value()) - double(minimum())) * 100.0 / span;
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}
