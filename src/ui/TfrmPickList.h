#pragma once

#include "core/VideoList.h"

#include <QDialog>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;

// The videos of a list, each with its title and date, to tick the ones to add. All are
// ticked but those saved before (savedFiles: the file an earlier run saved, else empty).
// Enter adds the ticked ones.
class TfrmPickList final : public QDialog
{
    Q_OBJECT

public:
    TfrmPickList(QWidget *owner, const std::string &title, const std::vector<VideoListItem> &items,
                 const std::vector<std::string> &savedFiles);

    // The positions of the ticked items, in list order.
    std::vector<std::size_t> Chosen() const;
    void TickAll(bool ticked);

    QLabel *lTitle = nullptr;
    QListView *lvItems = nullptr;
    QPushButton *bSelectAll = nullptr;
    QPushButton *bNone = nullptr;
    QPushButton *bAdd = nullptr;
    QPushButton *bCancel = nullptr;

private:
    void ShowCount();

    QString m_title;
    QStandardItemModel *m_items = nullptr;
};
