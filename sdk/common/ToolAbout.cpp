/*
 * Builds a small dialog from the caller's caption and lines, and runs it on the stack until it is
 * closed. The icon is the application's window icon, so that must be set before the box is made.
 */
#include "sdk/common/ToolAbout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ToolAbout::ToolAbout(QWidget *owner, const QString &caption, const QStringList &lines) : QDialog(owner)
{
    setObjectName("id100");
    setWindowTitle(caption);
    auto *icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    auto *text = new QLabel(lines.join('\n'), this);
    text->setObjectName("AboutText");
    // Plain text keeps Qt from reading a line that looks like markup as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("id1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *form = new QVBoxLayout(this);
    form->addLayout(top);
    form->addWidget(ok, 0, Qt::AlignRight);
}

void ShowToolAbout(QWidget *owner, const QString &caption, const QStringList &lines)
{
    ToolAbout about(owner, caption, lines);
    about.exec();
}
