// The application download of the sync programs: the files chosen in the
// download list (sync/DownloadList.h) sent as one YMODEM batch over the
// serial library's XMODEM object. Each file goes out on the handheld's 'C'
// as a header block (sync/YmodemHeader.h) and the file's bytes; the window
// arms the next header at XMODEM_MSG_FILE_DONE, and after the last file the
// empty header ends the batch (the library then closes its port).
//
// The batch keeps the list, the file being sent and its header; what the
// window shows of it, and how it answers each code, is the window's.
//
// Threads: the library calls XmodemMsgProc on its own threads; the code is
// only posted (platform/handover.h) and XmodemMsg emitted on the thread of
// the batch, in arrival order. One batch per process receives the codes:
// the one made last.
#ifndef SYNC_DOWNLOADBATCH_H
#define SYNC_DOWNLOADBATCH_H

#include "sync/YmodemHeader.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QProgressBar;
class SerrinBinding;

class DownloadBatch : public QObject {
    Q_OBJECT
public:
    explicit DownloadBatch(QObject *parent = nullptr);
    ~DownloadBatch() override;

    // A new batch of these files (full paths), none sent yet.
    void SetFiles(const QStringList &paths);
    const QStringList &Files() const { return m_files; }
    // The files' sizes as they are now, added up; a file that cannot be
    // looked at counts 0.
    uint64_t TotalSize() const;

    enum class Prepared {
        File,       // the next file's header and bytes are ready
        EndOfBatch, // every file has gone: the empty header is ready
        Refused,    // the file can no longer be sent (why: the refusal)
    };
    // NextDownloadFile: the header of the next file of the list, or the
    // end of the batch after the last one. The size announced is that of
    // the bytes read now, whatever the list saw when the file was added.
    Prepared NextDownloadFile(QString &refusal);
    // The file prepared last: its name without folder and its size.
    const QString &FileName() const { return m_name; }
    size_t FileSize() const { return m_bytes.size(); }

    // Arms the prepared header (and file) on the handheld's 'C'; false when
    // the library's object has ended meanwhile.
    bool ArmHeader(const SerrinBinding &serrin);
    void ReleaseFile();

    // The download's CallBackFun: any thread.
    static void XmodemMsgProc(int32_t msg, const uint8_t *data, int32_t length);

signals:
    void XmodemMsg(int code);

private:
    QStringList m_files;
    int m_next = 0;
    QString m_name;
    std::vector<uint8_t> m_bytes;
    YmodemHeader m_header{};
};

// The progress bars count kilobytes; less than 1000 bytes is one step.
int DownloadProgressMaximum(uint64_t bytes);
// One step, unless the bar is full.
void StepDownloadProgress(QProgressBar *bar);

#endif
