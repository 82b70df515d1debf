#pragma once

// The About box: the product's name, its version and the credits.

#include "gui/formdialog.h"

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox final : public vorn::gui::FormDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* Label1;
    QLabel* ProductName;
    QLabel* Label2;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool shownBefore_ = false;
};

extern TAboutBox* AboutBox;
