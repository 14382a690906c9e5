// The Options settings and their rules.
#include "sdk/build/vudur/ApplicationOptions.h"

const OptionField g_optionFields[kOptionFieldCount] = {
    {kProjectField, "Project", 1015, std::string::npos, ValueRule::Word},
    {kAppNameField, "App Name", 1016, 18, ValueRule::Quoted},
    {kFileNameField, "File Name", 1017, 12, ValueRule::Quoted},
    {kAppIdField, "App ID", 1012, 4, ValueRule::Word},
    {kVersionField, "Version", 1013, 3, ValueRule::Quoted},
    // The executable builder takes at most 33 bytes.
    {kCommentField, "Comment", 1014, 33, ValueRule::Quoted},
    {kGroupField, "Group Name", 1023, 16, ValueRule::Quoted},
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
    for (int index = 0; index < kOptionFieldCount; ++index)
        if (!FollowsRule(g_optionFields[index].rule, record[g_optionFields[index].field]))
            return index;
    return std::nullopt;
}
