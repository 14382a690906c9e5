// The wizard's About box: its icon, name and version, maker and authors.
#ifndef DMTOOL_BUILDER_ABOUTDIALOG_H
#define DMTOOL_BUILDER_ABOUTDIALOG_H

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

#endif
