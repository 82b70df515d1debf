#include "app/vornMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextDocument>
#include <QToolButton>
#include <system_error>
#include <utility>

#include "app/about/About.h"
#include "app/linemarks.h"
#include "app/opendialog.h"
#include "generate/generation.h"
#include "gui/accessibility.h"
#include "gui/accessiblenames.h"
#include "gui/appearance.h"
#include "gui/formdialog.h"
#include "gui/textcodec.h"
#include "os/os.h"
#include "settings/settingsstore.h"
#include "settings/setup.h"

TSDIAppForm* SDIAppForm = nullptr;

namespace {

constexpr int kClientWidth = 206;
constexpr int kClientHeight = 249;
constexpr int kStatusTop = 229;

const QString kTextFilesFilter = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.TXT)");
const QString kAllFilesFilter = QStringLiteral("すべてのﾌｧｲﾙ (*.*)");

// The hints of the two menu items whose commands the tool buttons also run.
const QString kOpenItemHint = QStringLiteral("IPｱﾄﾞﾚｽﾌｧｲﾙを開きます");
const QString kSaveItemHint = QStringLiteral("ﾌﾞﾛｰﾄﾞｷｬｽﾄ設定ﾌｧｲﾙを作成します");

// A hint's short part (before the first "|") is the tool tip; its long part (after it)
// goes to the status line. A hint without "|" is both.
QString ShortHint(const QString& hint) {
    return hint.section(QLatin1Char('|'), 0, 0);
}
QString LongHint(const QString& hint) {
    int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget* widget, const QString& hint) {
    widget->setToolTip(ShortHint(hint));
    widget->setStatusTip(LongHint(hint));
}

// Qt's open dialog, whose completion lists close with it. Enter on a name in the file
// name's completion list takes the name and accepts the dialog while the list is still up;
// left on the screen, the list would keep the keyboard, swallow the next key meant for
// the main window and keep it from becoming active again.
class OpenFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void done(int result) override {
        for (QLineEdit* edit : findChildren<QLineEdit*>()) {
            QCompleter* completer = edit->completer();
            if (completer && completer->popup()->isVisible()) completer->popup()->hide();
        }
        QFileDialog::done(result);
    }
};

// Makes `folder` the process's current directory; a folder that cannot be entered leaves it
// as it was.
void EnterFolder(const std::string& folder) {
#ifdef Q_OS_WIN
    // Names are in the ANSI code page, which is Qt's local 8-bit encoding there.
    QDir::setCurrent(QFile::decodeName(QByteArray::fromStdString(folder)));
#else
    // The name's own bytes, which need not be text in the locale's encoding; found as the
    // list itself was, so that a link planted on the way is not followed.
    vorn::IoError ignored;
    vorn::os::EnterDirectory(folder, ignored);
#endif
}

}  // namespace

TSDIAppForm::TSDIAppForm(QWidget* parent, std::optional<std::string> listFile)
    : QMainWindow(parent), startupList_(std::move(listFile)) {
    setObjectName(QStringLiteral("SDIAppForm"));
    CreateComponents();
    CreateMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);  // a single fixed border
    vorn::gui::PlaceWindow(this, QPoint(505, 207));
    FormCreate();
}

void TSDIAppForm::CreateComponents() {
    QWidget* client = CreateClientArea();
    CreateSpeedPanel(client);
    CreateMemo(client);
    CreatePaneKeys();
    CreateStatusBar();
    // OpenDialog is built when OpenItemClick first needs it.
}

QWidget* TSDIAppForm::CreateClientArea() {
    setWindowTitle(QStringLiteral("Vorn"));
    // The program's icon is the application's, set before any window is made; a window
    // made without it (a test's) builds its own.
    const QIcon icon = QApplication::windowIcon();
    setWindowIcon(icon.isNull() ? vorn::gui::ProgramIcon() : icon);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(vorn::gui::FormFont(vorn::gui::kFaceSystem, 13));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kStatusTop);
    setCentralWidget(client);
    return client;
}

void TSDIAppForm::CreateSpeedPanel(QWidget* client) {
    SpeedPanel = new vorn::gui::ToolBarPanel(client);
    SpeedPanel->setObjectName(QStringLiteral("SpeedPanel"));
    SpeedPanel->setGeometry(0, 0, kClientWidth, 28);
    SpeedPanel->setFocusPolicy(Qt::ClickFocus);
    // It holds the focus at start, where assistive technology reads it out, with the key
    // that leads on to the address list.
    SpeedPanel->setAccessibleName(vorn::gui::kToolBarName);
    SpeedPanel->setAccessibleDescription(vorn::gui::kToolBarDescription);

    // `does` tells what the button does, in the words of the menu item with its command.
    auto makeButton = [this](const QString& name, int left, const QIcon& icon, const QString& hint,
                             const QString& does) {
        auto* button = new QToolButton(SpeedPanel);
        button->setObjectName(name);
        button->setGeometry(left, 0, 28, 28);
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        SetHint(button, hint);
        // A picture without text: read out by the words of its tool tip, and described by
        // what it does rather than by the tool tip again.
        button->setAccessibleName(ShortHint(hint));
        button->setAccessibleDescription(does);
        return button;
    };
    OpenBtn = makeButton(QStringLiteral("OpenBtn"), 1, vorn::gui::OpenFolderIcon(),
                         QStringLiteral("リストを開く|"), kOpenItemHint);
    SaveBtn = makeButton(QStringLiteral("SaveBtn"), 30, vorn::gui::FloppyIcon(),
                         QStringLiteral("設定ﾌｧｲﾙ作成"), kSaveItemHint);
    connect(OpenBtn, &QToolButton::clicked, this, &TSDIAppForm::OpenItemClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TSDIAppForm::SaveItemClick);
}

void TSDIAppForm::CreateMemo(QWidget* client) {
    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(4, 32, 198, 193);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFocusPolicy(Qt::ClickFocus);  // not in the Tab order
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(vorn::gui::kAddressListName);
    Memo1->setAccessibleDescription(vorn::gui::kAddressListDescription);
    new vorn::gui::LineMarks(Memo1);  // marks the lines that are no address
}

// The text area is not in the Tab order and the tool buttons take no focus, so the
// keyboard reaches the list as Windows programs move between the panes of a window: F6
// (and Shift+F6, the other way round, which with two panes is the same) goes into the list
// and back out.
void TSDIAppForm::CreatePaneKeys() {
    auto* keys = new QShortcut(this);
    keys->setObjectName(QStringLiteral("PaneKeys"));
    keys->setKeys({QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)});
    keys->setContext(Qt::WindowShortcut);
    connect(keys, &QShortcut::activated, this, &TSDIAppForm::SwitchPane);
}

void TSDIAppForm::SwitchPane() {
    if (Memo1->hasFocus()) {
        // Back to where the focus came from; the tool bar, where it starts, when that is
        // gone or was nowhere.
        QWidget* back = paneReturn_;
        if (!back || !back->isVisible() || !back->isEnabled()) back = SpeedPanel;
        back->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    QWidget* from = focusWidget();
    paneReturn_ = from && from != Memo1 ? from : SpeedPanel;
    Memo1->setFocus(Qt::ShortcutFocusReason);
}

void TSDIAppForm::CreateStatusBar() {
    // Its hints reach assistive technology as its text.
    StatusBar = new vorn::gui::StatusLine(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(kClientHeight - kStatusTop);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setFont(vorn::gui::FormFont(vorn::gui::kFacePGothic, 12));
    QPalette palette = StatusBar->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
    }
    StatusBar->setPalette(palette);
    StatusBar->setEnabled(false);  // takes no input
    setStatusBar(StatusBar);
}

QAction* TSDIAppForm::AddItem(const QString& name, const QString& caption, const QString& hint) {
    auto* action = FileMenu->addAction(caption);
    action->setObjectName(name);
    action->setStatusTip(hint);
    return action;
}

QAction* TSDIAppForm::AddSeparator(const QString& name) {
    QAction* action = FileMenu->addSeparator();
    action->setObjectName(name);
    return action;
}

void TSDIAppForm::CreateMenu() {
    // The menu items are read with their hints and shortcuts.
    vorn::gui::InstallAccessibleInterfaces();
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("SDIAppMenu"));
    setMenuBar(bar);
    FileMenu = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));

    OpenItem = AddItem(QStringLiteral("OpenItem"), QStringLiteral("ｱﾄﾞﾚｽﾌｧｲﾙを開く(&O)..."),
                       kOpenItemHint);
    SaveItem =
        AddItem(QStringLiteral("SaveItem"), QStringLiteral("設定ﾌｧｲﾙ作成(&S)"), kSaveItemHint);
    N1 = AddSeparator(QStringLiteral("N1"));
    Option = AddItem(QStringLiteral("Option"), QStringLiteral("設定(&R)..."),
                     QStringLiteral("各種の設定を行います"));
    N2 = AddSeparator(QStringLiteral("N2"));
    HelpAbout = AddItem(QStringLiteral("HelpAbout"), QStringLiteral("Vorn について(&A)..."),
                        QStringLiteral("バージョン情報等を表示します"));
    N3 = AddSeparator(QStringLiteral("N3"));
    ExitItem = AddItem(QStringLiteral("ExitItem"), QStringLiteral("終了(&X)"),
                       QStringLiteral("このｱﾌﾟﾘｹｰｼｮﾝを終了します"));
    ExitItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ExitItem->setShortcutContext(Qt::WindowShortcut);
    addAction(ExitItem);  // the shortcut works with the menu closed

    connect(OpenItem, &QAction::triggered, this, &TSDIAppForm::OpenItemClick);
    connect(SaveItem, &QAction::triggered, this, &TSDIAppForm::SaveItemClick);
    connect(Option, &QAction::triggered, this, &TSDIAppForm::OptionClick);
    connect(HelpAbout, &QAction::triggered, this, &TSDIAppForm::HelpAboutClick);
    connect(ExitItem, &QAction::triggered, this, &TSDIAppForm::ExitItemClick);
    // A closed menu leaves no hint behind.
    connect(FileMenu, &QMenu::aboutToHide, this, [this] { ShowHint(QString()); });
}

void TSDIAppForm::FormCreate() {
    hintsHooked_ = true;
    SpeedPanel->setFocus();
    vorn::gui::Guarded([this] {
        if (!startupList_) {
            if (auto name = vorn::PerformStartupStep(messages_)) LoadList(*name);
            return;
        }
        // A list named on the command line stands in for the automatic load, whatever
        // ReadFile says; a first run still stores its defaults, and nothing else is written.
        vorn::EnsureSettingsKey(messages_);
        OpenListFile(*startupList_);
    });
}

bool TSDIAppForm::event(QEvent* event) {
    // Status tips are the application's hints: the long part of the hint of whatever is
    // under the pointer or highlighted in the menu.
    if (event->type() == QEvent::StatusTip) {
        if (hintsHooked_) ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TSDIAppForm::ShowHint(const QString& hint) {
    if (hint.isEmpty()) {
        StatusBar->clearMessage();
    } else {
        StatusBar->showMessage(hint);
    }
}

vorn::AddressList TSDIAppForm::AddressList() const {
    // The raw text keeps every character as stored (toPlainText() would turn no-break
    // spaces into blanks); blocks are separated by U+2029, each made a line feed.
    return vorn::AddressList::FromText(vorn::gui::EncodeBlocks(Memo1->document()->toRawText()));
}

void TSDIAppForm::LoadList(const std::string& name) {
    // The text area takes a CR LF, a lone CR and a lone LF each for one break, as the list
    // does: the file's breaks are given to it as they stand.
    Memo1->setPlainText(vorn::gui::DecodeBytes(vorn::LoadListText(name)));
}

void TSDIAppForm::OpenListFile(const std::string& name) {
    // Relative names used afterwards, the output files' among them, resolve against the
    // list's folder. The folder is entered once the load is over, failed or not, so that a
    // relative name names the same file for the load as for its folder.
    const auto enterFolder =
        qScopeGuard([folder = vorn::os::ParentDirectory(name)] { EnterFolder(folder); });
    LoadList(name);
}

void TSDIAppForm::CreateOpenDialog() {
    OpenDialog = new OpenFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    // Any name may be given: one that names no file closes the dialog all the same, and
    // loading it then reports that it cannot be opened.
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog keeps its own title for opening a file; without a Japanese translation of
    // its own it says "開く".
    if (OpenDialog->windowTitle() == QLatin1String("Open")) {
        OpenDialog->setWindowTitle(QStringLiteral("開く"));
    }
    OpenDialog->setNameFilters({kTextFilesFilter, kAllFilesFilter});
    // "*.*" stands for every file, names without a dot among them, while the dialog itself
    // would match the pattern literally. Its list applies a chosen filter first; this then
    // widens the all-files entry to every name.
    if (auto* types = OpenDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        connect(types, &QComboBox::activated, this, &TSDIAppForm::WidenAllFilesFilter);
    }
    WidenAllFilesFilter();
}

void TSDIAppForm::WidenAllFilesFilter() {
    if (OpenDialog->selectedNameFilter() != kAllFilesFilter) return;
    if (auto* files = OpenDialog->findChild<QFileSystemModel*>()) {
        files->setNameFilters({QStringLiteral("*")});
    }
}

QString TSDIAppForm::ChooseListFile() {
    // The name chosen last time is offered again.
    const QString lastName = QFileInfo(openFileName_).fileName();
#ifdef Q_OS_WIN
    if (vorn::gui::UseSystemOpenDialog()) {
        return vorn::gui::RunSystemOpenDialog(this, {kTextFilesFilter, kAllFilesFilter},
                                              QDir::currentPath(), lastName);
    }
#endif
    if (!OpenDialog) CreateOpenDialog();
    OpenDialog->setDirectory(QDir::currentPath());
    if (!lastName.isEmpty()) OpenDialog->selectFile(lastName);
    if (OpenDialog->exec() != QDialog::Accepted) return {};
    const QStringList files = OpenDialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void TSDIAppForm::OpenItemClick() {
    vorn::gui::Guarded([this] {
        const QString chosen = ChooseListFile();
        if (chosen.isEmpty()) return;
        const QString path = QFileInfo(chosen).absoluteFilePath();
        openFileName_ = path;
        OpenListFile(QFile::encodeName(path).toStdString());
    });
}

void TSDIAppForm::SaveItemClick() {
    vorn::gui::Guarded([this] { vorn::RunGeneration(AddressList(), messages_); });
}

void TSDIAppForm::OptionClick() {
    vorn::gui::Guarded([] { Setup1->exec(); });
}

void TSDIAppForm::HelpAboutClick() {
    vorn::gui::Guarded([] { AboutBox->exec(); });
}

void TSDIAppForm::ExitItemClick() {
    close();
}
