#include "settings/setup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "app/appearance.h"
#include "app/textcodec.h"

TSetup1* Setup1 = nullptr;

namespace {
constexpr int kGroupInnerRight = 8 + 290 - 2;  // the group boxes' right frame line
}  // namespace

TSetup1::TSetup1(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Setup1"));
    CreateControls();
    FormCreate();
}

void TSetup1::CreateControls() {
    setWindowTitle(QStringLiteral("Vorn 設定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const QFont font12 = vorn::gui::FormFont(vorn::gui::kFacePGothic, 12);
    const QFont font13 = vorn::gui::FormFont(vorn::gui::kFacePGothic, 13);
    setFont(font12);
    setFixedSize(312, 408);
    move(185, 319);  // its designed place; later showings open where it was left

    auto group = [this](const QString& name, const QString& caption, QRect rect) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(name);
        box->setGeometry(rect);
        return box;
    };
    auto check = [&](const QString& name, const QString& caption, int top, bool checked) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(name);
        box->setFont(font13);
        box->setChecked(checked);
        // Designed 260 wide for the Windows face; the face that stands in for it is a
        // little wider, so a caption may take the room up to the frame's inner edge rather
        // than lose its last character.
        box->setGeometry(27, top, std::clamp(box->sizeHint().width(), 260, kGroupInnerRight - 27),
                         17);
        return box;
    };
    auto label = [&](const QString& name, int top) {
        auto* text = new QLabel(QStringLiteral("ﾌｧｲﾙ名"), this);
        text->setObjectName(name);
        text->setFont(font13);
        text->setGeometry(136, top, 43, 13);
        return text;
    };
    auto edit = [this](const QString& name, int top, const QString& text) {
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        field->setMaxLength(std::numeric_limits<int>::max());  // names of any length
        field->setText(text);
        field->setGeometry(187, top, 100, 20);
        return field;
    };

    // The design-time values are the first-run defaults, so a store that cannot be read
    // shows the defaults.
    const vorn::SettingsValues defaults = vorn::DefaultSettings();
    auto on = [&](std::size_t i) { return defaults[i].on; };
    auto name = [&](std::size_t i) { return QString::fromStdString(defaults[i].text); };

    GroupBox1 = group(QStringLiteral("GroupBox1"), QStringLiteral("読み込みﾌｧｲﾙの設定"),
                      QRect(8, 8, 290, 81));
    GroupBox2 = group(QStringLiteral("GroupBox2"), QStringLiteral("書き出しﾌｧｲﾙの設定"),
                      QRect(8, 104, 290, 273));
    CheckBoxInFile = check(QStringLiteral("CheckBoxInFile"),
                           QStringLiteral("起動時に自動でIPｱﾄﾞﾚｽﾌｧｲﾙを読み込む"), 32, on(0));
    Label1 = label(QStringLiteral("Label1"), 58);
    InFileName = edit(QStringLiteral("InFileName"), 55, name(1));
    CheckBoxOutWin32 = check(QStringLiteral("CheckBoxOutWin32"),
                             QStringLiteral("Win32版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する"), 120, on(2));
    Label2 = label(QStringLiteral("Label2"), 146);
    OutFileWin32 = edit(QStringLiteral("OutFileWin32"), 143, name(3));
    CheckBoxOutWin16 = check(QStringLiteral("CheckBoxOutWin16"),
                             QStringLiteral("Win16版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する"), 188, on(4));
    Label3 = label(QStringLiteral("Label3"), 214);
    OutFileWin16 = edit(QStringLiteral("OutFileWin16"), 211, name(5));
    CheckBoxOutMac = check(QStringLiteral("CheckBoxOutMac"),
                           QStringLiteral("Mac版 ipmsg用の設定ﾌｧｲﾙを作成する"), 256, on(6));
    Label4 = label(QStringLiteral("Label4"), 283);
    OutFileMac = edit(QStringLiteral("OutFileMac"), 279, name(7));
    CheckBoxOutEtc = check(QStringLiteral("CheckBoxOutEtc"),
                           QStringLiteral("Java版・X版 ipmsg用の設定ﾌｧｲﾙを作成する"), 324, on(8));
    Label5 = label(QStringLiteral("Label5"), 350);
    OutFileEtc = edit(QStringLiteral("OutFileEtc"), 347, name(9));

    Button1 = new QPushButton(QStringLiteral("設定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(120, 384, 75, 20);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TSetup1::Button1Click);

    const QWidget* order[] = {CheckBoxOutWin32, CheckBoxOutWin16, OutFileWin32,  OutFileWin16,
                              CheckBoxOutMac,   OutFileMac,       Button1,       CheckBoxOutEtc,
                              OutFileEtc,       InFileName,       CheckBoxInFile};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
    }
    Button1->setFocus();
}

QCheckBox* TSetup1::SwitchFor(std::size_t index) const {
    QCheckBox* const boxes[] = {CheckBoxInFile, CheckBoxOutWin32, CheckBoxOutWin16, CheckBoxOutMac,
                                CheckBoxOutEtc};
    return boxes[index / 2];
}

QLineEdit* TSetup1::NameFor(std::size_t index) const {
    QLineEdit* const fields[] = {InFileName, OutFileWin32, OutFileWin16, OutFileMac, OutFileEtc};
    return fields[index / 2];
}

vorn::SettingsValues TSetup1::Values() const {
    vorn::SettingsValues values;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        if (vorn::kSettings[i].kind == vorn::SettingKind::Switch) {
            values[i].on = SwitchFor(i)->isChecked();
        } else {
            values[i].text = vorn::gui::EncodeText(NameFor(i)->text());
        }
    }
    return values;
}

void TSetup1::SetValue(std::size_t index, const vorn::SettingValue& value) {
    if (vorn::kSettings[index].kind == vorn::SettingKind::Switch) {
        SwitchFor(index)->setChecked(value.on);
    } else {
        NameFor(index)->setText(vorn::gui::DecodeBytes(value.text));
    }
}

void TSetup1::FormCreate() {
    // Each value goes into its control as soon as it is read: a value that cannot be read
    // leaves it and those after it at their design-time values.
    vorn::gui::Guarded([this] {
        vorn::LoadSettings(
            [this](std::size_t index, const vorn::SettingValue& value) { SetValue(index, value); });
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

void TSetup1::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button: Escape does nothing here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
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
    return QDialog::eventFilter(watched, event);
}
