// The Options dialog of one application: its seven settings. Each edit
// takes at most as many bytes of code page 936 as the handheld's header
// keeps for it, and only characters the handheld can show. OK refuses a
// value that make or the shell would read as part of a command, naming its
// field; otherwise the caller reads the settings from Record(). A control
// known by a number has "id" and the number as its objectName.
#ifndef SDK_BUILD_VUDUR_OPTIONSDIALOG_H
#define SDK_BUILD_VUDUR_OPTIONSDIALOG_H

#include "sdk/build/vudur/ApplicationOptions.h"
#include "sdk/build/vudur/ApplicationRecord.h"

#include <QDialog>

class QLineEdit;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(const ApplicationRecord &record, QWidget *parent = nullptr);

    // The record shown, with the seven settings OK took.
    const ApplicationRecord &Record() const { return m_record; }

public slots:
    void OKClick();

private:
    ApplicationRecord m_record;
    QLineEdit *m_edits[OPTION_FIELD_COUNT];
};

#endif
