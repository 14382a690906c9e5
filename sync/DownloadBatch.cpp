/*
 * Walks a list of files and prepares one YMODEM header with its file bytes at a time. SetFiles
 * starts the walk, each NextDownloadFile fills the header and bytes, and ArmHeader then hands them
 * to the library. Codes come back through a process-wide queue, as the static callback has no
 * object to call.
 */
#include "sync/DownloadBatch.h"

#include "platform/handover.h"
#include "platform/readfile.h"
#include "sync/SerrinBinding.h"

#include <QFileInfo>
#include <QProgressBar>

#include <filesystem>
#include <system_error>

namespace {

// The codes of XmodemMsgProc on their way to the batch.
Handover<int32_t> g_xmodemCodes;

} // namespace

DownloadBatch::DownloadBatch(QObject *parent) : QObject(parent)
{
    g_xmodemCodes.Attach(this, [this](int32_t &code) { emit XmodemMsg(code); });
}

DownloadBatch::~DownloadBatch()
{
    g_xmodemCodes.Detach(this);
}

void DownloadBatch::XmodemMsgProc(int32_t msg, const uint8_t *, int32_t)
{
    g_xmodemCodes.Post(msg);
}

void DownloadBatch::SetFiles(const QStringList &paths)
{
    m_files = paths;
    m_next = 0;
    ReleaseFile();
}

uint64_t DownloadBatch::TotalSize() const
{
    uint64_t total = 0;
    for (const QString &path : m_files) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path.toStdString(), error);
        if (!error)
            total += size;
    }
    return total;
}

DownloadBatch::Prepared DownloadBatch::NextDownloadFile(QString &refusal)
{
    if (m_next == m_files.size()) {
        ReleaseFile();
        // With two files the third call lands here; ReleaseFile has emptied the bytes, so
        // ArmHeader sends a length of 0.
        m_header = EndOfBatchHeader();
        return Prepared::EndOfBatch;
    }
    const QString &path = m_files[m_next];
    const QString name = QFileInfo(path).fileName();
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path.toStdString(), bytes) != FileStart::Read || bytes.empty())
        refusal = QStringLiteral("Can't read ") + path;
    else
        refusal = QString::fromStdString(
            HeaderRefusal(BuildYmodemHeader(name.toStdString(), bytes.size(), m_header), name.toStdString()));
    if (!refusal.isEmpty())
        return Prepared::Refused;
    // Reached only by an accepted file: a refused one stays next in the list, and the name and
    // bytes of the file before it are kept.
    ++m_next;
    m_name = name;
    m_bytes = std::move(bytes);
    return Prepared::File;
}

bool DownloadBatch::ArmHeader(const SerrinBinding &serrin)
{
    // Passes pointers into m_header and m_bytes, so neither may change while the library can still
    // read them.
    return serrin.MonitorChar('C', m_header.data(), m_bytes.data(), int32_t(m_bytes.size()), XmodemMsgProc) != 0;
}

void DownloadBatch::ReleaseFile()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_bytes);
}

int DownloadProgressMaximum(uint64_t bytes)
{
    // 2500 bytes give 2 and 999 give 1; a maximum of 0 would turn the bar into a busy indicator.
    return bytes >= 1000 ? int(bytes / 1000) : 1;
}

void StepDownloadProgress(QProgressBar *bar)
{
    if (bar->value() < bar->maximum())
        bar->setValue(bar->value() + 1);
}
