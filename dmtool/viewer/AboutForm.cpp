/*
 * Builds the dialog in code, without a form file. QLabel has no double-click signal, so the dialog
 * filters the label's events and calls the slot itself.
 */
#include "dmtool/viewer/AboutForm.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kVersionText = QStringLiteral("Quillet v1.0");
const QString kBuildText = QStringLiteral("build:Aug 31 2001 / 18:10:32");

} // namespace

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    Label1 = new QLabel(kVersionText, this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setPixelSize(19);
    Label1->setFont(font);
    Label1->installEventFilter(this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setDefault(true);
    connect(CloseBtn, &QPushButton::clicked, this, &TAboutForm::CloseBtnClick);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(24, 24, 24, 16);
    form->setSpacing(20);
    form->addWidget(Label1);
    form->addWidget(CloseBtn, 0, Qt::AlignHCenter);
    // Ties the window to the layout's size hint, so it follows the label when its text changes
    // length.
    form->setSizeConstraint(QLayout::SetFixedSize);
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick)
        Label1DblClick();
    // The event is passed on rather than consumed, so the label still receives it.
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::Label1DblClick()
{
    // The label's own text is the only record of which string is showing.
    Label1->setText(Label1->text() == kVersionText ? kBuildText : kVersionText);
}

void TAboutForm::CloseBtnClick()
{
    // Reset before closing, so that showing the same dialog again starts with the version.
    Label1->setText(kVersionText);
    close();
}
