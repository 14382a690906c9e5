// The field tables of the PIM tables, as passed to DMDBCreate: the six module
// databases, the expense table that the sync program creates, and the change
// log. A field's number is its place in the table. Names, types and lengths
// are shared with the handheld and the sync programs and must not change; the
// expense table's names carry trailing blanks and tabs that are part of them.
#ifndef PIM_DATA_PIMSCHEMA_H
#define PIM_DATA_PIMSCHEMA_H

#include "dm/dm.h"

#include <iterator>

inline constexpr DMField NoteDMField[] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"CONTENT", DM_FIELD_TYPE_CHAR, 4096},
    {"GROUPID", DM_FIELD_TYPE_USHORT, 2},
};

inline constexpr DMField EmailDMField[] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"ATTR", DM_FIELD_TYPE_CHAR, 1},
    {"SUBJECT", DM_FIELD_TYPE_CHAR, 4096},
    {"FROM", DM_FIELD_TYPE_CHAR, 81},
    {"TO", DM_FIELD_TYPE_CHAR, 4096},
    {"CC", DM_FIELD_TYPE_CHAR, 4096},
    {"BODY", DM_FIELD_TYPE_CHAR, 4096},
    {"GROUP", DM_FIELD_TYPE_CHAR, 1},
    {"TIME", DM_FIELD_TYPE_CHAR, 21},
};

inline constexpr DMField TodoDMField[] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"CONTENT", DM_FIELD_TYPE_CHAR, 4096},
    {"NOTE", DM_FIELD_TYPE_CHAR, 4096},
    {"STATUS", DM_FIELD_TYPE_CHAR, 2},
    {"GROUP", DM_FIELD_TYPE_USHORT, 2},
    {"PRIORITY", DM_FIELD_TYPE_CHAR, 2},
    {"DUEDATE", DM_FIELD_TYPE_CHAR, 11},
};

// Written by the sync program only; the desktop reads it by field number.
inline constexpr DMField MoneyDMField[] = {
    {"UNIQUEID ", DM_FIELD_TYPE_ULONG, 4},
    {"DATE     ", DM_FIELD_TYPE_LONG, 4},
    {"CUS_TYPE ", DM_FIELD_TYPE_CHAR, 1},
    {"PAY_TYPE ", DM_FIELD_TYPE_CHAR, 1},
    {"CURRENCY ", DM_FIELD_TYPE_CHAR, 1},
    {"AMOUNT_I\t", DM_FIELD_TYPE_CHAR, 6},
    {"AMOUNT_M\t", DM_FIELD_TYPE_CHAR, 2},
    {"PLACE\t", DM_FIELD_TYPE_CHAR, 17},
    {"REMARK   ", DM_FIELD_TYPE_CHAR, 4096},
    {"GROUP    ", DM_FIELD_TYPE_USHORT, 2},
};

inline constexpr DMField AddrDMField[] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"GROUP", DM_FIELD_TYPE_USHORT, 2},
    {"HomeOffice", DM_FIELD_TYPE_CHAR, 2},
    {"LASTNAME", DM_FIELD_TYPE_CHAR, 121},
    {"FIRSTNAME", DM_FIELD_TYPE_CHAR, 121},
    {"COMPANY", DM_FIELD_TYPE_CHAR, 41},
    {"TITLE", DM_FIELD_TYPE_CHAR, 41},
    {"EMAIL", DM_FIELD_TYPE_CHAR, 81},
    {"WEB", DM_FIELD_TYPE_CHAR, 201},
    {"PHONE1", DM_FIELD_TYPE_CHAR, 81},
    {"PHONE2", DM_FIELD_TYPE_CHAR, 81},
    {"PHONE3", DM_FIELD_TYPE_CHAR, 81},
    {"ADDRESS", DM_FIELD_TYPE_CHAR, 81},
    {"CITY", DM_FIELD_TYPE_CHAR, 21},
    {"STATE", DM_FIELD_TYPE_CHAR, 21},
    {"COUNTRY", DM_FIELD_TYPE_CHAR, 21},
    {"ZIPCODE", DM_FIELD_TYPE_CHAR, 10},
    {"OTHER1", DM_FIELD_TYPE_CHAR, 81},
    {"OTHER2", DM_FIELD_TYPE_CHAR, 81},
    {"HomeEMAIL", DM_FIELD_TYPE_CHAR, 81},
    {"HomeWEB", DM_FIELD_TYPE_CHAR, 201},
    {"HomePHONE1", DM_FIELD_TYPE_CHAR, 81},
    {"HomePHONE2", DM_FIELD_TYPE_CHAR, 81},
    {"HomePHONE3", DM_FIELD_TYPE_CHAR, 81},
    {"HomeADDRESS", DM_FIELD_TYPE_CHAR, 81},
    {"HomeCITY", DM_FIELD_TYPE_CHAR, 21},
    {"HomeSTATE", DM_FIELD_TYPE_CHAR, 21},
    {"HomeCOUNTRY", DM_FIELD_TYPE_CHAR, 21},
    {"HomeZIPCODE", DM_FIELD_TYPE_CHAR, 10},
    {"HomeOTHER1", DM_FIELD_TYPE_CHAR, 81},
    {"HomeOTHER2", DM_FIELD_TYPE_CHAR, 81},
    {"ShowNthNo", DM_FIELD_TYPE_CHAR, 2},
    {"PhoneType", DM_FIELD_TYPE_CHAR, 3},
    {"ShowNthNoH", DM_FIELD_TYPE_CHAR, 2},
    {"HPhoneType", DM_FIELD_TYPE_CHAR, 3},
    {"Note", DM_FIELD_TYPE_CHAR, 4096},
};

// The schedule code names every field by its number.
enum {
    FLD_UNIQUEID = 0,
    FLD_STARTTIMEH,
    FLD_STARTTIMEM,
    FLD_ENDTIMEH,
    FLD_ENDTIMEM,
    FLD_DATE,
    FLD_WARN,
    FLD_WARNUNIT,
    FLD_WARNID,
    FLD_RPTTYPE,
    FLD_RPTENDONY,
    FLD_RPTENDONM,
    FLD_RPTENDOND,
    FLD_RPTFREQ,
    FLD_RPTON,
    FLD_MONBYDAY,
    FLD_PREMIN,
    FLD_SUBJECT,
    FLD_NOTE,
    TOTAL_FIELD_NUM
};

inline constexpr DMField SchDMField[] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"STARTTIMEH", DM_FIELD_TYPE_CHAR, 1},
    {"STARTTIMEM", DM_FIELD_TYPE_CHAR, 1},
    {"ENDTIMEH", DM_FIELD_TYPE_CHAR, 1},
    {"ENDTIMEM", DM_FIELD_TYPE_CHAR, 1},
    {"DATE", DM_FIELD_TYPE_LONG, 4},
    {"WARN", DM_FIELD_TYPE_CHAR, 1},
    {"WARNUNIT", DM_FIELD_TYPE_CHAR, 1},
    {"WARNID", DM_FIELD_TYPE_LONG, 4},
    {"RPTTYPE", DM_FIELD_TYPE_CHAR, 1},
    {"RPTENDONY", DM_FIELD_TYPE_CHAR, 1},
    {"RPTENDONM", DM_FIELD_TYPE_CHAR, 1},
    {"RPTENDOND", DM_FIELD_TYPE_CHAR, 1},
    {"RPTFREQ", DM_FIELD_TYPE_CHAR, 1},
    {"RPTON", DM_FIELD_TYPE_CHAR, 1},
    {"MONBYDAY", DM_FIELD_TYPE_CHAR, 1},
    {"PREMIN", DM_FIELD_TYPE_CHAR, 1},
    {"SUBJECT", DM_FIELD_TYPE_CHAR, 250},
    {"NOTE", DM_FIELD_TYPE_CHAR, 4096},
};

// The change log Modify.dm of every module folder that the user can edit.
inline constexpr DMField ModifyTableField[] = {
    {"ModifyType", DM_FIELD_TYPE_ULONG, 4},
    {"UID", DM_FIELD_TYPE_ULONG, 4},
};

static_assert(std::size(NoteDMField) == 3);
static_assert(std::size(EmailDMField) == 9);
static_assert(std::size(TodoDMField) == 7);
static_assert(std::size(MoneyDMField) == 10);
static_assert(std::size(AddrDMField) == 36);
static_assert(std::size(SchDMField) == TOTAL_FIELD_NUM);
static_assert(std::size(ModifyTableField) == 2);

#endif
