/*
 * Drives an image control with simulated mouse input and checks which picture it shows, where it
 * stands and which signals it sends. Each test gets a new window from init with a gray starting
 * picture, a red focused one and a blue unfocused one, so the colour tells which is shown.
 * MoveOnto and MoveOff produce the enter and leave events. Results that depend on pointer movement
 * are polled with a timeout, as those events arrive through the event loop.
 */
#include "ui/TVezShiftImage.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// One solid colour at the control's own size, so comparing whole images is enough to tell the
// pictures apart.
QPixmap Filled(Qt::GlobalColor color)
{
    QPixmap picture(32, 32);
    picture.fill(color);
    return picture;
}

// Converted to QImage because that type compares by pixels, which QPixmap does not offer.
QImage Shown(const TVezShiftImage &image)
{
    return image.pixmap().toImage();
}

} // namespace

class tst_TVezShiftImage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function and around each data row.
    void init();
    void cleanup();

    void enterAndLeaveAlternatePictures();
    void notificationsComeBeforeThePictureChanges();
    void disabledControlKeepsItsPicture();
    void assigningAPictureLeavesTheShownOne();
    void emptyFocusedPictureShowsNothing();
    void pressAndReleaseReturnToPlace_data();
    void pressAndReleaseReturnToPlace();
    void leavingWhilePressedShowsNoFocusedAtOnce();
    void clickReported();

private:
    void MoveOnto();
    void MoveOff();

    QWidget *window = nullptr;
    TVezShiftImage *image = nullptr;
    // The control's top left corner in the window. At 32 by 32 pixels it covers x 40 to 71 and y
    // 50 to 81, so the points (5, 5) and (150, 150) used below lie outside it.
    const QPoint place{40, 50};
};

void tst_TVezShiftImage::init()
{
    window = new QWidget;
    window->resize(200, 200);
    // The window owns the control, so deleting the window in cleanup deletes both.
    image = new TVezShiftImage(window);
    image->setGeometry(QRect(place, QSize(32, 32)));
    image->setPixmap(Filled(Qt::gray));
    image->SetFocusedPicture(Filled(Qt::red));
    image->SetNoFocusedPicture(Filled(Qt::blue));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Starts the pointer outside the control, so the first MoveOnto counts as an entry.
    QTest::mouseMove(window, QPoint(5, 5));
}

void tst_TVezShiftImage::cleanup()
{
    // Leave the pointer off the control, so the next window starts from the same state.
    MoveOff();
    delete window;
}

void tst_TVezShiftImage::MoveOnto()
{
    // The geometry is in window coordinates, as mouseMove on the window needs: the centre here is
    // (55, 65).
    QTest::mouseMove(window, image->geometry().center());
}

void tst_TVezShiftImage::MoveOff()
{
    QTest::mouseMove(window, QPoint(150, 150));
}

void tst_TVezShiftImage::enterAndLeaveAlternatePictures()
{
    // Until the pointer first enters, the control shows the plain pixmap and neither of the two
    // hover pictures.
    QCOMPARE(Shown(*image), Filled(Qt::gray).toImage());
    MoveOnto();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::red).toImage(), 5000);
    MoveOff();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::blue).toImage(), 5000);
    MoveOnto();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::red).toImage(), 5000);
}

void tst_TVezShiftImage::notificationsComeBeforeThePictureChanges()
{
    QList<QImage> seenAtEnter, seenAtLeave;
    // The slots run while the signal is being sent, so they capture the picture shown at that
    // moment: still gray on entering and still red on leaving.
    connect(image, &TVezShiftImage::mouseEntered, this, [&] { seenAtEnter.append(Shown(*image)); });
    connect(image, &TVezShiftImage::mouseLeft, this, [&] { seenAtLeave.append(Shown(*image)); });
    MoveOnto();
    QTRY_COMPARE_WITH_TIMEOUT(seenAtEnter.size(), 1, 5000);
    MoveOff();
    QTRY_COMPARE_WITH_TIMEOUT(seenAtLeave.size(), 1, 5000);
    QCOMPARE(seenAtEnter.first(), Filled(Qt::gray).toImage());
    QCOMPARE(seenAtLeave.first(), Filled(Qt::red).toImage());
}

// A disabled control still reports entering and leaving but does not swap its picture.
void tst_TVezShiftImage::disabledControlKeepsItsPicture()
{
    image->setEnabled(false);
    QSignalSpy entered(image, &TVezShiftImage::mouseEntered);
    QSignalSpy left(image, &TVezShiftImage::mouseLeft);
    MoveOnto();
    QTRY_COMPARE_WITH_TIMEOUT(entered.size(), 1, 5000);
    MoveOff();
    QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1, 5000);
    QCOMPARE(Shown(*image), Filled(Qt::gray).toImage());
}

// The setters only store a picture. Red stays although the focused picture is now yellow, and
// green appears with the next leave.
void tst_TVezShiftImage::assigningAPictureLeavesTheShownOne()
{
    MoveOnto();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::red).toImage(), 5000);
    image->SetNoFocusedPicture(Filled(Qt::green));
    image->SetFocusedPicture(Filled(Qt::yellow));
    QCOMPARE(Shown(*image), Filled(Qt::red).toImage());
    QCOMPARE(image->NoFocusedPicture().toImage(), Filled(Qt::green).toImage());
    MoveOff();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::green).toImage(), 5000);
}

void tst_TVezShiftImage::emptyFocusedPictureShowsNothing()
{
    // An empty picture is applied like any other: entering clears the image instead of keeping the
    // gray one.
    image->SetFocusedPicture(QPixmap());
    MoveOnto();
    QTRY_VERIFY_WITH_TIMEOUT(image->pixmap().isNull(), 5000);
}

void tst_TVezShiftImage::pressAndReleaseReturnToPlace_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// Each press moves the control across and then down by 2 pixels; each release undoes it
// in the same two steps.
void tst_TVezShiftImage::pressAndReleaseReturnToPlace()
{
    QFETCH(Qt::MouseButton, button);
    QList<QPoint> places;
    // Notes the position at each Move event, which shows the steps between the end points.
    // Returning false lets the event go on to the control.
    struct MoveRecorder : QObject
    {
        QList<QPoint> &places;
        explicit MoveRecorder(QList<QPoint> &list) : places(list) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Move)
                places.append(static_cast<QWidget *>(watched)->pos());
            return false;
        }
    } recorder(places);
    image->installEventFilter(&recorder);

    // In the control's own coordinates, unlike the window coordinates used for moving the pointer.
    const QPoint inside(16, 16);
    QTest::mousePress(image, button, {}, inside);
    QCOMPARE(image->pos(), place + QPoint(2, 2));
    QTest::mouseRelease(image, button, {}, inside);
    QCOMPARE(image->pos(), place);
    // From (40, 50) the press passes (42, 50) to (42, 52), and the release passes (40, 52) back to
    // (40, 50).
    const QList<QPoint> expected{place + QPoint(2, 0), place + QPoint(2, 2), place + QPoint(0, 2), place};
    QCOMPARE(places, expected);
}

// Dragging out with the button held changes the picture and sends mouseLeft at once, but the
// control stays shifted until the release. That release restores the place without a second
// mouseLeft and without a click.
void tst_TVezShiftImage::leavingWhilePressedShowsNoFocusedAtOnce()
{
    MoveOnto();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::red).toImage(), 5000);
    // Created after the entry, so it counts only what the drag and the release cause.
    QSignalSpy left(image, &TVezShiftImage::mouseLeft);
    // Through the window system, so the control holds the mouse as it would for a user.
    QWindow *handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, image->geometry().center());
    QCOMPARE(image->pos(), place + QPoint(2, 2));
    QTest::mouseMove(handle, QPoint(150, 150));
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*image), Filled(Qt::blue).toImage(), 5000);
    QCOMPARE(image->pos(), place + QPoint(2, 2));
    QCOMPARE(left.size(), 1);
    QSignalSpy clicked(image, &TVezShiftImage::clicked);
    // Released outside the control, which must not count as a click.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(150, 150));
    QCOMPARE(image->pos(), place);
    QCOMPARE(left.size(), 1);
    QCOMPARE(clicked.size(), 0);
    QCOMPARE(Shown(*image), Filled(Qt::blue).toImage());
}

void tst_TVezShiftImage::clickReported()
{
    QSignalSpy clicked(image, &TVezShiftImage::clicked);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(16, 16));
    QCOMPARE(clicked.size(), 1);
    // The count stays at one, as a right click is not reported.
    QTest::mouseClick(image, Qt::RightButton, {}, QPoint(16, 16));
    QCOMPARE(clicked.size(), 1);
}

QTEST_MAIN(tst_TVezShiftImage)
#include "tst_TVezShiftImage.moc"
