// The far end of a serial line for the tests: a pseudo-terminal whose slave
// a test names as the device of a COM port (TestFolders::PointPort), so the
// library opens it as that port.
#ifndef TESTSUPPORT_PSEUDOLINE_H
#define TESTSUPPORT_PSEUDOLINE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PseudoLine {
public:
    PseudoLine();
    ~PseudoLine();
    PseudoLine(const PseudoLine &) = delete;
    PseudoLine &operator=(const PseudoLine &) = delete;

    const std::string &device() const { return m_device; }
    // The slave side as the test holds it, to read its terminal settings.
    int slave() const { return m_slave; }

    // Writes every byte into the line, towards the port.
    void Send(const std::vector<uint8_t> &bytes);
    // What the port sent: count bytes, or fewer when they do not come in time.
    std::vector<uint8_t> Receive(size_t count, std::chrono::milliseconds within = std::chrono::seconds(10));
    // Closes the far end, as an unplugged cable would.
    void HangUp();
    // Whether the port's end has been closed: gives up the test's own hold
    // on the slave side (slave() is then gone), then waits for the hang-up.
    bool PortClosed(std::chrono::milliseconds within = std::chrono::seconds(10));

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
};

#endif
