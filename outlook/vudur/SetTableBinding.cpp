#include "outlook/vudur/SetTableBinding.h"

#include "platform/suitelibrary.h"

#include <cstdio>
#include <memory>

namespace {

// Bound once for the library's life; unloaded with it.
std::unique_ptr<SuiteLibrary> g_library;
SetTableFunction g_setTable = nullptr;

// Binds SetTable; the reason in why when it cannot.
bool Bind(std::string &why)
{
    if (g_setTable)
        return true;
    auto library = std::make_unique<SuiteLibrary>("ZLKOLTB");
    g_setTable = library->Export<SetTableFunction>("SetTable");
    if (!g_setTable) {
        why = library->Error();
        return false;
    }
    g_library = std::move(library);
    return true;
}

} // namespace

void ReportToSetTable(int32_t table, int32_t kind, const std::string &entryId)
{
    std::string why;
    if (!Bind(why)) {
        std::fprintf(stderr, "ZLKOLK: dropped the report (%d, %d, %s): %s\n", int(table), int(kind), entryId.c_str(),
                     why.c_str());
        return;
    }
    g_setTable(table, kind, entryId.c_str());
}
