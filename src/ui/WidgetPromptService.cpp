/*
 * Asks and tells the user things through modal Qt dialogs and hands files, folders and addresses
 * to the desktop. Each question builds its box on the stack, runs it until the user answers and
 * turns the pressed button into a plain value, so nothing is kept between calls.
 */
#include "ui/WidgetPromptService.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <vector>

void WidgetPromptService::ShowMessage(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

bool WidgetPromptService::AskYesNo(QWidget *parent, const QString &caption, const QString &text, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box counts as No, the one button with a reject meaning.
    return box.exec() == QMessageBox::Yes;
}

PromptService::Choice WidgetPromptService::Choose(QWidget *parent, const QString &caption, const QString &text,
                                                 const QStringList &answers)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    std::vector<QAbstractButton *> buttons;
    // The buttons are kept in the order of the answers, so that a position here is also a position
    // in the list.
    for (const QString &answer : answers)
        buttons.push_back(box.addButton(answer, QMessageBox::AcceptRole));
    box.addButton(QMessageBox::Cancel);
    if (!buttons.empty())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.front()));
    auto *remember = new QCheckBox(QStringLiteral("Don't ask again"), &box);
    box.setCheckBox(remember);
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // Cancel and Escape end here, as that button is not in the list; the tick for not asking again
    // is then dropped.
    if (chosen == buttons.end())
        return {};
    // Pressing the second of three answers gives 1.
    return {static_cast<int>(chosen - buttons.begin()), remember->isChecked()};
}

std::optional<QString> WidgetPromptService::PickFolder(QWidget *parent, const QString &title)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    // The dialog gives an empty string when the user cancels.
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

void WidgetPromptService::OpenWithShell(const QString &target)
{
    // A plain path becomes a file URL, a relative one resolved against the working directory; an
    // address with a scheme keeps it.
    const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
    QDesktopServices::openUrl(url);
}
