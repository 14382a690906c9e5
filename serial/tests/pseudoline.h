// The far end of a serial line for the tests: a pseudo-terminal whose slave
// is named in a registry file of a temporary configuration folder as the
// device of a COM port, so the library opens it as that port.
#ifndef SERIAL_TESTS_PSEUDOLINE_H
#define SERIAL_TESTS_PSEUDOLINE_H

#include "TempFolder.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A temporary $XDG_CONFIG_HOME for one test, removed afterwards.
class ConfigHome {
public:
    ConfigHome();
    ~ConfigHome();
    ConfigHome(const ConfigHome &) = delete;
    ConfigHome &operator=(const ConfigHome &) = delete;

    // Writes [Ports] COM(index + 1)=device into the registry file.
    void PointPort(int index, const std::string &device);

private:
    TempFolder m_folder;
    std::string m_previous;
    bool m_hadPrevious = false;
    std::map<int, std::string> m_ports;
    int m_writes = 0;
};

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

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
};

#endif
