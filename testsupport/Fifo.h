// A FIFO in a test's folder that a started program writes into, read with a
// bounded wait so a program that never writes fails the test instead of
// hanging it.
#ifndef TESTSUPPORT_FIFO_H
#define TESTSUPPORT_FIFO_H

#include <filesystem>
#include <string>

class Fifo {
public:
    // Makes the FIFO and opens its reading end without waiting for a writer.
    // Throws std::runtime_error when it cannot be made.
    explicit Fifo(std::filesystem::path path);
    ~Fifo();
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    const std::filesystem::path &path() const { return m_path; }

    // Everything written until the writer closes, or what came within 10 s.
    // (Linux reports no hang-up on a FIFO before its first writer has come.)
    std::string ReadAll();

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

#endif
