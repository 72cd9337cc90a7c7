// The Media Control Interface as command strings (WinMM mciSendStringA): "open", then commands
// addressed to the alias the open gave, then "close". Every kind of MCI device the program uses
// is one row of the device table in platform/mci.cpp, served by a device of ours.
//
// Words are separated by blanks; double quotes group a word with blanks ("open \"C:\\a b.avi\"").
// "open" finds the device type from "type!element", from "type NAME", from an element that is
// itself a type name (which opens the device without a file), or from the element's extension.
// Its alias is given by "alias NAME", else it is the element. Names compare case-blind.
//
// Game thread only. Devices have no threads of their own: a device advances whenever it is
// sent a command, and its players poll it every frame.
#pragma once

#include "platform/win32.h"

#include <memory>
#include <string>
#include <vector>

using MCIERROR = DWORD;

constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 12;
constexpr MCIERROR MCIERR_BAD_INTEGER = MCIERR_BASE + 14;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = MCIERR_BASE + 25;
constexpr MCIERROR MCIERR_DUPLICATE_ALIAS = MCIERR_BASE + 33;
constexpr MCIERROR MCIERR_MISSING_DEVICE_NAME = MCIERR_BASE + 36;
constexpr MCIERROR MCIERR_NO_CLOSING_QUOTE = MCIERR_BASE + 38;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;

// Posted to a command's callback window when a command sent with "notify" ends:
// wParam one of the MCI_NOTIFY_ codes.
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

// Sends one command. The answer (when the command has one and `answer` is not null) is copied
// with its terminating zero; MCIERR_PARAM_OVERFLOW when it does not fit in answerSize.
MCIERROR mciSendStringA(LPCSTR command, LPSTR answer, UINT answerSize, HWND callback);

// --- Devices ---------------------------------------------------------------------------------

// One opened device, known by its alias.
class PlatformMciDevice {
 public:
  virtual ~PlatformMciDevice() = default;
  // A command for this device: its verb in lower case ("play") and the words after the alias.
  // "close" comes here too, just before the device is deleted.
  virtual MCIERROR Command(const std::string& verb, const std::vector<std::string>& words, std::string& answer,
                           HWND callback) = 0;
};

// A row of the device table. Open makes a device for an element (a file name; empty when the
// type itself is opened) with the open command's words other than "type" and "alias".
struct PlatformMciDeviceType {
  const char* name;        // as "open" names it, compared case-blind: "avivideo"
  const char* extension;   // of the files it plays: ".avi"
  std::unique_ptr<PlatformMciDevice> (*open)(const std::string& element, const std::vector<std::string>& words,
                                             HWND callback, MCIERROR& error);
};

// The words of a command: blanks separate, double quotes group. False for an open quote.
bool PlatformMciSplit(const char* command, std::vector<std::string>& words);
// A decimal or 0x number that fills the word, as unsigned 64 bits (window handles included).
bool PlatformMciNumber(const std::string& word, uint64_t& value);

// --- Test seams ------------------------------------------------------------------------------

// Every command sent since the last call, in order, as sent (failures included).
std::vector<std::string> PlatformMciTakeLog();
// Aliases of the devices open now, in lower case.
std::vector<std::string> PlatformMciOpenAliases();
