// The user name dialog.
#include "Pim/Users/ModifyUsers.h"

#include "Pim/Users/UserList.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A name becomes its user's folder name, so it holds none of the characters
// a folder name may not hold on the PCs the list is shared with.
const QString kForbiddenCharacters = QStringLiteral("/\\*?\"<>|:");

Cp936Text Encoded(const QString &name)
{
    return Utf8ToCp936(name.toStdString());
}

// The longest start of name whose stored form fits Users.dm. The limit is
// in bytes of code page 936, not in characters.
QString WithinNameLimit(QString name)
{
    while (Encoded(name).bytes.size() > USER_NAME_MAX)
        name.chop(name.back().isLowSurrogate() ? 2 : 1);
    return name;
}

} // namespace

TModifyUser::TModifyUser(QWidget *parent) : QDialog(parent)
{
    ModifyLabel = new QLabel(this);
    ModifyLabel->setObjectName("ModifyLabel");
    UserEdit = new QLineEdit(this);
    UserEdit->setObjectName("UserEdit");
    // A character is at least one byte: a first bound; UserEditChange keeps
    // the real one.
    UserEdit->setMaxLength(int(USER_NAME_MAX));
    ModifyLabel->setBuddy(UserEdit);
    OK = new QPushButton(this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    Cancel = new QPushButton(this);
    Cancel->setObjectName("Cancel");
    connect(UserEdit, &QLineEdit::textChanged, this, &TModifyUser::UserEditChange);
    connect(OK, &QPushButton::clicked, this, &TModifyUser::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *form = new QVBoxLayout(this);
    form->setSpacing(10);
    form->addWidget(ModifyLabel);
    form->addWidget(UserEdit);
    form->addLayout(buttons);
}

std::string TModifyUser::StoredName() const
{
    return Utf8ToCp936(UserEdit->text().toStdString(), USER_NAME_MAX).bytes;
}

void TModifyUser::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TModifyUser::FormShow()
{
    ModifyLabel->setText(Strings.Text(STR_USER_NAME_LABEL));
    OK->setText(Strings.Text(STR_OK));
    Cancel->setText(Strings.Text(STR_CANCEL));
    Accepted = false;
    UserEdit->setFocus();
}

void TModifyUser::UserEditChange()
{
    QString text = UserEdit->text();
    if (text == QLatin1String(" "))
        text.clear();
    text = WithinNameLimit(text);
    // Setting the text calls back here with one that needs nothing more.
    if (text != UserEdit->text())
        UserEdit->setText(text);
    OK->setEnabled(!UserEdit->text().isEmpty());
}

void TModifyUser::OKClick()
{
    Accepted = true;
    const QString name = UserEdit->text();
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return kForbiddenCharacters.contains(c); }))
        Refuse(Strings.Text(STR_NAME_FORBIDDEN_CHARACTER), Strings.Text(STR_NAME_LEADING_DOT));
    else if (name.startsWith(QLatin1Char('.')))
        Refuse(Strings.Text(STR_NAME_LEADING_DOT), Strings.Text(STR_NAME_LEADING_DOT));
    else if (Encoded(name).unrepresentable)
        Refuse(Strings.Text(STR_NAME_UNSTORABLE), windowTitle());
    if (Accepted)
        accept();
}

void TModifyUser::Refuse(const QString &text, const QString &caption)
{
    Accepted = false;
    ShowMessageBox(this, text, caption, MessageButtons::Ok, MessageIcon::Error);
    UserEdit->setFocus();
}
