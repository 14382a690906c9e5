// Arlune's one dialog: source files (a list sorted without regard to case),
// a destination, an element size and four options; Convert appends one array
// per source to the destination, which it first deletes. Every setting is
// written to the profile (section "ARLUNE") the moment it changes and read
// back at the next start. Controls known by a number are named id<number>.
#ifndef SDK_CONVERT_ARLUNE_ARRAYDIALOG_H
#define SDK_CONVERT_ARLUNE_ARRAYDIALOG_H

#include "platform/profile.h"
#include "sdk/convert/arlune/ConvertFile.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class ArrayDialog : public QDialog {
    Q_OBJECT
public:
    explicit ArrayDialog(QWidget *parent = nullptr);

    // Writes the keys of one setting: 1 the source list, 2 the destination,
    // 3 the element size, 4 counter, 5 const, 6 comment, 7 auto-name.
    void SaveSetting(int kind);

public slots:
    void OnConvert();
    void OnAbout();
    void OnPickSources();
    void OnPickDestination();
    void OnChangeDestination();
    void OnElementSize();
    void OnOption(int kind);

private:
    void OnInitDialog();
    void LoadSettings();
    void RefreshConvert();
    void SetSources(const QStringList &paths);
    QStringList Sources() const;
    QString Convert();
    void SetControlsEnabled(bool enabled);

    Profile m_profile{"Arlune"};
    ArrayOptions m_options;
    QPushButton *m_convert;
    QListWidget *m_sources;
    QLineEdit *m_destination;
    std::vector<QRadioButton *> m_sizes;  // BYTE, WORD, DWORD
    std::vector<QCheckBox *> m_optionBoxes; // counter, const, comment, auto-name
    std::vector<QWidget *> m_controls;
};

#endif
