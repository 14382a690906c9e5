// The defaults of an application.
#include "sdk/build/vudur/ApplicationRecord.h"

#include "platform/codepage.h"

void SetApplicationDefaults(ApplicationRecord &record)
{
    const std::string &name = record[kNameField];
    record[kProjectField] = name;
    record[kAppNameField] = name;
    record[kAppIdField] = Cp936Prefix(name, 4);
    record[kFileNameField] = std::string(Cp936Prefix(name, 8)) + ".zlk";
    record[kVersionField] = "1.0";
    record[kCommentField] = "Zelkor";
    record[kGroupField] = "Demo";
}
