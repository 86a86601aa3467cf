#pragma once

#include <QStyledItemDelegate>

// Paints a transfer's progress bar with its percentage inside the list cell, or the
// reason of a failed transfer, so the bar always stays on its row.
class ProgressDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
