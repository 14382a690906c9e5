// The dialog that takes a new user's name. The caller runs it modally, then
// reads Accepted and the name; the name rules are checked here at OK.
#ifndef PIM_USERS_MODIFYUSERS_H
#define PIM_USERS_MODIFYUSERS_H

#include "Pim/Users/PIMString.h"

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TModifyUser : public QDialog {
    Q_OBJECT
public:
    explicit TModifyUser(QWidget *parent = nullptr);

    // The entered name as Users.dm stores it (code page 936, at most
    // USER_NAME_MAX bytes); what an accepted run returns.
    std::string StoredName() const;

    QLabel *ModifyLabel;
    QLineEdit *UserEdit;
    QPushButton *OK;
    QPushButton *Cancel;
    bool Accepted = false;

public slots:
    void FormShow();
    void UserEditChange();
    void OKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Keeps the dialog open after telling why the name is refused.
    void Refuse(const QString &text, const QString &caption);

    PIMSTRING Strings;
};

#endif
