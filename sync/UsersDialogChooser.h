// The cable sync program's UserChooser: the users dialog of Pim/Users picks
// the desktop user, and a message box with a warning icon tells the rest.
// Both are modal and parentless, on the thread that runs the link (the
// main thread).
#ifndef SYNC_USERSDIALOGCHOOSER_H
#define SYNC_USERSDIALOGCHOOSER_H

#include "sync/UserChooser.h"

class UsersDialogChooser : public UserChooser {
public:
    std::optional<ChosenUser> ChooseUser(std::string_view name, std::string_view presetFolder) override;
    void Tell(std::string_view text, std::string_view caption) override;
};

#endif
