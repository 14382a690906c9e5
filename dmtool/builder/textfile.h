// Text files as the wizard reads and writes them: in the old run-time's text
// mode, through a buffer, never a system call per byte.
//
// TextReader gives the text byte by byte: CR LF comes as one LF, a lone CR
// as itself, and a Ctrl-Z byte ends the text. Positions are raw byte offsets
// in the file, so a caller can note one, go back to it, and measure progress
// against Length(). TextWriter writes every LF as CR LF into a temporary file
// beside the target, which replaces the target only when all of it has been
// written (Commit); a failed or abandoned write leaves the target as it was.
//
// One thread per object.
#ifndef DMTOOL_BUILDER_TEXTFILE_H
#define DMTOOL_BUILDER_TEXTFILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TextReader {
public:
    static constexpr int End = -1;

    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader &) = delete;
    TextReader &operator=(const TextReader &) = delete;

    // False when the file cannot be opened for reading.
    bool Open(const std::string &path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // The next byte of the text, or End.
    int Get()
    {
        if (m_next < m_end) {
            uint8_t byte = m_buffer[m_next];
            if (byte != '\r' && byte != CtrlZ) {
                ++m_next;
                return byte;
            }
        }
        return GetSlow();
    }
    // True when the next Get gives End.
    bool AtEnd();

    // Raw offset of the next byte.
    int64_t Position() const { return m_bufferStart + int64_t(m_next); }
    void Seek(int64_t position);
    // The file's length in bytes when it was opened.
    int64_t Length() const { return m_length; }
    // A read failed: the text ended early.
    bool Failed() const { return m_failed; }

private:
    static constexpr uint8_t CtrlZ = 0x1A;
    static constexpr size_t BufferSize = 1 << 16;

    int GetSlow();
    // Reads more behind the unread bytes; false when nothing more came.
    bool Fill();

    int m_fd = -1;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_next = 0;         // next unread byte in the buffer
    size_t m_end = 0;          // end of the bytes held
    int64_t m_bufferStart = 0; // file offset of the buffer's first byte
    int64_t m_length = 0;
    bool m_failed = false;
};

class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter &) = delete;
    TextWriter &operator=(const TextWriter &) = delete;

    // Starts the temporary file beside path; false when it cannot be made.
    bool Create(const std::string &path);
    // Text to write; every LF in it goes out as CR LF.
    void Put(std::string_view text);
    // Writes what is left, closes the file and puts it in place of the
    // target. False when any step failed; the temporary file is gone then.
    bool Commit();

private:
    bool Flush();
    void Discard();

    int m_fd = -1;
    std::string m_target;
    std::string m_temporary;
    std::string m_pending;
    bool m_failed = false;
};

#endif
