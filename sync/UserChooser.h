// What the sync data layer asks of the person at the PC while it starts a
// run: which desktop user a handheld belongs to, and a message to confirm.
// The run's owner gives it (the cable sync program's window asks in the
// users dialog; tests answer from a script). Called on the thread that runs
// the link, modally: nothing else of the run happens until it returns.
#ifndef SYNC_USERCHOOSER_H
#define SYNC_USERCHOOSER_H

#include <optional>
#include <string>
#include <string_view>

// A desktop user as the user list stores it (code page 936).
struct ChosenUser {
    std::string name;
    std::string folder;
};

class UserChooser {
public:
    virtual ~UserChooser() = default;

    // Lets the user pick the desktop user for a handheld whose user is
    // called name, preset with presetFolder (empty: none). Nothing when no
    // user was chosen.
    virtual std::optional<ChosenUser> ChooseUser(std::string_view name, std::string_view presetFolder) = 0;

    // A warning the user confirms, under its caption.
    virtual void Tell(std::string_view text, std::string_view caption) = 0;
};

#endif
