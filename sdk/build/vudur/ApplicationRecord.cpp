// The defaults of an application.
#include "sdk/build/vudur/ApplicationRecord.h"

#include "platform/codepage.h"

void SetApplicationDefaults(ApplicationRecord &record)
{
    const std::string &name = record[NAME_FIELD];
    record[PROJECT_FIELD] = name;
    record[APP_NAME_FIELD] = name;
    record[APP_ID_FIELD] = Cp936Prefix(name, 4);
    // Eight bytes and the four of ".zlk" make at most 12, just the byteLimit of File Name in
    // OPTION_FIELDS; APPID's 4 match its limit too.
    record[FILE_NAME_FIELD] = std::string(Cp936Prefix(name, 8)) + ".zlk";
    record[VERSION_FIELD] = "1.0";
    record[COMMENT_FIELD] = "Zelkor";
    record[GROUP_FIELD] = "Demo";
}
