/*
 * Builds a dialog that one read-only text box fills, and centres it each time the program itself
 * shows it; the text comes from outside, through Memo.
 */
#include "dmtool/viewer/ShowMemoForm.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TShowMemoForm::TShowMemoForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ShowMemoForm"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(Memo);
    resize(640, 400);
}

void TShowMemoForm::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as a restore after minimizing;
    // skipping it leaves the window where the user has moved it.
    if (!event->spontaneous())
        if (QScreen *desktop = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            move(frame.topLeft());
        }
    QDialog::showEvent(event);
}
