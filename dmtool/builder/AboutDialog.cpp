// The About box.
#include "dmtool/builder/AboutDialog.h"

#include "dmtool/builder/wizardart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lays out a small dialog entirely in its constructor: icon at the left, three lines of text in
// the middle, and at the right an OK button that closes the dialog through QDialog::accept. A
// helper makes the text labels and gives each an object name. Every widget ends up owned by the
// dialog, so Qt deletes them with it.
QLabel *Text(QWidget *parent, const char *name, const char *text)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("About Kestrine Wizard");
    auto *icon = new QLabel(this);
    icon->setObjectName("id128");
    icon->setPixmap(WizardIcon().pixmap(32, 32));
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(Text(this, "Version", "Kestrine Wizard (Version 1.5)"));
    texts->addWidget(Text(this, "Maker", "Zelkor Data System Inc."));
    texts->addWidget(Text(this, "Author", "Written by the developers of the Zelkor PC suite"));
    auto *row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(ok, 0, Qt::AlignTop);
    auto *form = new QVBoxLayout(this);
    form->addLayout(row);
    // The dialog stays at the size its contents ask for, so the user cannot resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
}
