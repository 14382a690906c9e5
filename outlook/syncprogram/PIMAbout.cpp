/*
 * Builds a small dialog wholly in its constructor: a picture beside a column of labels, with the
 * button below. Activating the link label leads through its signal to URLClick, which hands the
 * address to the desktop.
 */
#include "outlook/syncprogram/PIMAbout.h"

#include "platform/programstart.h"
#include "sync/SyncPictures.h"
#include "sync/SyncWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char kHomePage[] = "https://www.zelkor.example/";
} // namespace

TPIMAbout::TPIMAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("PIMAbout");
    setWindowTitle(QStringLiteral("关于 Zelkor同步传输"));
    auto *icon = new QLabel(this);
    icon->setPixmap(SyncPicture(PICTURE_HANDHELD));
    ProductName = Named(new QLabel(QStringLiteral("Zelkor同步传输"), this), "ProductName");
    Version = Named(new QLabel(QStringLiteral(" 1.61"), this), "Version");
    Copyright = Named(new QLabel(QStringLiteral("Zelkor 公司 版权所有"), this), "Copyright");
    // A link the label does not follow itself: the desktop's browser opens it.
    URL = Named(new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(kHomePage), this), "URL");
    // These flags let the link be followed by mouse and keyboard but leave the text unselectable.
    // The label then only emits linkActivated.
    URL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(URL, &QLabel::linkActivated, this, &TPIMAbout::URLClick);
    OKButton = Named(new QPushButton(QStringLiteral("确定"), this), "OKButton");
    // As the default button it also answers the Enter key.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    for (QLabel *label : {ProductName, Version, Copyright, URL})
        texts->addWidget(label);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *form = new QVBoxLayout(this);
    form->addLayout(top);
    form->addWidget(OKButton, 0, Qt::AlignHCenter);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
}

void TPIMAbout::URLClick()
{
    // Opens the constant the label was built from; the link text the signal carries is not taken.
    OpenWithDesktop(kHomePage);
}
