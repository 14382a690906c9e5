// The seven settings of an application a developer sets in the Options
// dialog, and what their texts may hold. Each goes into the makefile, where
// make and the shell read it: a value between quotes must not end the quote,
// start a comment, a variable or a command; Project and App ID name files
// and stand unquoted, so they must also be one plain word that no rule or
// command reads as something else.
#ifndef SDK_BUILD_VUDUR_APPLICATIONOPTIONS_H
#define SDK_BUILD_VUDUR_APPLICATIONOPTIONS_H

#include "sdk/build/vudur/ApplicationRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class ValueRule {
    Quoted,  // written between double quotes
    Word     // written bare: a file name
};

struct OptionField {
    int field;              // its ApplicationField
    const char *name;       // its label without " :", and its name in messages
    int editId;             // its edit in the Options dialog
    std::size_t byteLimit;  // most bytes of code page 936 it takes; npos: no limit
    ValueRule rule;
};

constexpr int OPTION_FIELD_COUNT = 7;

// In the Options dialog's order: Project, App Name, File Name, App ID,
// Version, Comment, Group Name.
extern const OptionField OPTION_FIELDS[OPTION_FIELD_COUNT];

bool FollowsRule(ValueRule rule, std::string_view value);

// Why a value was refused, naming what holds it ("The Project ...").
std::string RefusedValueMessage(const std::string &what, ValueRule rule);

// The index in OPTION_FIELDS of the first setting of the record that its
// rule refuses, if any.
std::optional<int> FirstRefusedOption(const ApplicationRecord &record);

#endif
