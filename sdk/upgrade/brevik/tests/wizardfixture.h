// What the wizard's tests share: the test's own folders, upgrade images
// written into them, and clicks on the pages' numbered controls.
#ifndef SDK_UPGRADE_BREVIK_TESTS_WIZARDFIXTURE_H
#define SDK_UPGRADE_BREVIK_TESTS_WIZARDFIXTURE_H

#include "sdk/upgrade/upgformat.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/TestFolders.h"

#include <QFile>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <string>

// An image of size bytes: the maker text, kind at 208, and a pattern that
// makes every block differ.
inline std::vector<uint8_t> ImageBytes(size_t size, const char *kind = "BFW",
                                       const char *maker = UPG_MAKER_TEXT)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 37 + i / 1024) & 0xFF);
    std::memcpy(bytes.data(), maker, UPG_MAKER_SIZE);
    std::memcpy(bytes.data() + UPG_KIND_OFFSET, kind, UPG_KIND_SIZE);
    return bytes;
}

inline void ClickRadio(QWidget *page, const char *name)
{
    QTest::mouseClick(Control<QRadioButton>(page, name), Qt::LeftButton, {}, QPoint(6, 6));
}

inline bool Checked(QWidget *page, const char *name)
{
    return Control<QRadioButton>(page, name)->isChecked();
}

inline bool Enabled(QWidget *page, const char *name)
{
    return Control<QWidget>(page, name)->isEnabled();
}

class WizardTest : public ::testing::Test {
protected:
    // Before the members of a derived fixture, which may need the application.
    WizardTest() { EnsureApplication(); }

    // Writes the file into the test's folder; its path as the wizard takes it.
    QString Image(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        WriteBytes(folders / name, bytes);
        return Path(name);
    }
    QString Path(const std::string &name) const { return QFile::decodeName((folders / name).string().c_str()); }

    TestFolders folders;
};

#endif
