#pragma once

#include <QWidget>

class TfrmMain final : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);
};
