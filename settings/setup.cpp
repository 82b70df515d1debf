#include "settings/setup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "generate/clientfiles.h"
#include "gui/accessiblenames.h"
#include "gui/appearance.h"
#include "gui/groupboxstyle.h"
#include "gui/textcodec.h"

TSetup1* Setup1 = nullptr;

namespace {

constexpr int kGroupInnerRight = 8 + 290 - 2;  // the group boxes' right frame line

constexpr const vorn::ClientFileFormat& Client(vorn::ClientFile file) {
    return vorn::ClientFileOf(file);
}

// One row of the dialog: a check box across the frame and, below it on the right, the label
// "ﾌｧｲﾙ名" and the edit field, standing for one file's switch and name.
struct Row {
    vorn::SettingPair settings;
    QCheckBox* TSetup1::*check;
    const char* checkName;
    const char* caption;
    int checkTop;
    QLabel* TSetup1::*label;
    const char* labelName;
    int labelTop;
    QLineEdit* TSetup1::*edit;
    const char* editName;
    int editTop;
};

const Row kRows[] = {
    {vorn::kListSettings, &TSetup1::CheckBoxInFile, "CheckBoxInFile",
     "起動時に自動でIPｱﾄﾞﾚｽﾌｧｲﾙを読み込む", 32, &TSetup1::Label1, "Label1", 58,
     &TSetup1::InFileName, "InFileName", 55},
    {Client(vorn::ClientFile::Win32).settings, &TSetup1::CheckBoxOutWin32, "CheckBoxOutWin32",
     Client(vorn::ClientFile::Win32).caption, 120, &TSetup1::Label2, "Label2", 146,
     &TSetup1::OutFileWin32, "OutFileWin32", 143},
    {Client(vorn::ClientFile::Win16).settings, &TSetup1::CheckBoxOutWin16, "CheckBoxOutWin16",
     Client(vorn::ClientFile::Win16).caption, 188, &TSetup1::Label3, "Label3", 214,
     &TSetup1::OutFileWin16, "OutFileWin16", 211},
    {Client(vorn::ClientFile::Mac).settings, &TSetup1::CheckBoxOutMac, "CheckBoxOutMac",
     Client(vorn::ClientFile::Mac).caption, 256, &TSetup1::Label4, "Label4", 283,
     &TSetup1::OutFileMac, "OutFileMac", 279},
    {Client(vorn::ClientFile::Etc).settings, &TSetup1::CheckBoxOutEtc, "CheckBoxOutEtc",
     Client(vorn::ClientFile::Etc).caption, 324, &TSetup1::Label5, "Label5", 350,
     &TSetup1::OutFileEtc, "OutFileEtc", 347},
};

// What a row's file is for, as the accessible names of its edit field and label tell it:
// the address list that the main window's text area holds, or the client edition that
// opens the row's caption ("Win32版", "Java版・X版").
QString TargetOf(const Row& row) {
    if (row.settings.enabled == vorn::kListSettings.enabled) return vorn::gui::kAddressListName;
    return QString::fromUtf8(row.caption).section(QLatin1Char(' '), 0, 0);
}

const Row& RowOf(vorn::Setting setting) {
    for (const Row& row : kRows) {
        if (row.settings.enabled == setting || row.settings.fileName == setting) return row;
    }
    return kRows[0];  // every setting has its row
}

}  // namespace

TSetup1::TSetup1(QWidget* parent) : vorn::gui::FormDialog(parent) {
    setObjectName(QStringLiteral("Setup1"));
    CreateControls();
    FormCreate();
}

void TSetup1::CreateControls() {
    setWindowTitle(QStringLiteral("Vorn 設定"));
    setFont(vorn::gui::FormFont(vorn::gui::kFacePGothic, 12));
    setFixedSize(312, 408);
    CreateGroupBoxes();
    CreateRows();
    CreateButton();
    SetTabOrder();
    Button1->setFocus();
    // Its designed place; later showings open where it was left.
    vorn::gui::PlaceWindow(this, QPoint(185, 319));
}

void TSetup1::CreateGroupBoxes() {
    auto group = [this](const QString& name, const QString& caption, QRect rect) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(name);
        box->setGeometry(rect);
        return box;
    };
    GroupBox1 = group(QStringLiteral("GroupBox1"), QStringLiteral("読み込みﾌｧｲﾙの設定"),
                      QRect(8, 8, 290, 81));
    GroupBox2 = group(QStringLiteral("GroupBox2"), QStringLiteral("書き出しﾌｧｲﾙの設定"),
                      QRect(8, 104, 290, 273));
    // The frame's top line through the caption, above the first check box. Made after the
    // boxes, the style goes after them when the dialog is destroyed.
    auto* style = new vorn::gui::GroupBoxStyle(this);
    GroupBox1->setStyle(style);
    GroupBox2->setStyle(style);
}

void TSetup1::CreateRows() {
    const QFont font13 = vorn::gui::FormFont(vorn::gui::kFacePGothic, 13);
    // The design-time values are the first-run defaults, so a store that cannot be read
    // shows the defaults.
    const vorn::SettingsValues defaults = vorn::DefaultSettings();
    for (const Row& row : kRows) {
        auto* box = new QCheckBox(QString::fromUtf8(row.caption), this);
        box->setObjectName(QString::fromLatin1(row.checkName));
        box->setFont(font13);
        box->setChecked(defaults[row.settings.enabled].on);
        box->setGeometry(27, row.checkTop, 260, 17);  // fitted to its caption when first shown
        this->*row.check = box;

        auto* label = new QLabel(QStringLiteral("ﾌｧｲﾙ名"), this);
        label->setObjectName(QString::fromLatin1(row.labelName));
        label->setFont(font13);
        label->setGeometry(136, row.labelTop, 43, 13);
        this->*row.label = label;

        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(row.editName));
        field->setMaxLength(std::numeric_limits<int>::max());  // names of any length
        field->setText(vorn::gui::DecodeBytes(defaults[row.settings.fileName].text));
        field->setGeometry(187, row.editTop, 100, 20);
        field->setAccessibleName(vorn::gui::FileNameFieldName(TargetOf(row)));
        // The group box that frames the row is not its parent: assistive technology tells
        // the frame's caption with each of the row's controls.
        for (QGroupBox* group : {GroupBox1, GroupBox2}) {
            if (!group->geometry().contains(field->geometry())) continue;
            box->setAccessibleDescription(group->title());
            field->setAccessibleDescription(group->title());
        }
        // Ties the label to its field for assistive technology (labelled-by); the caption
        // has no "&", so it adds no shortcut. Screen readers read a field by its label, so
        // the label's name says whose file it is, while it shows "ﾌｧｲﾙ名" as designed.
        label->setBuddy(field);
        label->setAccessibleName(vorn::gui::FileNameLabelName(TargetOf(row), label->text()));
        this->*row.edit = field;
    }
}

void TSetup1::CreateButton() {
    Button1 = new QPushButton(QStringLiteral("設定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(120, 384, 75, 20);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TSetup1::Button1Click);
}

// Designed 260 wide for the Windows face; the face that stands in for it is a little
// wider, so a caption may take the room up to the frame's inner edge rather than lose its
// last character. Measuring the captions costs start-up time that no one sees until the
// dialog is shown, so it is done then, before the dialog appears.
void TSetup1::FitCheckBoxes() {
    for (const Row& row : kRows) {
        QCheckBox* box = this->*row.check;
        box->resize(std::clamp(box->sizeHint().width(), 260, kGroupInnerRight - 27), 17);
    }
}

void TSetup1::showEvent(QShowEvent* event) {
    if (!shownBefore_) {
        shownBefore_ = true;
        FitCheckBoxes();
    }
    FormDialog::showEvent(event);
}

void TSetup1::SetTabOrder() {
    QWidget* const order[] = {CheckBoxOutWin32, CheckBoxOutWin16, OutFileWin32,  OutFileWin16,
                              CheckBoxOutMac,   OutFileMac,       Button1,       CheckBoxOutEtc,
                              OutFileEtc,       InFileName,       CheckBoxInFile};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

vorn::SettingsValues TSetup1::Values() const {
    vorn::SettingsValues values;
    for (const Row& row : kRows) {
        values[row.settings.enabled].on = (this->*row.check)->isChecked();
        values[row.settings.fileName].text = vorn::gui::EncodeText((this->*row.edit)->text());
    }
    return values;
}

void TSetup1::SetValue(vorn::Setting setting, const vorn::SettingValue& value) {
    const Row& row = RowOf(setting);
    if (setting == row.settings.enabled) {
        (this->*row.check)->setChecked(value.on);
    } else {
        (this->*row.edit)->setText(vorn::gui::DecodeBytes(value.text));
    }
}

void TSetup1::FormCreate() {
    // Each value goes into its control as soon as it is read: a value that cannot be read
    // leaves it and those after it at their design-time values.
    vorn::gui::Guarded([this] {
        vorn::LoadSettings([this](vorn::Setting setting, const vorn::SettingValue& value) {
            SetValue(setting, value);
        });
    });
}

void TSetup1::Button1Click() {
    vorn::gui::Guarded([this] {
        // A key that can be neither opened nor created stores nothing: say so, rather
        // than close as if the settings had been stored.
        if (vorn::SaveAllSettings(Values(), messages_) == vorn::SaveResult::KeyNotOpened) {
            messages_.ShowMessage(vorn::kMsgCannotWriteRegistry);
        }
    });
    accept();
}

bool TSetup1::eventFilter(QObject* watched, QEvent* event) {
    // Button1 is not the default button, yet Enter presses it while it has the focus.
    if (watched == Button1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            Button1->click();
            return true;
        }
    }
    return vorn::gui::FormDialog::eventFilter(watched, event);
}
