#pragma once

// The main window: a tool bar of two buttons, the address list in a text area, a status
// line for hints, and the "ﾌｧｲﾙ(&F)" menu.

#include <QMainWindow>
#include <QPointer>
#include <optional>
#include <string>

#include "generate/addresslist.h"
#include "gui/messagebox.h"

class QAction;
class QFileDialog;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;
class QWidget;

class TSDIAppForm final : public QMainWindow {
    Q_OBJECT

public:
    // With `listFile` (a name from the command line), the start-up step loads that list
    // in place of the one FileName_Read names.
    explicit TSDIAppForm(QWidget* parent = nullptr,
                         std::optional<std::string> listFile = std::nullopt);

    // The address list: the text area's lines (its hard line breaks, whatever the word
    // wrap shows), each as the bytes it holds; a last empty line does not count.
    vorn::AddressList AddressList() const;

    // Replaces the text area's content with the list file `name` (as given: a stored
    // name, or the dialog's full path). Throws vorn::Error; the text area then keeps its
    // content.
    void LoadList(const std::string& name);

    // Takes the list file `name` as the user's own choice of list, made in the open dialog
    // or on the command line: loads it by LoadList, whose errors it passes on, and makes
    // its folder the process's current directory whether or not it loaded. A relative
    // name is taken against the current directory of the call.
    void OpenListFile(const std::string& name);

    // Components.
    QWidget* SpeedPanel;
    QToolButton* OpenBtn;
    QToolButton* SaveBtn;
    QPlainTextEdit* Memo1;
    QStatusBar* StatusBar;
    QMenu* FileMenu;
    QAction* OpenItem;
    QAction* SaveItem;
    QAction* N1;
    QAction* Option;
    QAction* N2;
    QAction* HelpAbout;
    QAction* N3;
    QAction* ExitItem;
    QFileDialog* OpenDialog = nullptr;  // built by the first OpenItemClick

public slots:
    void FormCreate();
    void ShowHint(const QString& hint);
    void OpenItemClick();
    void SaveItemClick();
    void OptionClick();
    void HelpAboutClick();
    void ExitItemClick();

protected:
    bool event(QEvent* event) override;

private:
    void CreateComponents();
    QWidget* CreateClientArea();
    void CreateSpeedPanel(QWidget* client);
    void CreateMemo(QWidget* client);
    void CreatePaneKeys();
    void CreateStatusBar();
    void CreateMenu();
    QAction* AddItem(const QString& name, const QString& caption, const QString& hint);
    QAction* AddSeparator(const QString& name);
    void CreateOpenDialog();
    // The list file the user picks in the open dialog (the system's own on Windows), as
    // a path; empty when the dialog is cancelled.
    QString ChooseListFile();
    void WidenAllFilesFilter();
    // F6 (or Shift+F6): into the address list, or from it back out.
    void SwitchPane();

    std::optional<std::string> startupList_;  // the command line's list file
    bool hintsHooked_ = false;
    QString openFileName_;          // the open dialog's choice of last time, as a full path
    QPointer<QWidget> paneReturn_;  // where F6 came into the address list from
    vorn::gui::BoxMessages messages_;
};

extern TSDIAppForm* SDIAppForm;
