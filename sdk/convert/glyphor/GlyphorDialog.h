// Glyphor's one dialog: a text, its width in pixels in the chosen handheld
// font, and its size in bytes, measured at every keystroke. The text (up to
// a NUL) and the font are kept in the program's profile (section "GY
// SECTION") the moment they change; a text the profile cannot keep (a line
// break) is measured all the same, and a message box says it is not kept.
// Controls known by a number are named id<number>.
#ifndef SDK_CONVERT_GLYPHOR_GLYPHORDIALOG_H
#define SDK_CONVERT_GLYPHOR_GLYPHORDIALOG_H

#include "platform/profile.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class GlyphorDialog : public QDialog {
    Q_OBJECT
public:
    explicit GlyphorDialog(QWidget *parent = nullptr);

public slots:
    void OnChangeString();
    void OnSelchangeFont();
    void OnAbout();
    void OnExit();

private:
    void OnInitDialog();
    void Measure();
    void KeepText();

    Profile m_profile{"Glyphor"};
    QLineEdit *m_string;
    QLineEdit *m_pixels;
    QLineEdit *m_size;
    QComboBox *m_font;
    QPushButton *m_about;
    QPushButton *m_exit;
    bool m_toldNotKept = false; // the user knows the text is not kept
};

#endif
