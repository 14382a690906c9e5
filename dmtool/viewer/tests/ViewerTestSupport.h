// What the viewer's tests share: databases made through the engine in a
// test's own folder, as the desktop or the handheld makes them.
#ifndef DMTOOL_VIEWER_TESTS_VIEWERTESTSUPPORT_H
#define DMTOOL_VIEWER_TESTS_VIEWERTESTSUPPORT_H

#include "dm/dm.h"
#include "dm/tests/support/dmfields.h"
#include "dm/tests/support/ndxfixture.h"
#include "testsupport/TempFolder.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// Texts in test messages as text, not as bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Creates the database and stores the records in order; its path.
inline std::string CreateDatabase(const TempFolder &folder, const std::string &name,
                                  const std::vector<DMField> &fields, const std::vector<Record> &records = {})
{
    const std::string path = folder.file(name);
    EXPECT_EQ(DMDBCreate(path.c_str(), fields.data(), WORD(fields.size())), 0) << path;
    DMCS *pDMCS = DMDBOpen(path.c_str());
    EXPECT_NE(pDMCS, nullptr) << path;
    if (!pDMCS)
        return path;
    for (const Record &record : records)
        EXPECT_GE(AppendRecord(pDMCS, record), 0);
    EXPECT_EQ(DMDBClose(pDMCS), 0);
    return path;
}

// The two-field table of the examples: UNIQUEID (ULONG) and TEXT (CHAR 100).
inline std::vector<DMField> IdAndTextFields()
{
    return {MakeField("UNIQUEID", DM_FIELD_TYPE_ULONG, 4), MakeField("TEXT", DM_FIELD_TYPE_CHAR, 100)};
}

#endif
