#pragma once

#include <QProgressBar>

// A progress bar whose caption is the rounded percentage followed by "%"; Qt's own
// caption truncates instead.
class TPercentProgressBar final : public QProgressBar
{
    Q_OBJECT

public:
    explicit TPercentProgressBar(QWidget *parent);

    QString text() const override;
};
