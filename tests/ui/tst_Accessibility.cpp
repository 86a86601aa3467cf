/*
 * Checks that the main window and two dialogs can be used through assistive technology and the
 * keyboard alone. The name tests walk the tree of accessible interfaces from a shown window and
 * gather the nodes without a name, so a failure lists them all at once. The keyboard test moves
 * the focus with Tab, presses a key on the target, and compares the address recorded by the
 * harness's scripted prompts with the expected one.
 */
#include "core/SiteConstants.h"
#include "support/MainWindowHarness.h"
#include "support/ScriptedPrompts.h"
#include "ui/ClickableLabel.h"
#include "net/LocalText.h"
#include "ui/TVezShiftImage.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmLogin.h"
#include "ui/TfrmMain.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

QByteArray Ini(int mode)
{
    return "[Mode]\nSwitch Mode=" + QByteArray::number(mode) + "\n";
}

// The roles of the controls a user works: each needs a name that says what it is for.
bool IsControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
        return true;
    default:
        return false;
    }
}

// Lists and tables name their rows by their own texts.
bool IsItemView(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table;
}

QString Describe(const QAccessibleInterface &node)
{
    // Accessible nodes need not be backed by a QObject; for those the role number is all there is
    // to report.
    const QObject *object = node.object();
    if (object == nullptr)
        return QStringLiteral("role %1").arg(int(node.role()));
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') + object->objectName()
        + QStringLiteral(" (role %1)").arg(int(node.role()));
}

// The visible controls and focusable objects under the node that have no name.
void CollectNameless(QAccessibleInterface &node, QStringList &nameless)
{
    // An invisible node ends the walk for its whole subtree, so hidden parts of the window are not
    // held to the rule.
    const QAccessible::State state = node.state();
    if (state.invisible)
        return;
    // Trimming makes a name of blanks count as missing. The focusable state also catches custom
    // widgets whose role is not in IsControl.
    if ((IsControl(node.role()) || state.focusable) && node.text(QAccessible::Name).trimmed().isEmpty())
        nameless.append(Describe(node));
    // The view itself has been checked above; stopping here keeps its rows and cells from being
    // reported.
    if (IsItemView(node.role()))
        return;
    for (int index = 0; index < node.childCount(); ++index) {
        if (QAccessibleInterface *child = node.child(index))
            CollectNameless(*child, nameless);
    }
}

QStringList Nameless(QWidget &window)
{
    QStringList nameless;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    // Returning an entry here makes a window without an accessible interface fail, where an empty
    // list would pass.
    if (root == nullptr)
        return {QStringLiteral("the window itself")};
    CollectNameless(*root, nameless);
    return nameless;
}

// Maps the names used in the data rows to the window's members. An unknown name gives a null
// pointer, so a new control in the rows needs an entry here too.
QWidget *Control(TfrmMain &window, const QString &name)
{
    const QHash<QString, QWidget *> controls = {
        {QStringLiteral("VezShiftImage1"), window.VezShiftImage1}, {QStringLiteral("iAbout"), window.iAbout},
        {QStringLiteral("lbEAddress"), window.lbEAddress},         {QStringLiteral("Label7"), window.Label7},
        {QStringLiteral("lUpdate"), window.lUpdate},               {QStringLiteral("lTitle"), window.lTitle},
        {QStringLiteral("Image1"), window.Image1}};
    return controls.value(name);
}

// Presses Tab from the focused control until the target has the focus; false when a
// whole round of the focus chain never reaches it.
bool TabTo(QWidget &window, QWidget *target)
{
    // The focus is compared before each press, so a target that already has it costs none. The
    // bound ends the loop when the focus circles without meeting the target.
    for (int presses = 0; presses < 60; ++presses) {
        QWidget *focused = QApplication::focusWidget();
        if (focused == target)
            return true;
        // Keys go to the widget that has the focus, as they would from a real keyboard; the window
        // stands in while nothing has it.
        QTest::keyClick(focused != nullptr ? focused : &window, Qt::Key_Tab);
    }
    return false;
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void everyControlOfTheMainWindowHasAName_data();
    void everyControlOfTheMainWindowHasAName();
    void everyControlOfTheDialogsHasAName_data();
    void everyControlOfTheDialogsHasAName();
    void linksAndTheMenuWorkFromTheKeyboard_data();
    void linksAndTheMenuWorkFromTheKeyboard();
};

void tst_Accessibility::init()
{
    // The clipboard belongs to the application and outlives a test's window, so text left by one
    // test would otherwise reach the next.
    QGuiApplication::clipboard()->clear();
}

void tst_Accessibility::everyControlOfTheMainWindowHasAName_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("single mode") << 0;
    QTest::newRow("batch mode") << 1;
}

void tst_Accessibility::everyControlOfTheMainWindowHasAName()
{
    QFETCH(int, mode);
    MainWindowHarness harness(Ini(mode));
    TfrmMain &window = harness.Window();
    // Confirms that the settings text took effect; otherwise the batch row could pass by checking
    // the single mode window again.
    QCOMPARE(window.pBatchMode->isVisible(), mode == 1);

    const QStringList nameless = Nameless(window);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));

    // The picture buttons say what they are and what they do.
    for (QWidget *picture : {static_cast<QWidget *>(mode == 0 ? window.VezShiftImage1 : window.iAbout),
                             static_cast<QWidget *>(window.Image1)}) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(picture);
        QVERIFY(face != nullptr);
        QVERIFY(!face->text(QAccessible::Name).isEmpty());
        QVERIFY(!face->text(QAccessible::Description).isEmpty());
    }
}

void tst_Accessibility::everyControlOfTheDialogsHasAName_data()
{
    QTest::addColumn<QString>("dialog");

    QTest::newRow("Add URLs") << QStringLiteral("TfrmAddUrl");
    QTest::newRow("Member Login") << QStringLiteral("TfrmLogin");
}

void tst_Accessibility::everyControlOfTheDialogsHasAName()
{
    QFETCH(QString, dialog);
    ScriptedPrompts prompts;
    bool autoCopy = false;
    // Declared after prompts and autoCopy, so the dialog is destroyed before the objects it was
    // given.
    std::unique_ptr<QDialog> shown;
    if (dialog == QStringLiteral("TfrmAddUrl"))
        shown = std::make_unique<TfrmAddUrl>(nullptr, autoCopy, prompts);
    else
        shown = std::make_unique<TfrmLogin>(nullptr, prompts);
    shown->show();
    // The walk skips invisible nodes, so a dialog that was not shown would yield an empty list and
    // pass without being checked.
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    const QStringList nameless = Nameless(*shown);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
}

void tst_Accessibility::linksAndTheMenuWorkFromTheKeyboard_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opensTheMenu");
    QTest::addColumn<QString>("address");

    // The expected addresses come from the same constants the program has, converted to widget
    // text, so a changed address needs no edit here.
    const QString home = ToWidgetText(HomePageUrl);
    const QString update = ToWidgetText(UpdatePageUrl);
    const QString maker = ToWidgetText(MakerSiteUrl);
    // A control that opens the menu is followed by Down and Return there: its first
    // entry, Home Page.
    QTest::newRow("single mode menu picture, Space")
        << 0 << QStringLiteral("VezShiftImage1") << int(Qt::Key_Space) << true << home;
    QTest::newRow("single mode Advanced, Return")
        << 0 << QStringLiteral("lbEAddress") << int(Qt::Key_Return) << true << home;
    QTest::newRow("batch mode menu picture, Enter")
        << 1 << QStringLiteral("iAbout") << int(Qt::Key_Enter) << true << home;
    QTest::newRow("batch mode Advanced, Space") << 1 << QStringLiteral("Label7") << int(Qt::Key_Space) << true << home;
    QTest::newRow("update link, Return") << 0 << QStringLiteral("lUpdate") << int(Qt::Key_Return) << false << update;
    QTest::newRow("update link in batch mode, Space")
        << 1 << QStringLiteral("lUpdate") << int(Qt::Key_Space) << false << update;
    QTest::newRow("logo, Return") << 0 << QStringLiteral("Image1") << int(Qt::Key_Return) << false << home;
    QTest::newRow("maker's name, Space") << 1 << QStringLiteral("lTitle") << int(Qt::Key_Space) << false << maker;
}

void tst_Accessibility::linksAndTheMenuWorkFromTheKeyboard()
{
    QFETCH(int, mode);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, opensTheMenu);
    QFETCH(QString, address);
    MainWindowHarness harness(Ini(mode));
    TfrmMain &window = harness.Window();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and TabTo
    // depends on it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *target = Control(window, control);

    QVERIFY(TabTo(window, target));
    QTest::keyClick(target, Qt::Key(key));
    if (opensTheMenu) {
        // The menu may appear after the key event returns, so its visibility is polled. Keys sent
        // earlier could reach a menu that is not open yet.
        QTRY_VERIFY_WITH_TIMEOUT(window.suiPopupMenu1->isVisible(), 5000);
        QTest::keyClick(window.suiPopupMenu1, Qt::Key_Down);
        QTest::keyClick(window.suiPopupMenu1, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!window.suiPopupMenu1->isVisible(), 5000);
    }

    // The size is compared first: a failed QCOMPARE leaves the function, so first() is not called
    // on an empty list. It also fails a key press that opens the address twice.
    QCOMPARE(harness.prompts.shown.size(), 1);
    QCOMPARE(harness.prompts.shown.first().kind, QStringLiteral("open"));
    QCOMPARE(harness.prompts.shown.first().text, address);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_Accessibility.moc"
