// The wizard's shared state.
#include "dmtool/builder/wizardapp.h"

#include <new>

// Keeps FieldTable and FieldCount in step: the old table goes first, so a failed allocation leaves
// no table and a count of 0.
bool WizardApp::AllocFieldTable(int n)
{
    FreeFieldTable();
    FieldTable.reset(new (std::nothrow) DMField[size_t(n)]());
    if (!FieldTable)
        return false;
    FieldCount = n;
    return true;
}

void WizardApp::FreeFieldTable()
{
    FieldTable.reset();
    FieldCount = 0;
}

// Code 3 stays at 3, and code 5 becomes 4.
int TypeToComboIndex(BYTE type) { return type > 3 ? type - 1 : type; }
