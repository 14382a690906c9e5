/*
 * Lays out a caption above a progress bar; whoever shows the box sets the bar's maximum and moves
 * its value.
 */
#include "dmtool/viewer/LoadingForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TLoadingForm::TLoadingForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Loading..."));
    Label1 = new QLabel(QStringLiteral("Loading..."), this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setPixelSize(32);
    font.setBold(true);
    Label1->setFont(font);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    // Only the lower end is fixed here, since the record count is known once a database is open.
    ProgressBar->setMinimum(0);
    ProgressBar->setTextVisible(false);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(24, 16, 24, 20);
    form->addWidget(Label1);
    form->addWidget(ProgressBar);
    setFixedSize(320, 120);
}
