// The "Download List" dialog of the sync programs: the user adds the files
// to send to the handheld (full paths, in the order added, each once) and
// picks the speed. A file is listed only when the handheld can take it: not
// empty, no blank in its name, and name and size fit the header block
// (sync/YmodemHeader.h); anything else is refused with a warning.
//
// The dialog keeps BaudRate (sync/TidewellSettings.h) in step with its speed
// when it closes, and on Start sets the owner's speed flag: 1 for 115200,
// 0 for 57600.
//
// The Outlook sync program's dialog speaks Simplified Chinese, refuses as
// well a name longer than 12 characters or with an extension longer than 3
// (ShortNameFits), and sets the speed flag already as each file is added.
#ifndef SYNC_DOWNLOADLIST_H
#define SYNC_DOWNLOADLIST_H

#include <QDialog>
#include <QStringList>

#include <cstdint>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

enum class DownloadListVariant { Desktop, Outlook };

// Whether a file name (no folder) has at most 12 characters and at most 3
// after its last dot.
bool ShortNameFits(const QString &name);

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // speedFlag is the owner's and must outlive the dialog.
    explicit TForm2(uint16_t &speedFlag, QWidget *parent = nullptr,
                    DownloadListVariant variant = DownloadListVariant::Desktop);

    // The chosen files, in the order added.
    QStringList Files() const;

    QLabel *Label1;
    QListWidget *ListBox1;
    QPushButton *AddBtn;
    QPushButton *Button1;
    QPushButton *Button2;
    QLabel *Label2;
    QComboBox *ComboBox1;

public slots:
    void FormShow();
    void AddBtnClick();
    void Button1Click();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The reason a chosen file cannot be listed; empty when it can.
    QString Refusal(const QString &path) const;
    void SetSpeedFlag();

    uint16_t &m_speedFlag;
    DownloadListVariant m_variant;
};

#endif
