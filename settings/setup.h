#pragma once

// The settings dialog: a switch and a file name for the list read at start-up and for
// each of the four targets. Its button stores all ten values; closing it otherwise
// stores nothing and keeps the edits for the next showing.

#include "gui/formdialog.h"
#include "gui/messagebox.h"
#include "settings/settingsstore.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSetup1 final : public vorn::gui::FormDialog {
    Q_OBJECT

public:
    explicit TSetup1(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QCheckBox* CheckBoxInFile;
    QLabel* Label1;
    QLineEdit* InFileName;
    QGroupBox* GroupBox2;
    QCheckBox* CheckBoxOutWin32;
    QLabel* Label2;
    QLineEdit* OutFileWin32;
    QCheckBox* CheckBoxOutWin16;
    QLabel* Label3;
    QLineEdit* OutFileWin16;
    QCheckBox* CheckBoxOutMac;
    QLabel* Label4;
    QLineEdit* OutFileMac;
    QCheckBox* CheckBoxOutEtc;
    QLabel* Label5;
    QLineEdit* OutFileEtc;
    QPushButton* Button1;

    // The controls' values in the store's order.
    vorn::SettingsValues Values() const;
    void SetValue(vorn::Setting setting, const vorn::SettingValue& value);

public slots:
    void FormCreate();
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void CreateGroupBoxes();
    void CreateRows();
    void CreateButton();
    void SetTabOrder();
    void FitCheckBoxes();

    vorn::gui::BoxMessages messages_;
    bool shownBefore_ = false;
};

extern TSetup1* Setup1;
