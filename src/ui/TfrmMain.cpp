#include "ui/TfrmMain.h"

#include "core/SiteConstants.h"

TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QString::fromLatin1(ProductName.data(), ProductName.size()));
}
