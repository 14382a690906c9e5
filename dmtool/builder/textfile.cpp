// Buffered text-mode reading and writing.
#include "dmtool/builder/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns raw file bytes into text with LF line ends and back again, with system calls made per
// block. On the reading side Get takes plain bytes itself and leaves CR, Ctrl-Z and an empty
// buffer to GetSlow, which calls Fill; m_bufferStart + m_next stays the raw position while bytes
// move. On the writing side Put gathers text in m_pending, Flush passes it to the temporary file,
// and Commit renames that file over the target. Work not committed is thrown away by the
// destructor or the next Create.
TextReader::~TextReader() { Close(); }

bool TextReader::Open(const std::string &path)
{
    Close();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // Only a regular file has a fixed length and can be read at chosen offsets with pread, so
    // directories, pipes and devices are refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    if (!m_buffer)
        m_buffer = std::make_unique<uint8_t[]>(BufferSize);
    m_fd = fd;
    m_length = info.st_size;
    m_next = m_end = 0;
    m_bufferStart = 0;
    m_failed = false;
    return true;
}

void TextReader::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_next = m_end = 0;
    m_bufferStart = 0;
}

bool TextReader::Fill()
{
    if (m_fd < 0)
        return false;
    // Keep the unread bytes (at most a CR waiting for its LF) at the front.
    size_t kept = m_end - m_next;
    std::memmove(m_buffer.get(), m_buffer.get() + m_next, kept);
    // The front of the buffer now stands for the old m_next, so Position() gives the same value
    // before and after.
    m_bufferStart += int64_t(m_next);
    m_next = 0;
    m_end = kept;
    for (;;) {
        ssize_t got = pread(m_fd, m_buffer.get() + m_end, BufferSize - m_end, m_bufferStart + int64_t(m_end));
        if (got > 0) {
            m_end += size_t(got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 is the plain end of the file; only a real error sets m_failed, so callers
        // can tell the two apart through Failed().
        if (got < 0)
            m_failed = true;
        return false;
    }
}

int TextReader::GetSlow()
{
    if (m_next == m_end && !Fill())
        return End;
    uint8_t byte = m_buffer[m_next];
    if (byte == CtrlZ)
        return End; // stays unread: the text ends here for good
    if (byte == '\r') {
        // A CR in the last held byte needs the byte after it to be judged. Fill moves the CR to
        // index 0 and changes m_next, so the test below indexes the buffer afresh. If nothing more
        // comes, the CR is returned as itself.
        if (m_next + 1 == m_end)
            Fill();
        if (m_next + 1 < m_end && m_buffer[m_next + 1] == '\n') {
            m_next += 2;
            return '\n';
        }
    }
    ++m_next;
    return byte;
}

bool TextReader::AtEnd()
{
    if (m_next == m_end && !Fill())
        return true;
    return m_buffer[m_next] == CtrlZ;
}

void TextReader::Seek(int64_t position)
{
    // Within the held bytes, end included, only m_next moves. For any other position the buffer is
    // emptied, and the next Fill reads from there.
    if (position >= m_bufferStart && position <= m_bufferStart + int64_t(m_end)) {
        m_next = size_t(position - m_bufferStart);
        return;
    }
    m_bufferStart = position;
    m_next = m_end = 0;
}

TextWriter::~TextWriter() { Discard(); }

bool TextWriter::Create(const std::string &path)
{
    Discard();
    // A name of our own beside the target, made with the usual permissions
    // (0666 less the umask), as the target itself would be.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        // For target "d/a.csv" and process 1234 the first name is "d/a.csv.1234-0.tmp". Being in
        // the same directory, it can be renamed over the target without crossing file systems.
        std::snprintf(suffix, sizeof suffix, ".%ld-%d.tmp", long(getpid()), attempt);
        std::string temporary = path + suffix;
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_target = path;
            m_temporary = temporary;
            m_failed = false;
            m_pending.clear();
            return true;
        }
        // O_EXCL makes open fail on a name already in use, and only then is the next number tried;
        // another error would recur with each name.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void TextWriter::Put(std::string_view text)
{
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            m_pending.append(text.substr(start));
            break;
        }
        m_pending.append(text.substr(start, lf - start));
        m_pending.append("\r\n");
        start = lf + 1;
    }
    if (m_pending.size() >= (1 << 16))
        Flush();
}

bool TextWriter::Flush()
{
    const char *data = m_pending.data();
    size_t left = m_pending.size();
    while (left > 0 && !m_failed && m_fd >= 0) {
        ssize_t put = write(m_fd, data, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_failed = true;
            break;
        }
        data += put;
        left -= size_t(put);
    }
    // Cleared after a failure too, so later Puts cannot pile up text; m_failed stays set until the
    // next Create and makes Commit fail.
    m_pending.clear();
    return !m_failed && m_fd >= 0;
}

bool TextWriter::Commit()
{
    if (m_fd < 0)
        return false;
    bool written = Flush();
    // close comes first in the expression so that it runs even when Flush failed; its own error
    // also counts as a failed write.
    written = close(m_fd) == 0 && written;
    m_fd = -1;
    if (written && rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        m_temporary.clear();
        return true;
    }
    Discard();
    return false;
}

void TextWriter::Discard()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_temporary.clear();
    m_pending.clear();
}
