/*
 * Answers the run's questions with dialogs on the PC: the choice travels through two fixed-size
 * fields that SelectUser is given filled and that are read back afterwards.
 */
#include "sync/UsersDialogChooser.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Users/PIMUser.h"
#include "platform/dialogs.h"

#include <algorithm>

std::optional<ChosenUser> UsersDialogChooser::ChooseUser(std::string_view name, std::string_view presetFolder)
{
    // The dialog's buffers, holding the texts as they came.
    char nameField[USER_NAME_SIZE] = {};
    char folderField[USER_PATH_SIZE] = {};
    // Each copy stops at the field's size, so longer texts are cut.
    std::copy_n(name.begin(), std::min(name.size(), sizeof nameField), nameField);
    std::copy_n(presetFolder.begin(), std::min(presetFolder.size(), sizeof folderField), folderField);
    if (!SelectUser(nameField, folderField))
        return std::nullopt;
    return ChosenUser{std::string(FieldText(nameField, sizeof nameField)),
                      std::string(FieldText(folderField, sizeof folderField))};
}

void UsersDialogChooser::Tell(std::string_view text, std::string_view caption)
{
    // The lengths are passed along because a string_view need not end in a zero byte.
    ShowMessageBox(nullptr, QString::fromUtf8(text.data(), qsizetype(text.size())),
                   QString::fromUtf8(caption.data(), qsizetype(caption.size())), MessageButtons::Ok,
                   MessageIcon::Warning);
}
