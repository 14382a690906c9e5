/*
 * Turns a module number into its row of names, and from there into paths under the user folder.
 * PIMModuleFile goes through PIMModuleFolder and that through FindPIMModule, so the one range
 * check there covers them all. Paths are only put together here; no file is opened or created.
 */
#include "Pim/Data/PIMFiles.h"

#include "Pim/Data/PIMSchema.h"

#include <iterator>

// Indexed by module number - 1.
static const PIMModuleFiles kModules[] = {
    {PIM_NOTE, "Note", "Note.dm", "Note.dat", "Note.Ndx", NoteDMField, WORD(std::size(NoteDMField)),
     2, true, true, true},
    {PIM_SCHEDULE, "Schedule", "Schedule.dm", "Schedule.dat", "Schedule.Ndx", SchDMField,
     TOTAL_FIELD_NUM, -1, true, false, true},
    {PIM_MONEY, "Money", "Money.dm", "Money.dat", "Money.Ndx", MoneyDMField,
     WORD(std::size(MoneyDMField)), 9, false, true, false},
    {PIM_TODO, "Todo", "Todo.dm", "Todo.dat", "Todo.Ndx", TodoDMField, WORD(std::size(TodoDMField)),
     4, true, true, true},
    {PIM_EMAIL, "Email", "Email.dm", "Email.dat", "Email.Ndx", EmailDMField,
     WORD(std::size(EmailDMField)), -1, false, false, false},
    {PIM_ADDRESS, "Address", "Address.dm", "Address.dat", "Address.Ndx", AddrDMField,
     WORD(std::size(AddrDMField)), 1, true, true, true},
};

const PIMModuleFiles *FindPIMModule(int module)
{
    if (module < 1 || module > int(std::size(kModules)))
        return nullptr;
    // The position replaces a search, so the rows must stay in module number order: 3 takes
    // kModules[2], the Money row.
    return &kModules[module - 1];
}

std::string NumberedIndexName(int n)
{
    return "Ndx" + std::to_string(n) + ".Ndx";
}

std::filesystem::path PIMModuleFolder(const std::filesystem::path &userFolder, int module)
{
    const PIMModuleFiles *files = FindPIMModule(module);
    return files ? userFolder / files->pszFolder : std::filesystem::path();
}

std::filesystem::path PIMModuleFile(const std::filesystem::path &userFolder, int module,
                                    const std::string &fileName)
{
    std::filesystem::path folder = PIMModuleFolder(userFolder, module);
    // Joining fileName to an empty folder would give a bare relative name, which resolves against
    // the current directory.
    return folder.empty() ? folder : folder / fileName;
}
