/*
 * Builds and runs the main window, which has a single-address panel and a batch panel in the same
 * place, one shown at a time. The constructor creates the controls, connects them and loads the
 * settings; the first showing then applies the saved mode and sizes the window. Addresses arrive
 * from typing, the clipboard, drops or another caller and end in SubmitSingle or SubmitBatch,
 * which prepare the output folder and run a modal download window on the shared session. Settings
 * changes go through SaveSettings, which writes only when something differs from the last values
 * stored.
 */
#include "ui/TfrmMain.h"

#include "core/ClipboardRule.h"
#include "core/FileName.h"
#include "core/SchemeLink.h"
#include "core/Settings.h"
#include "core/SiteConstants.h"
#include "core/SizeText.h"
#include "net/DownloadSession.h"
#include "net/LocalText.h"
#include "net/OutputFolder.h"
#include "ui/Artwork.h"
#include "ui/BatchListModel.h"
#include "ui/BatchRowActions.h"
#include "ui/ClickableLabel.h"
#include "ui/DroppedAddresses.h"
#include "ui/ErrorReport.h"
#include "ui/FormControls.h"
#include "ui/ModalWait.h"
#include "ui/PasteGuard.h"
#include "ui/ProgressDelegate.h"
#include "ui/PromptService.h"
#include "ui/QueueLimitMenus.h"
#include "ui/SectionPanel.h"
#include "ui/TVezShiftImage.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmLogin.h"
#include "ui/TfrmSaved.h"
#include "ui/UiLog.h"
#include "ui/WindowSessionPrompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// This caption is also state: bBrowserClick compares the button's text with it to tell choosing a
// folder from copying a cache link. Both texts have to be set from this one constant.
const QString BrowseCaption = QStringLiteral("Browser...");
const QString BrowseHint = QStringLiteral("Set your default download folder");
const QString MenuHint = QStringLiteral("Click to popup the menu");

// The height the banner takes at the end of the first showing. It is built 53 high, and
// FitClientToPanel adds whichever height it has at the time.
constexpr int BannerHeight = 50;
constexpr int UpdateTop = 23;

// The window's own look where the skinned controls had colours of their own.
const QString WindowStyle = QStringLiteral(
    "QToolButton#bSwitchToBatch, QToolButton#bSwitchToSingle"
    " { color: navy; font-size: 12px; text-decoration: underline; }"
    "#lTitle { color: white; font-weight: bold; font-size: 15px; }"
    "#lTitleHint, #lSaved { color: white; }"
    "#lUpdate { color: white; font-size: 12px; text-decoration: underline; }"
    "#lUpdate:hover { color: red; }"
    "#Label3 { text-decoration: underline; }"
    "#lbEAddress, #Label7 { color: blue; font-weight: bold; text-decoration: underline; }"
    "QTreeView#lvDownload::item { border-right: 1px solid #d4d0c8; border-bottom: 1px solid #d4d0c8; }"
    "QTreeView#lvDownload::item:selected { background: palette(highlight); color: palette(highlighted-text); }");

// White menu with a grey side bar, a blue selection and thin grey separators.
const QString MenuStyle = QStringLiteral(
    "QMenu { background: white; color: black; border: 1px solid #848284; }"
    "QMenu::item { height: 21px; padding: 0px 24px 0px 6px; border-left: 26px solid #D6D3CE;"
    " background: transparent; }"
    "QMenu::item:selected { background: #444AA0; color: white; }"
    "QMenu::item:disabled { color: #848284; }"
    "QMenu::indicator { width: 13px; height: 13px; left: -20px; }"
    "QMenu::separator { height: 5px; border-left: 26px solid #D6D3CE;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:0.4 white,"
    " stop:0.4001 #848284, stop:0.6 #848284, stop:0.6001 white, stop:1 white); }"
    "QMenu::right-arrow { right: 6px; }");

QString Caption()
{
    return ToWidgetText(ProductName);
}

QString ExampleAddress()
{
    return ToWidgetText(YouTubeOrigin) + QStringLiteral("/watch?v=") + ToWidgetText(ExampleVideoId);
}

// The file is parsed once just to learn the size the drawing declares, and then rendered at that
// size, so nothing is scaled.
QPixmap NaturalSizePicture(const QString &resource)
{
    return ArtworkPixmap(resource, QSvgRenderer(resource).defaultSize());
}

// Returns the widget with its own type, so creating, placing and naming can be chained in one
// expression without a cast.
template <typename Widget>
Widget *Place(Widget *widget, int x, int y, int width, int height)
{
    widget->setGeometry(x, y, width, height);
    return widget;
}

// The names have to match the "#name" selectors in WindowStyle; a name changed on one side alone
// silently loses its colours and font.
template <typename Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label sized to its text. The name comes first, so the window's style sheet gives the
// label its font before it is measured.
template <typename Label>
Label *NamedLabel(QWidget *parent, const QString &text, int x, int y, const char *name)
{
    auto *label = Named(new Label(parent), name);
    label->setText(text);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton *Button(QWidget *parent, const QString &caption, int x, int y)
{
    return NewButton(parent, caption, QRect(x, y, 80, 23));
}

QToolButton *FlatLinkButton(QWidget *parent, const QString &caption, int x, int y, const char *name)
{
    auto *button = Named(Place(new QToolButton(parent), x, y, 137, 25), name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Hidden buttons still hold their checked state, and SubmitSingle and JobFor read it to choose
// between a download and a cache link.
QRadioButton *HiddenRadioButton(QWidget *parent, const QString &caption, int x, int y)
{
    auto *button = new QRadioButton(caption, parent);
    button->move(x, y);
    button->adjustSize();
    button->hide();
    return button;
}

void Bevel(QWidget *parent, int x, int y, int width)
{
    auto *line = Place(new QFrame(parent), x, y, width, 2);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
}

QWidget *Panel(QWidget *parent, int x, int y, int width, int height)
{
    return Place(new QWidget(parent), x, y, width, height);
}

TVezShiftImage *MenuImage(QWidget *parent, int x, int y)
{
    const QPixmap normal = ArtworkPixmap(QStringLiteral(":/images/menu.svg"), QSize(32, 32));
    auto *image = Place(new TVezShiftImage(parent), x, y, 32, 32);
    // The normal picture is set twice: as the one shown at the start and as the one to return to
    // after the focused picture.
    image->setPixmap(normal);
    image->SetNoFocusedPicture(normal);
    image->SetFocusedPicture(ArtworkPixmap(QStringLiteral(":/images/menu_hover.svg"), QSize(32, 32)));
    image->setCursor(Qt::PointingHandCursor);
    image->setToolTip(MenuHint); // also its accessible description
    image->setAccessibleName(QStringLiteral("Menu"));
    return image;
}

ClickableLabel *MenuLink(QWidget *parent, int x, int y, const char *name)
{
    auto *label = NamedLabel<ClickableLabel>(parent, QStringLiteral("Advanced"), x, y, name);
    label->setToolTip(MenuHint);
    return label;
}

} // namespace

// The order of the calls matters. The style sheet comes first because labels are measured with the
// fonts it gives them; ConnectHandlers needs the controls from all four build steps; FormCreate
// fills controls and emits signals that need those connections.
TfrmMain::TfrmMain(Settings &settings, PromptService &prompts, DownloadSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_prompts(prompts),
      m_session(session),
      m_batchList(new BatchListModel(session, this))
{
    setStyleSheet(WindowStyle);
    setFixedSize(906, 422);
    BuildSingleModePanel();
    BuildBatchModePanel();
    BuildTitleArea();
    BuildPopupMenu();
    // The list copies the pointers as they are now, so this has to stay below the two panel
    // builders that set them.
    for (QLineEdit *edit : {eUrl, eOutputFolder, eOutputFolder1})
        PasteGuard::Install(edit);
    ConnectHandlers();
    FormCreate();
}

void TfrmMain::BuildTitleArea()
{
    imgTitle = NewFixedLabel(this, QRect(8, 0, 117, 53));
    imgTitle->setScaledContents(true);
    // The artwork is rendered at the full design width of 906 and the label scales its contents,
    // so resizing the label to the window is enough to fit the banner.
    imgTitle->setPixmap(ArtworkPixmap(QStringLiteral(":/images/banner.svg"), QSize(906, 53)));

    Image1 = Named(new ClickableLabel(this), "Image1");
    Image1->setPixmap(NaturalSizePicture(QStringLiteral(":/images/logo.svg")));
    Image1->move(8, 8);
    Image1->adjustSize();
    Image1->setAccessibleName(Caption() + QStringLiteral(" home page"));
    Image1->setAccessibleDescription(QStringLiteral("Opens the home page in the web browser"));

    lTitle = NamedLabel<ClickableLabel>(this, ToWidgetText(MakerSiteName), 65, 8, "lTitle");
    lTitle->setAccessibleDescription(QStringLiteral("Opens the maker's web site in the web browser"));
    lTitleHint = Named(NewFixedLabel(this, QRect(66, 27, 266, 13)), "lTitleHint");
    lTitleHint->setText(QStringLiteral("Download any video from YouTube."));

    // The icon sits in the upper left of its 32 x 32 place, so it stands beside the link
    // text that starts 20 pixels to its right.
    iUpdate = NewFixedLabel(this, QRect(0, UpdateTop, 32, 32));
    iUpdate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    iUpdate->setPixmap(ArtworkPixmap(QStringLiteral(":/images/update.svg"), QSize(16, 16)));

    // 96 wide as designed, or as wide as the text needs in the window font.
    lUpdate = NamedLabel<ClickableLabel>(this, QStringLiteral("Check for updates..."), 0, UpdateTop, "lUpdate");
    lUpdate->resize(std::max(96, lUpdate->width()), 13);
    lUpdate->setAccessibleDescription(QStringLiteral("Opens the update page in the web browser"));

    // Starts with an empty rectangle; PlaceSavedLine gives it a place once the window's width is
    // known.
    lSaved = Named(NewFixedLabel(this, QRect()), "lSaved");
    lSaved->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lSaved->setAccessibleName(QStringLiteral("Last saved file"));
}

void TfrmMain::BuildSingleModePanel()
{
    pSingleMode = Panel(this, 8, 50, 393, 253);

    Label1 = NewLabel(pSingleMode, QStringLiteral("Enter video URL (Example: "), 0, 8);
    Label3 = NamedLabel<QLabel>(pSingleMode, ExampleAddress(), 132, 8, "Label3");
    KeepClearOf(Label1, Label3);
    Label6 = NewLabel(pSingleMode, QStringLiteral(")"), 368, 8);
    KeepClearOf(Label3, Label6);

    eUrl = Place(new QLineEdit(pSingleMode), 0, 32, 393, 20);
    eUrl->setAccessibleName(QStringLiteral("Video address"));
    Label1->setBuddy(eUrl);
    bSwitchToBatch = FlatLinkButton(pSingleMode, QStringLiteral("Switch to a batch mode..."), 0, 54, "bSwitchToBatch");
    Bevel(pSingleMode, 0, 82, 391);

    QWidget *folderPanel = Panel(pSingleMode, 0, 89, 401, 51);
    lOutputFolder = NewLabel(folderPanel, QStringLiteral("Output Folder:"), 0, 3);
    eOutputFolder = Place(new QLineEdit(folderPanel), 0, 25, 294, 20);
    // Named by its label, which tells whether it holds the folder or a cache link.
    lOutputFolder->setBuddy(eOutputFolder);
    bBrowser = Button(folderPanel, BrowseCaption, 305, 22);
    bBrowser->setToolTip(BrowseHint);

    rbDownload = HiddenRadioButton(pSingleMode, QStringLiteral("Download video from YouTube"), 297, 61);
    // Downloading is the starting choice. The two radio buttons share pSingleMode as their parent,
    // so Qt makes them exclusive and checking one clears the other.
    rbDownload->setChecked(true);
    suiRadioButton2 = HiddenRadioButton(
        pSingleMode, QStringLiteral("Retrieve cache file address to download by using other software"), 297, 77);

    Bevel(pSingleMode, 0, 147, 391);
    Label8 = NewLabel(pSingleMode, QStringLiteral("Select the download quality:"), 0, 157);
    cbQuality = Place(new QComboBox(pSingleMode), 0, 176, 145, 21);
    // The position is the value: cbQualityClick casts the index to TVideoQuality, and FormShow
    // sets the index from it. The entries must keep the order of that enumeration and of the
    // levels in BuildPopupMenu; index 2, for example, is HD 720p in both.
    cbQuality->addItems({QStringLiteral("Normal (*.flv)"), QStringLiteral("HQ (*.mp4)"),
                         QStringLiteral("HD 720p (*.mp4)"), QStringLiteral("HD 1080p (*.mp4)"),
                         QStringLiteral("Best Available"), QStringLiteral("Sound only")});
    cbQuality->setAccessibleName(QStringLiteral("Download quality"));
    Label8->setBuddy(cbQuality);
    // Only a part of the video: From and To float in a panel of their own.
    bSection = Button(pSingleMode, QStringLiteral("Section..."), 155, 175);
    bSection->setAccessibleName(QStringLiteral("Section of the video"));
    pSection = new SectionPanel(this);

    VezShiftImage1 = MenuImage(pSingleMode, 2, 207);
    lbEAddress = MenuLink(pSingleMode, 35, 226, "lbEAddress");
    bStart = Button(pSingleMode, QStringLiteral("Start..."), 110, 215);
    bShowFiles = Button(pSingleMode, QStringLiteral("Show Files..."), 206, 215);
    bExit = Button(pSingleMode, QStringLiteral("Exit"), 303, 215);
}

void TfrmMain::BuildBatchModePanel()
{
    // Built beside the single panel at x 424; FormCreate hides it and moves it onto the single
    // panel's position.
    pBatchMode = Panel(this, 424, 50, 472, 357);

    Label5 = NewLabel(pBatchMode, QStringLiteral("Add video URLs ( http:// )"), 0, 15);
    bAddUrl = Button(pBatchMode, QStringLiteral("Add URLs..."), 139, 10);
    bSwitchToSingle =
        FlatLinkButton(pBatchMode, QStringLiteral("Switch to a single mode..."), 328, 9, "bSwitchToSingle");
    Bevel(pBatchMode, 0, 44, 470);

    QWidget *folderPanel = Panel(pBatchMode, 0, 53, 473, 29);
    Label2 = NewLabel(folderPanel, QStringLiteral("Output Folder:"), 0, 8);
    eOutputFolder1 = Place(new QLineEdit(folderPanel), 73, 5, 294, 20);
    Label2->setBuddy(eOutputFolder1);
    suiButton1 = Button(folderPanel, BrowseCaption, 379, 3);
    suiButton1->setToolTip(BrowseHint);

    // Has to run before BuildRowActions, which dereferences lvDownload.
    BuildDownloadList();

    iAbout = MenuImage(pBatchMode, 15, 312);
    Label7 = MenuLink(pBatchMode, 48, 332, "Label7");
    bDeleteDownloadItem = Button(pBatchMode, QStringLiteral("Delete"), 148, 322);
    BuildRowActions();
    suiButton3 = Button(pBatchMode, QStringLiteral("Show Files..."), 259, 322);
    suiButton4 = Button(pBatchMode, QStringLiteral("Exit"), 370, 322);
}

// Two small buttons fit between the menu link and Delete, so the rest stays in place.
void TfrmMain::BuildRowActions()
{
    // Created before RowActions, which takes it by reference. The window owns both, so neither
    // needs deleting by hand.
    miDeleteDownloadItem = new QAction(QStringLiteral("Delete"), this);
    RowActions = new BatchRowActions(*lvDownload, *m_batchList, m_session, *miDeleteDownloadItem, this);
    // The buttons are 23 wide: Pause covers 99 to 121 and Resume 123 to 145, which leaves a gap
    // before Delete at 148. A wider button would run into its neighbour.
    const auto rowButton = [this](const QString &glyph, QAction &action, int x, const char *name) {
        auto *button = Named(Place(new QToolButton(pBatchMode), x, 322, 23, 23), name);
        button->setText(glyph);
        button->setToolTip(action.text());
        button->setAccessibleName(action.text());
        BatchRowActions::Follow(*button, action);
        return button;
    };
    bPauseDownloadItem = rowButton(QStringLiteral("\u275A\u275A"), *RowActions->Pause, 99, "bPauseDownloadItem");
    bResumeDownloadItem = rowButton(QStringLiteral("\u25B6"), *RowActions->Resume, 123, "bResumeDownloadItem");
}

// One row per batch transfer; its progress bar is painted in the Percent cell, so it
// follows scrolling and column sizes.
void TfrmMain::BuildDownloadList()
{
    lvDownload = Named(Place(new QTreeView(pBatchMode), 0, 93, 471, 214), "lvDownload");
    lvDownload->setAccessibleName(QStringLiteral("Downloads"));
    lvDownload->setModel(m_batchList);
    // The view does not take ownership of a delegate, so the view is passed as its parent to have
    // it deleted along with the list.
    lvDownload->setItemDelegateForColumn(BatchListModel::PercentColumn, new ProgressDelegate(lvDownload));
    lvDownload->setRootIsDecorated(false);
    lvDownload->setItemsExpandable(false);
    lvDownload->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With one row at most selected, bDeleteDownloadItemClick can take the first selected row as
    // the whole selection.
    lvDownload->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDownload->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The active selection colours are copied to the inactive state, so the selected row looks the
    // same while another window has the focus.
    QPalette palette = lvDownload->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    lvDownload->setPalette(palette);
    QHeaderView *header = lvDownload->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // Without a minimum of 0 the header would widen the columns that are given width 0 below, and
    // they would become visible.
    header->setMinimumSectionSize(0);
    // One width for each model column, in model order; a column of width 0 stays in the model but
    // is not seen. The sum is 170 + 75 + 75 + 130 = 450, which leaves 21 of the list's 471 pixels
    // free.
    const int widths[BatchListModel::ColumnCount] = {170, 0, 75, 75, 130, 0};
    for (int column = 0; column < BatchListModel::ColumnCount; ++column)
        header->resizeSection(column, widths[column]);
}

void TfrmMain::BuildPopupMenu()
{
    suiPopupMenu1 = new QMenu(this);
    suiPopupMenu1->setStyleSheet(MenuStyle);
    Homepage1 = suiPopupMenu1->addAction(QStringLiteral("&Home Page"));
    suiPopupMenu1->addSeparator();
    miQuality = suiPopupMenu1->addMenu(QStringLiteral("Youtube Download Quality"));
    const QString levels[] = {QStringLiteral("Normal"), QStringLiteral("HQ"), QStringLiteral("HD 720p"),
                              QStringLiteral("HD 1080p"), QStringLiteral("Best Available"), QStringLiteral("Sound only")};
    // Each action carries its level as data, and mi_QalityClick turns that number back into a
    // TVideoQuality. The loop runs up to and including vqSoundOnly, so a new level needs its text
    // above and room in miQualityLevels as well.
    for (int level = 0; level <= vqSoundOnly; ++level) {
        QAction *item = miQuality->addAction(levels[level]);
        item->setCheckable(true);
        // Ticks the first level only for the time being; CheckQualityItems ticks the saved one at
        // the first showing.
        item->setChecked(level == 0);
        item->setData(level);
        miQualityLevels[static_cast<std::size_t>(level)] = item;
    }
    QueueLimits = new QueueLimitMenus(*suiPopupMenu1, m_session, this);
    suiPopupMenu1->addSeparator();
    miSavedFiles = suiPopupMenu1->addAction(QStringLiteral("Saved &Files..."));
    miSavedFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    addAction(miSavedFiles); // the shortcut acts while the menu is closed
    miSetYouTubeAccount = suiPopupMenu1->addAction(QStringLiteral("&Set YouTube Account"));
    miSetYouTubeAccount->setVisible(false);
    suiPopupMenu1->addSeparator();
    About1 = suiPopupMenu1->addAction(QStringLiteral("&About..."));
}

void TfrmMain::ConnectHandlers()
{
    connect(bSwitchToBatch, &QToolButton::clicked, this, &TfrmMain::bSwitchToBatchClick);
    connect(bSwitchToSingle, &QToolButton::clicked, this, &TfrmMain::bSwitchToSingleClick);
    for (QPushButton *button : {bBrowser, suiButton1})
        connect(button, &QPushButton::clicked, this, &TfrmMain::bBrowserClick);
    connect(rbDownload, &QRadioButton::clicked, this, &TfrmMain::rbDownloadClick);
    connect(suiRadioButton2, &QRadioButton::clicked, this, &TfrmMain::suiRadioButton2Click);
    for (QPushButton *button : {bShowFiles, suiButton3})
        connect(button, &QPushButton::clicked, this, &TfrmMain::bShowFilesClick);
    for (QPushButton *button : {bExit, suiButton4})
        connect(button, &QPushButton::clicked, this, &TfrmMain::bExitClick);
    connect(bStart, &QPushButton::clicked, this, &TfrmMain::bStartClick);
    // Return in the address field does what Start does.
    connect(eUrl, &QLineEdit::returnPressed, bStart, &QPushButton::click);
    connect(bAddUrl, &QPushButton::clicked, this, &TfrmMain::bAddUrlClick);
    connect(bDeleteDownloadItem, &QPushButton::clicked, this, &TfrmMain::bDeleteDownloadItemClick);
    connect(miDeleteDownloadItem, &QAction::triggered, this, &TfrmMain::bDeleteDownloadItemClick);
    // A cache link found by the session is shown where the folder was.
    connect(&m_session, &DownloadSession::cacheLinkFound, eOutputFolder, &QLineEdit::setText);
    connect(&m_session, &DownloadSession::fileSaved, this, &TfrmMain::ShowSaved);
    connect(miSavedFiles, &QAction::triggered, this, &TfrmMain::miSavedFilesClick);
    // The activated signal comes from the user's choice only, not from setCurrentIndex. FormShow
    // and mi_QalityClick can therefore set the box without coming back here and saving again.
    connect(cbQuality, &QComboBox::activated, this, &TfrmMain::cbQualityClick);
    connect(bSection, &QPushButton::clicked, this, [this] { pSection->OpenBelow(*bSection); });
    // Connected to triggered, which setChecked does not emit, so moving the ticks from code starts
    // no further change of quality.
    for (QAction *item : miQualityLevels)
        connect(item, &QAction::triggered, this, [this, item] { mi_QalityClick(item); });
    for (TVezShiftImage *image : {VezShiftImage1, iAbout})
        connect(image, &TVezShiftImage::clicked, this, &TfrmMain::iAboutClick);
    for (ClickableLabel *label : {lbEAddress, Label7})
        connect(label, &ClickableLabel::clicked, this, &TfrmMain::iAboutClick);
    connect(QueueLimits, &QueueLimitMenus::changed, this, &TfrmMain::SaveSettings);
    connect(Homepage1, &QAction::triggered, this, &TfrmMain::Homepage1Click);
    connect(Image1, &ClickableLabel::clicked, this, &TfrmMain::Homepage1Click);
    connect(lTitle, &ClickableLabel::clicked, this, &TfrmMain::lTitleClick);
    connect(lUpdate, &ClickableLabel::clicked, this, &TfrmMain::lUpdateClick);
    connect(About1, &QAction::triggered, this, &TfrmMain::About1Click);
    connect(miSetYouTubeAccount, &QAction::triggered, this, &TfrmMain::miSetYouTubeAccountClick);
}

void TfrmMain::FormCreate()
{
    pBatchMode->hide();
    // Both panels now share one position, so switching modes is only a matter of hiding one and
    // showing the other.
    pBatchMode->move(pSingleMode->pos());
    // Listening starts with one notice, so an address already copied shows at once.
    m_clipboardWatch = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                               &TfrmMain::ClipboardChanged);
    ClipboardChanged();
    setWindowTitle(Caption());
    setAcceptDrops(true);
    const SettingsValues values = m_settings.Load();
    OutputFolder = values.OutputFolder;
    // A stored number that matches neither mode survives this cast; FormShow then only centres the
    // window and leaves the panels as they are.
    DownloadMode = static_cast<TDownloadMode>(values.DownloadMode);
    AutoCopy = values.AutoCopy;
    Quality = static_cast<TVideoQuality>(values.Quality);
    m_session.SetQuality(Quality);
    QueueLimits->Show(values.LimitRate, values.MaxDownloads);
    m_deletePart = values.DeletePart;
    // Comes last, when the members and the limit menus hold the loaded values. It is the baseline
    // for SaveSettings, so starting the program does not by itself count as a change.
    m_savedSettings = CurrentSettings();
}

// Gathers the values from where they live: members for most, the limit menus for the rate and the
// count. A new setting has to be added here and in FormCreate, or it will be loaded without being
// stored, or the reverse.
SettingsValues TfrmMain::CurrentSettings() const
{
    SettingsValues values;
    values.OutputFolder = OutputFolder;
    values.DownloadMode = static_cast<int>(DownloadMode);
    values.AutoCopy = AutoCopy;
    values.Quality = Quality;
    values.LimitRate = QueueLimits->LimitRate();
    values.MaxDownloads = QueueLimits->MaxDownloads();
    values.DeletePart = m_deletePart;
    return values;
}

// At once, so a crash or a kill loses no change; the file is replaced whole, never
// half written. One that cannot be written is tried again at the next change.
void TfrmMain::SaveSettings()
{
    if (CurrentSettings() != m_savedSettings)
        WriteSettings();
}

void TfrmMain::WriteSettings()
{
    const SettingsValues values = CurrentSettings();
    if (!m_settings.Save(values)) {
        // Returning before m_savedSettings is updated keeps the difference alive, so the next
        // SaveSettings sees it and tries again.
        qCWarning(lcUi) << "settings not saved";
        return;
    }
    m_savedSettings = values;
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // FormShow belongs to the first showing only. Later ones, such as a restore or ShowInstance,
    // must not move the window or put the stored folder over one the user has typed.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// The banner keeps its designed height of 53 until the end of the first showing, so the
// mode applied here sizes the window with it.
void TfrmMain::FormShow()
{
    // Both fields are filled before the mode is applied, because each switch copies the folder
    // from the other panel's field. With only one filled, the switch could copy an empty text over
    // it.
    eOutputFolder->setText(ToWidgetText(OutputFolder));
    eOutputFolder1->setText(ToWidgetText(OutputFolder));
    if (DownloadMode == TDownloadMode::Single)
        bSwitchToSingleClick();
    else if (DownloadMode == TDownloadMode::Batch)
        bSwitchToBatchClick();
    else
        CentreOnScreen();
    // From here on the banner is 50 high. The batch window is thus 357 + 53 = 410 high at the
    // first showing and 357 + 50 = 407 after a later switch of modes.
    imgTitle->setGeometry(0, 0, width(), BannerHeight);
    PlaceUpdateLink();
    CheckQualityItems();
    cbQuality->setCurrentIndex(Quality);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    if (DownloadMode == TDownloadMode::Batch) {
        // They are kept: the next start takes them up from their .part files.
        if (m_session.RunningCount() > 0)
            ShowInformation(QStringLiteral("The downloads still running go on from where they are the next time "
                                           "Quillmark starts."));
        // Comes after the message, so the rows go on running while the user reads it.
        m_session.StopRows();
    }
    // A settings file that cannot be written does not keep the window open.
    WriteSettings();
    // A copy made after closing no longer reaches the address field.
    disconnect(m_clipboardWatch);
}

void TfrmMain::bSwitchToBatchClick()
{
    pSingleMode->hide();
    pBatchMode->show();
    DownloadMode = TDownloadMode::Batch;
    // Carries over the text as it stands in the other field, so a folder typed there but not yet
    // taken into OutputFolder is not lost by the switch.
    eOutputFolder1->setText(eOutputFolder->text());
    FitClientToPanel(pBatchMode);
    SaveSettings();
}

void TfrmMain::bSwitchToSingleClick()
{
    pBatchMode->hide();
    pSingleMode->show();
    DownloadMode = TDownloadMode::Single;
    // The same hand-over the other way round: the batch field's text wins over whatever the single
    // field held.
    eOutputFolder->setText(eOutputFolder1->text());
    FitClientToPanel(pSingleMode);
    SaveSettings();
}

// The 16 extra pixels are the margin of 8 on either side of the panel. With the banner at 53, the
// single panel of 393 x 253 gives a window of 409 x 306. The size is set first because the
// centring, the banner and the update link all read it.
void TfrmMain::FitClientToPanel(const QWidget *panel)
{
    setFixedSize(panel->width() + 16, panel->height() + imgTitle->height());
    CentreOnScreen();
    imgTitle->resize(width(), imgTitle->height());
    PlaceUpdateLink();
}

void TfrmMain::CentreOnScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // What the window manager's frame adds around the client area, so that the window is centred
    // together with its title bar. Without a frame, a window of 409 x 306 on a 1920 x 1080 screen
    // lands at x 755, y 387.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize outer = size() + frame;
    move(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2);
}

void TfrmMain::PlaceUpdateLink()
{
    // Placed from the right edge. In a window 488 wide with a link of 96, the link starts at 488 -
    // 96 - 10 = 382 and its icon at 362. This has to run again after each change of width.
    lUpdate->move(width() - lUpdate->width() - 10, UpdateTop);
    iUpdate->move(lUpdate->x() - 20, UpdateTop);
    PlaceSavedLine();
}

// On the banner, from the title to the right edge above the update link; a name too long
// for it is cut in its middle, and told whole in the tip.
void TfrmMain::PlaceSavedLine()
{
    // The width is what remains between the title and a margin of 10 at the right, and never less
    // than 0. The tip keeps the whole text, so cutting starts from it each time and a wider window
    // shows more of the name again. Before the first save the tip is empty and so is the line.
    const int left = lTitle->geometry().right() + 16;
    lSaved->setGeometry(left, 10, std::max(0, width() - 10 - left), 14);
    lSaved->setText(lSaved->fontMetrics().elidedText(lSaved->toolTip(), Qt::ElideMiddle, lSaved->width()));
}

void TfrmMain::ShowSaved(const std::string &path, std::int64_t size)
{
    // The tip has to be set before PlaceSavedLine, which takes the label's text from it.
    lSaved->setToolTip(
        QStringLiteral("Saved %1, %2").arg(ToWidgetText(ExtractFileName(path)), ToWidgetText(MBytesText(size))));
    PlaceSavedLine();
}

void TfrmMain::miSavedFilesClick()
{
    TfrmSaved view(this, m_session, m_prompts);
    view.exec();
}

void TfrmMain::bBrowserClick()
{
    // The button has two roles, told apart by its caption. In cache-link mode it copies the
    // field's text to the clipboard and picks no folder.
    if (bBrowser->text() != BrowseCaption) {
        QGuiApplication::clipboard()->setText(eOutputFolder->text());
        return;
    }
    const std::optional<QString> folder = m_prompts.PickFolder(this, QStringLiteral("Please select the directory to add"));
    // A cancelled choice leaves both fields and the stored folder as they were.
    if (!folder)
        return;
    eOutputFolder->setText(*folder);
    eOutputFolder1->setText(*folder);
    OutputFolder = ToBytes(eOutputFolder->text());
    SaveSettings();
}

void TfrmMain::rbDownloadClick()
{
    lOutputFolder->setText(QStringLiteral("Output Folder:"));
    lOutputFolder->adjustSize();
    bBrowser->setText(BrowseCaption);
    bBrowser->setToolTip(BrowseHint);
    // Brings back the folder that suiRadioButton2Click put into OutputFolder before the field was
    // used for a link.
    eOutputFolder->setText(ToWidgetText(OutputFolder));
}

void TfrmMain::suiRadioButton2Click()
{
    lOutputFolder->setText(QStringLiteral("Cache file link:"));
    lOutputFolder->adjustSize();
    bBrowser->setText(QStringLiteral("Copy"));
    bBrowser->setToolTip(QStringLiteral("Copy the cache file link to Clipboard"));
    // The folder is taken from the field before clear() empties it to make room for the link; in
    // the other order the folder would be lost.
    OutputFolder = ToBytes(eOutputFolder->text());
    eOutputFolder->clear();
    SaveSettings();
}

void TfrmMain::bShowFilesClick()
{
    // Takes the folder from the field of the current mode, so a path just typed is used and saved
    // without pressing Start. A missing folder is only reported here; creating one is left to
    // EnsureOutputFolder.
    if (DownloadMode == TDownloadMode::Single)
        OutputFolder = ToBytes(eOutputFolder->text());
    else if (DownloadMode == TDownloadMode::Batch)
        OutputFolder = ToBytes(eOutputFolder1->text());
    SaveSettings();
    const QString folder = ToWidgetText(OutputFolder);
    if (OutputFolderExists(OutputFolder))
        m_prompts.OpenWithShell(folder);
    else
        m_prompts.ShowMessage(this, Caption(), MissingFolderText(folder), PromptService::Icon::Error);
}

void TfrmMain::bExitClick()
{
    // Goes through closeEvent, so Exit stops the rows and writes the settings exactly as the close
    // box does.
    close();
}

void TfrmMain::bDeleteDownloadItemClick()
{
    const QModelIndexList selected = lvDownload->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // The id is read before the question below, which may stay open for a while; the row number
    // could stand for another download by then, but the id does not change.
    const RowId id = m_batchList->IdAt(row);
    // Three answers are possible: true removes the partial file, false keeps it, and no value
    // means the user backed out, so nothing is deleted.
    const std::optional<bool> removesPart = RemovesPart(id);
    if (!removesPart)
        return;
    // With rows 0 to 3, deleting row 1 selects the new row 1. Deleting row 3 leaves three rows, 3
    // < 3 fails, and row 0 is selected.
    m_session.Delete(id, *removesPart);
    // The row that took the deleted one's place, else the first: never the new last row.
    const int next = row < m_batchList->rowCount() ? row : 0;
    if (m_batchList->rowCount() > 0)
        lvDownload->setCurrentIndex(m_batchList->index(next, BatchListModel::NameColumn));
}

std::optional<bool> TfrmMain::RemovesPart(RowId id)
{
    // Without a partial file there is nothing to decide, so the deletion goes ahead without a
    // question, even when the setting is to ask.
    if (!m_session.HasPart(id))
        return false;
    if (m_deletePart != PartOnDelete::Ask)
        return m_deletePart == PartOnDelete::Remove;
    // The row can be missing, in which case the question shows an empty name rather than failing.
    const std::optional<DownloadRow> row = m_session.Row(id);
    const QString text = QStringLiteral("The download of \"%1\" has not ended. Keep its partial file, so that adding "
                                        "the address again goes on from it, or remove it?")
                             .arg(ToWidgetText(row ? row->name : std::string()));
    const PromptService::Choice choice =
        m_prompts.Choose(this, Caption(), text, {QStringLiteral("Keep"), QStringLiteral("Remove")});
    // A negative answer means that no button was chosen. Otherwise the answer is the position in
    // the list of captions above, Keep being 0 and Remove 1, so the captions and the comparison
    // below have to change together.
    if (choice.answer < 0)
        return std::nullopt;
    const bool remove = choice.answer == 1;
    // Remembered only after a real answer. Once it is stored, m_deletePart is no longer Ask and
    // RemovesPart stops showing the question.
    if (choice.remember) {
        m_deletePart = remove ? PartOnDelete::Remove : PartOnDelete::Keep;
        SaveSettings();
    }
    return remove;
}

void TfrmMain::cbQualityClick(int index)
{
    SetQuality(static_cast<TVideoQuality>(index));
    CheckQualityItems();
}

// The session's jobs take it from the next page on.
void TfrmMain::SetQuality(TVideoQuality quality)
{
    // Stored before SaveSettings, which compares the members with the last saved values and would
    // otherwise find no change.
    Quality = quality;
    m_session.SetQuality(quality);
    SaveSettings();
}

void TfrmMain::mi_QalityClick(QAction *item)
{
    // The actions are independent checkable items, so the ticks are moved by hand. Choosing the
    // level already ticked makes Qt untick it before this runs, and setChecked(true) below puts
    // the tick back.
    for (QAction *level : miQualityLevels)
        level->setChecked(false);
    item->setChecked(true);
    SetQuality(static_cast<TVideoQuality>(item->data().toInt()));
    cbQuality->setCurrentIndex(Quality);
}

void TfrmMain::CheckQualityItems()
{
    // Ticks the one action whose data equals the current quality and clears the others; used when
    // the quality was set from outside the menu.
    for (QAction *item : miQualityLevels)
        item->setChecked(item->data().toInt() == Quality);
}

void TfrmMain::iAboutClick()
{
    suiPopupMenu1->popup(QCursor::pos());
}

void TfrmMain::Homepage1Click()
{
    m_prompts.OpenWithShell(ToWidgetText(HomePageUrl));
}

void TfrmMain::lTitleClick()
{
    m_prompts.OpenWithShell(ToWidgetText(MakerSiteUrl));
}

void TfrmMain::lUpdateClick()
{
    m_prompts.OpenWithShell(ToWidgetText(UpdatePageUrl));
}

void TfrmMain::About1Click()
{
    TfrmAbout about(this, m_prompts);
    about.exec();
}

void TfrmMain::miSetYouTubeAccountClick()
{
    TfrmLogin login(this, m_prompts);
    // The fields are filled only when a user name was accepted earlier in this run.
    // CurrentSettings does not include the account, so it is not among the values SaveSettings
    // writes.
    if (!AccountUser.empty()) {
        login.eUsername->setText(ToWidgetText(AccountUser));
        login.ePassword->setText(ToWidgetText(AccountPassword));
    }
    if (login.exec() != QDialog::Accepted)
        return;
    AccountUser = ToBytes(login.eUsername->text());
    AccountPassword = ToBytes(login.ePassword->text());
}

void TfrmMain::ClipboardChanged()
{
    // Text that the rule does not accept yields no address, and the field keeps what it holds.
    if (const std::optional<std::string> address = AcceptClipboardUrl(ToBytes(QGuiApplication::clipboard()->text())))
        eUrl->setText(ToWidgetText(*address));
}

void TfrmMain::ShowInstance()
{
    show();
    // Clears only the minimised flag and keeps the other window states.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // While a dialog is open this window takes no input, so the dialog is the one to bring to the
    // front.
    QWidget *front = QApplication::activeModalWidget();
    if (front == nullptr)
        front = this;
    front->raise();
    front->activateWindow();
}

void TfrmMain::ShowRestoredRows()
{
    // Restored rows appear only in the batch list. Switching through the click handler also
    // resizes the window and saves the mode, as if the user had switched.
    if (DownloadMode != TDownloadMode::Batch && m_batchList->rowCount() > 0)
        bSwitchToBatchClick();
}

// Sorts what is given into scheme links, which need the user's consent, and web addresses, which
// are taken directly; anything else is dropped without a message. Links agreed to come back
// through this method as web addresses and then follow the second path.
void TfrmMain::OpenAddresses(const QStringList &addresses)
{
    QStringList accepted;
    QStringList links;
    for (const QString &given : addresses) {
        if (IsSchemeLink(ToBytes(given)))
            links.append(given);
        else if (const std::optional<std::string> address = DownloadSession::WebAddress(ToBytes(given)))
            accepted.append(ToWidgetText(*address));
    }
    // Asked from the event loop, not from inside the caller (a hand-over, a drop).
    if (!links.isEmpty())
        QMetaObject::invokeMethod(this, [this, links] { OpenAddresses(AgreedLinks(links)); }, Qt::QueuedConnection);
    if (accepted.isEmpty())
        return;
    // Single mode has one address field, so of several addresses only the first is used, and the
    // user still has to press Start.
    if (DownloadMode != TDownloadMode::Batch) {
        eUrl->setText(accepted.first());
        return;
    }
    // Several calls before the event loop turns add to the same list. The first queued
    // OpenPendingAddresses takes them all, and the later ones find the list empty and return.
    m_pendingAddresses += accepted;
    // Not from inside the caller: a new dialog runs its own loop until it closes.
    QMetaObject::invokeMethod(this, &TfrmMain::OpenPendingAddresses, Qt::QueuedConnection);
}

QStringList TfrmMain::AgreedLinks(const QStringList &links)
{
    QStringList agreed;
    for (const QString &link : links) {
        const std::optional<std::string> address = SchemeLinkAddress(ToBytes(link));
        // A link that holds no acceptable address is logged and skipped; the remaining links are
        // still offered.
        if (!address) {
            qCWarning(lcUi) << "not a link to a web address, left out:" << link;
            continue;
        }
        const QString text = QStringLiteral("A page asks Quillmark to save this address:\n\n%1\n\nAdd it?")
                                 .arg(ToWidgetText(*address));
        // Each link is asked about separately and shown as the address it leads to, so refusing
        // one does not affect the others.
        if (m_prompts.AskYesNo(this, Caption(), text, false))
            agreed.append(ToWidgetText(*address));
    }
    return agreed;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts on the kind of data alone, before looking at it; dropEvent passes the content to
    // OpenAddresses, which does the sorting.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    OpenAddresses(DroppedAddresses(*event->mimeData()));
    event->acceptProposedAction();
}

void TfrmMain::OpenPendingAddresses()
{
    if (m_pendingAddresses.isEmpty())
        return;
    // An open Add URLs dialog takes the lines directly. This has to be tested before the wait
    // below, because that dialog is itself modal, and the addresses would otherwise wait for it to
    // close.
    if (m_addUrl) {
        m_addUrl->AddLines(std::exchange(m_pendingAddresses, {}));
        return;
    }
    if (WaitForModalWindow(*this, [this] { OpenPendingAddresses(); }))
        return;
    // The exchange empties the list before the dialog opens. The dialog runs its own event loop,
    // and addresses that arrive during it must not be mixed with those already handed over.
    OpenAddUrl(std::exchange(m_pendingAddresses, {}));
}

// Any other error ends Start without a message box; a folder that cannot be created is
// reported. The error still reaches standard error.
void TfrmMain::bStartClick()
{
    try {
        SubmitSingle();
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "Start ended:" << error.what();
    }
}

void TfrmMain::bAddUrlClick()
{
    OpenAddUrl({});
}

// Errors here go to the standard error report. They are reported from the handler itself:
// letting them unwind through the toolkit's event delivery is not supported.
void TfrmMain::OpenAddUrl(const QStringList &addresses)
{
    try {
        SubmitBatch(addresses);
    } catch (const std::exception &error) {
        ShowErrorReport(m_prompts, this, error.what());
    }
}

// Checks everything that can be refused before it starts anything: the address, then the section,
// then the folder. Each refusal returns early, so neither a download window nor a section in the
// session results from it.
void TfrmMain::SubmitSingle()
{
    const QString address = eUrl->text();
    switch (DownloadSession::CheckAddress(ToBytes(address))) {
    case DownloadSession::AddressCheck::Empty:
        ShowInformation(QStringLiteral("Please enter video URL!"));
        return;
    case DownloadSession::AddressCheck::NotAVideo:
        ShowInformation(QStringLiteral("Please enter the url like ") + ExampleAddress());
        return;
    case DownloadSession::AddressCheck::Taken:
        break;
    }
    const SectionPanel::Reading section = pSection->Read();
    if (!section.error.isEmpty()) {
        ShowInformation(section.error);
        return;
    }
    // For a download the typed folder becomes the stored one and has to exist or be created. For a
    // cache link no folder is needed, and the field is emptied so that no earlier link remains in
    // it.
    if (rbDownload->isChecked()) {
        OutputFolder = ToBytes(eOutputFolder->text());
        SaveSettings();
        if (!EnsureOutputFolder())
            return;
    } else {
        eOutputFolder->clear();
    }
    // The section is this download's only; batch rows never take it.
    m_session.SetSection(section.section);
    // Returns only when the download window has closed, so the section is in force for the whole
    // run and is removed after it.
    RunDownloadWindow({address});
    m_session.SetSection(std::nullopt);
}

void TfrmMain::SubmitBatch(const QStringList &addresses)
{
    OutputFolder = ToBytes(eOutputFolder1->text());
    SaveSettings();
    // The folder comes first: when the user will not have it created, the Add URLs dialog does not
    // open at all.
    if (!EnsureOutputFolder())
        return;
    TfrmAddUrl addUrl(this, AutoCopy, m_prompts);
    if (!addresses.isEmpty())
        addUrl.AddLines(addresses);
    // Set only while exec() runs, so that OpenPendingAddresses can add lines to the open dialog.
    // The dialog lives on this stack frame, so the pointer is cleared as soon as exec() returns.
    m_addUrl = &addUrl;
    const int result = addUrl.exec();
    m_addUrl = nullptr;
    // Comes before the test of the result, so a changed Auto Copy is kept even when the dialog is
    // cancelled.
    SaveSettings(); // the dialog's Auto Copy
    if (result != QDialog::Accepted)
        return;
    const QStringList lines = addUrl.Lines();
    if (!lines.isEmpty())
        RunDownloadWindow(lines);
}

// True when the output folder exists or was created; false when the user would not have
// it created, or when it could not be created (the standard error report says why, for
// Start as for Add URLs).
bool TfrmMain::EnsureOutputFolder()
{
    // Three outcomes come back: no value when the folder is ready, an empty text when the user
    // declined, and a text with the reason when creating it failed. Only the last is reported, but
    // both failures give false.
    const std::optional<std::string> failure = m_session.PrepareFolder(OutputFolder);
    if (failure && !failure->empty())
        ShowErrorReport(m_prompts, this, *failure);
    return !failure;
}

void TfrmMain::RunDownloadWindow(const QStringList &addresses)
{
    std::vector<std::string> given;
    given.reserve(static_cast<std::size_t>(addresses.size()));
    for (const QString &address : addresses)
        given.push_back(ToBytes(address));
    // The window is a temporary that lives until the end of this statement. exec() blocks until it
    // closes, and its destructor then stops whatever the job still has running.
    CreateDownloadWindow(given)->exec();
}

DownloadJob TfrmMain::JobFor(const std::vector<std::string> &addresses) const
{
    // Reads the folder from the current mode's field rather than from OutputFolder. The callers
    // have already stored a download folder; for a cache link SubmitSingle has emptied the field,
    // so the job gets an empty folder.
    const QLineEdit *folder = DownloadMode == TDownloadMode::Batch ? eOutputFolder1 : eOutputFolder;
    DownloadJob job = m_session.MakeJob(addresses, DownloadSession::Addresses::AsGiven, DownloadMode,
                                        rbDownload->isChecked(), ToBytes(folder->text()));
    // A list's videos become rows; single mode takes a list page's first video.
    if (DownloadMode == TDownloadMode::Batch && job.downloadChosen)
        job.lists = ListChoice{{}, {}, false, true};
    return job;
}

std::unique_ptr<TfrmDownload> TfrmMain::CreateDownloadWindow(const std::vector<std::string> &addresses)
{
    return std::make_unique<TfrmDownload>(this, m_session, m_prompts, JobFor(addresses));
}

void TfrmMain::ShowInformation(const QString &text)
{
    m_prompts.ShowMessage(this, Caption(), text, PromptService::Icon::Information);
}
