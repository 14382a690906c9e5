// An lrzsz receiver (rx, rb) as the far end of a serial line. socat makes a
// pseudo-terminal for the port and, once the port has opened it
// ("wait-slave", so the purge at opening cannot eat the receiver's first
// 'C'), runs the receiver on a socketpair of its own: a receiver on a
// pseudo-terminal would lose its last ACK when it exits. The receiver runs
// in out() and its exit code is kept. Keep the port open until
// WaitForExit has seen the receiver end.
#ifndef TESTSUPPORT_LRZSZPEER_H
#define TESTSUPPORT_LRZSZPEER_H

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

class LrzszPeer {
public:
    // Starts command (as "rx -c -b recv.bin") behind socat, with folder
    // (a test's temporary folder, no comma in it) for its files. Throws
    // std::runtime_error when socat does not bring up its pseudo-terminal.
    LrzszPeer(const std::filesystem::path &folder, const std::string &command);
    // Ends socat and the receiver when they still run.
    ~LrzszPeer();
    LrzszPeer(const LrzszPeer &) = delete;
    LrzszPeer &operator=(const LrzszPeer &) = delete;

    // The pseudo-terminal for the port to open: what socat's link in the
    // folder, ttyPC, resolves to.
    const std::string &device() const { return m_device; }
    // Where the receiver writes its files.
    const std::filesystem::path &out() const { return m_out; }

    // The receiver's exit code once it has ended; nullopt when it has not
    // within the bound.
    std::optional<int> WaitForExit(std::chrono::milliseconds within = std::chrono::seconds(30));

    // What socat and the receiver wrote on standard error.
    std::string Log();

private:
    void Stop();
    void ReadLog(int fd);
    // The rest of the first log line with text in it, once the line is whole.
    std::optional<std::string> WaitForLine(const std::string &text, std::chrono::milliseconds within);

    std::filesystem::path m_folder;
    std::filesystem::path m_out;
    std::string m_device;
    pid_t m_socat = -1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_log;
    bool m_logEnded = false;
    std::thread m_reader;
};

#endif
