// The wizard's pictures, drawn rather than loaded: the tall picture at the
// left of every page (bitmap 1000) and the program's icon (icon 128).
#ifndef DMTOOL_BUILDER_WIZARDART_H
#define DMTOOL_BUILDER_WIZARDART_H

#include <QIcon>
#include <QPixmap>

QPixmap WizardBitmap();
QIcon WizardIcon();

#endif
