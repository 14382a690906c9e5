// The Options settings and their rules.
#include "sdk/build/vudur/ApplicationOptions.h"

const OptionField OPTION_FIELDS[OPTION_FIELD_COUNT] = {
    {PROJECT_FIELD, "Project", 1015, std::string::npos, ValueRule::Word},
    {APP_NAME_FIELD, "App Name", 1016, 18, ValueRule::Quoted},
    {FILE_NAME_FIELD, "File Name", 1017, 12, ValueRule::Quoted},
    {APP_ID_FIELD, "App ID", 1012, 4, ValueRule::Word},
    {VERSION_FIELD, "Version", 1013, 3, ValueRule::Quoted},
    // The executable builder takes at most 33 bytes.
    {COMMENT_FIELD, "Comment", 1014, 33, ValueRule::Quoted},
    {GROUP_FIELD, "Group Name", 1023, 16, ValueRule::Quoted},
};

namespace {

// Between double quotes, make still reads # and $, and the shell " $ ` \.
constexpr std::string_view kRefusedInQuotes = "\"$#`\\\r\n";

// Bare, the shell also splits at blanks and reads quotes, globs, command
// separators and redirections; make reads % : = in rules; / leaves the
// application's folder.
constexpr std::string_view kRefusedInWords = "\"$#`\\\r\n \t'/;&|<>()*?[]%:=";

} // namespace

bool FollowsRule(ValueRule rule, std::string_view value)
{
    return value.find_first_of(rule == ValueRule::Quoted ? kRefusedInQuotes : kRefusedInWords) ==
           std::string_view::npos;
}

std::string RefusedValueMessage(const std::string &what, ValueRule rule)
{
    if (rule == ValueRule::Quoted)
        return "The " + what + " may not hold \" $ # ` \\ or a line break: make and the shell would read them as "
                               "part of the build commands.";
    return "The " + what + " names files: it may not hold a blank, a line break, / or any of \" ' ` \\ # $ ; & | < "
                           "> ( ) * ? [ ] % : =, which make and the shell would read as part of the build commands.";
}

std::optional<int> FirstRefusedOption(const ApplicationRecord &record)
{
    for (int index = 0; index < OPTION_FIELD_COUNT; ++index)
        if (!FollowsRule(OPTION_FIELDS[index].rule, record[OPTION_FIELDS[index].field]))
            return index;
    return std::nullopt;
}
