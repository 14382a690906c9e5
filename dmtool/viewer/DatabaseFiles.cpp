#include "dmtool/viewer/DatabaseFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

// The .dm header, and the stretch of it the index copies: the time stamp of
// the last change.
const int kDMHeaderSize = 32;
const int kDMStampOffset = 20;
// The .ndx header as far as the viewer reads it: magic, the database's file
// name, and the copy of the database's time stamp.
const int kNDXHeaderSize = 38;
const int kNDXNameOffset = 2;
const int kNDXNameSize = 16;
const int kNDXStampOffset = 24;
const int kStampSize = 12;

// The first size bytes of a file, or nothing when it holds fewer.
QByteArray FirstBytes(const QString &path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

} // namespace

void SplitPath(const QString &path, QString &filePath, QString &fileName)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    filePath = path.left(slash + 1);
    fileName = path.mid(slash + 1);
}

QStringList IndexFileNames(const QString &folder)
{
    // Name filters of QDir ignore letter case unless told otherwise.
    return QDir(folder).entryList({QStringLiteral("*.ndx")}, QDir::Files | QDir::Hidden, QDir::Name);
}

bool IsIndexOfDatabase(const QString &dmPathname, const QString &dmFileName, const QString &ndxPathname)
{
    const QByteArray db = FirstBytes(dmPathname, kDMHeaderSize);
    if (!db.startsWith("DM"))
        return false;
    const QByteArray ndx = FirstBytes(ndxPathname, kNDXHeaderSize);
    if (!ndx.startsWith("NX"))
        return false;
    const QByteArray nameField = ndx.mid(kNDXNameOffset, kNDXNameSize);
    const qsizetype nameEnd = nameField.indexOf('\0');
    if (nameEnd < 0 || nameField.left(nameEnd) != QFile::encodeName(dmFileName))
        return false;
    return ndx.mid(kNDXStampOffset, kStampSize) == db.mid(kDMStampOffset, kStampSize);
}

DMCS *OpenDatabase(const QString &dmPathname, const QString &ndxPathname)
{
    const QByteArray dm = QFile::encodeName(dmPathname);
    if (ndxPathname.isEmpty())
        return DMDBOpen(dm.constData());
    return DMDBOpenWithNDX(dm.constData(), QFile::encodeName(ndxPathname).constData());
}
