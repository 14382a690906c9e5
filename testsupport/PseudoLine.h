// The far end of a serial line for the tests: a pseudo-terminal whose slave
// a test names as the device of a COM port (TestFolders::PointPort), so the
// library opens it as that port. Throws std::runtime_error when no
// pseudo-terminal can be had or the line cannot be written.
#ifndef TESTSUPPORT_PSEUDOLINE_H
#define TESTSUPPORT_PSEUDOLINE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

class PseudoLine {
public:
    PseudoLine();
    ~PseudoLine();
    PseudoLine(const PseudoLine &) = delete;
    PseudoLine &operator=(const PseudoLine &) = delete;

    const std::string &device() const { return m_device; }
    // The slave side as the test holds it, to read its terminal settings;
    // -1 once let go.
    int slave() const { return m_slave; }
    // Lets go of the test's own slave descriptor: once the port closes too,
    // no one holds the slave and the line reports the hang-up.
    void CloseSlave();
    // The line's settings as the port set them, read through the master.
    termios Settings() const;

    // Writes every byte into the line, towards the port.
    void Send(const std::vector<uint8_t> &bytes);
    // What the port sent: count bytes, or fewer when they do not come in time.
    std::vector<uint8_t> Receive(size_t count, std::chrono::milliseconds within = std::chrono::seconds(10));
    // Waits until no one holds the slave (the port closed), keeping in
    // arrived whatever the port sent before; false when the time is up.
    bool AwaitHangUp(std::chrono::milliseconds within, std::vector<uint8_t> &arrived);
    // Closes the far end, as an unplugged cable would.
    void HangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
};

#endif
