/*
 * Draws the percent column of a list itself and leaves the other columns to the base class. A cell
 * there gets the item background first, then either the failure text or a progress bar, so a row
 * with a failure shows no bar. The values come from the model's roles at paint time and nothing is
 * kept between calls.
 */
#include "ui/ProgressDelegate.h"

#include "ui/BatchListModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include <algorithm>

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != BatchListModel::PercentColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The row's selection (and hover) shows behind the bar as in every other cell.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const QString failure = index.data(BatchListModel::FailureRole).toString();
    if (!failure.isEmpty()) {
        // The painter is shared with the cells drawn after this one, so the pen is put back.
        painter->save();
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                              : QColor(Qt::darkRed));
        // The text keeps 3 pixels free on each side, hence the 6: a 100-pixel cell elides at 94.
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(failure, Qt::ElideRight, option.rect.width() - 6));
        painter->restore();
        return;
    }
    const int percent = index.data(BatchListModel::PercentRole).toInt();
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = 100;
    // Without a known size a percentage would mean nothing: an empty bar instead.
    bar.progress = std::max(0, percent);
    const QString state = index.data(BatchListModel::StateRole).toString();
    // A state text takes the place of the percentage.
    if (!state.isEmpty())
        bar.text = state;
    else
        bar.text = percent < 0 ? QString() : QStringLiteral("%1%").arg(percent);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = option.state | QStyle::State_Horizontal;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}
