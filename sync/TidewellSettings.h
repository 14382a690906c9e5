// The sync program's port settings in the registry file, under
// HKEY_LOCAL_MACHINE\software\tidewell: COMPort, the index of the chosen
// port (0 = COM1 ... 3 = COM4), and BaudRate, the speed of the last link
// (0 = 115200, 1 = 57600).
#ifndef SYNC_TIDEWELLSETTINGS_H
#define SYNC_TIDEWELLSETTINGS_H

inline constexpr char TIDEWELL_KEY[] = "HKEY_LOCAL_MACHINE\\software\\tidewell";

// The stored port index; 1 (COM2) when the value is missing, not a number
// or outside 0 to 3.
int ReadComPortSetting();

// False when the registry file cannot be written.
bool WriteComPortSetting(int portIndex);
bool WriteBaudRateSetting(int baudRate);

// BaudRate's values.
inline constexpr int BAUD_RATE_115200 = 0;
inline constexpr int BAUD_RATE_57600 = 1;

// The stored speed; 57600 when the value is missing or neither value.
int ReadBaudRateSetting();
bool WriteBaudRateSetting(int baudRate);

#endif
