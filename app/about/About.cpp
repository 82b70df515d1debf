#include "app/about/About.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "gui/appearance.h"

TAboutBox* AboutBox = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(left, top);  // sized to its text when the box is first shown
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : vorn::gui::FormDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Vorn について"));
    setFont(vorn::gui::FormFont(vorn::gui::kFacePGothic, 12));
    setFixedSize(292, 173);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(6, 8, 281, 129);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(24, 24, 41, 33);
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgramIcon->setPixmap(vorn::gui::ProgramPixmap());

    Label1 = MakeLabel(Panel1, QStringLiteral("Label1"),
                       QStringLiteral("IP Messenger サポートソフト"), 80, 8);
    ProductName = new QLabel(QStringLiteral("Vorn"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setFont(vorn::gui::FormFont(vorn::gui::kFacePGothic, 24));
    ProductName->move(80, 24);
    Label2 = MakeLabel(Panel1, QStringLiteral("Label2"),
                       QStringLiteral("Broadcast Settings File Generator"), 80, 48);
    Version = MakeLabel(Panel1, QStringLiteral("Version"), QStringLiteral("Version " VORN_VERSION),
                        80, 64);
    // A screen reader reads out the labels of a dialog that it opens, but passes over those
    // of fewer than three words, which it takes for the captions of controls (Orca does
    // so), and so over the product's name and its version. Read as one, "Vorn Version
    // 0.70", they are heard; the label still shows the version alone.
    Version->setAccessibleName(ProductName->text() + QLatin1Char(' ') + Version->text());
    Copyright = MakeLabel(Panel1, QStringLiteral("Copyright"),
                          QStringLiteral("Copyright (C) 2026 The Vorn developers"), 8, 88);
    // Wrapped at the label's width, yet short enough for one line in the faces that stand
    // in for the designed one: a second line would run below the panel's bevel.
    Comments = new QLabel(QStringLiteral("作者: The Vorn developers"), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    Comments->move(44, 104);
    Comments->setFixedWidth(192);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(120, 146, 65, 20);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OKButton->setFocus();
    if (shownBefore_) return;  // later showings open where it was
    shownBefore_ = true;
    // Each label sizes itself to its text. Measuring the texts costs start-up time that
    // no one sees until the box is shown, so it is done here, before the box appears.
    for (QLabel* label : {Label1, ProductName, Label2, Version, Copyright, Comments}) {
        label->adjustSize();
    }
    vorn::gui::CentreOnScreen(this);
}
