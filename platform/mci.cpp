/*
 * Takes MCI command strings, splits them into words and routes them by verb. "open" creates a
 * device through the matching entry of kDeviceTypes and stores it under a lower-case alias. Any
 * other verb goes to the device named by the second word. Every command string is added to a log
 * that tests can take, and an answer is copied into the caller's buffer only on success and only
 * when it fits.
 */
#include "platform/mci.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <strings.h>

#include "platform/sound.h"
#include "platform/video.h"

namespace {

// The kinds of device the program opens.
const PlatformMciDeviceType kDeviceTypes[] = {
    {"avivideo", ".avi", PlatformMciOpenAviVideo},
    {"sequencer", ".mid", PlatformMciOpenSequencer},
};

struct Mci {
  std::map<std::string, std::unique_ptr<PlatformMciDevice>> devices;  // by lower-case alias
  std::vector<std::string> log;
};

Mci& TheMci() {
  static Mci* mci = new Mci;  // devices may still be open while the program exits
  return *mci;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const PlatformMciDeviceType* TypeNamed(const std::string& name) {
  for (const auto& t : kDeviceTypes)
    if (strcasecmp(t.name, name.c_str()) == 0) return &t;
  return nullptr;
}

const PlatformMciDeviceType* TypeForFile(const std::string& file) {
  // The extension must come after the last path separator, so "dir.v1\\movie" has none.
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  for (const auto& t : kDeviceTypes)
    if (strcasecmp(t.extension, file.c_str() + dot) == 0) return &t;
  return nullptr;
}

MCIERROR Open(Mci& mci, const std::vector<std::string>& words, HWND callback) {
  if (words.size() < 2) return MCIERR_MISSING_DEVICE_NAME;
  std::string element = words[1], alias;
  const PlatformMciDeviceType* type = nullptr;
  std::vector<std::string> rest;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string key = Lower(words[i]);
    // alias and type each take the next word; either one as the last word has no value and fails.
    if ((key == "alias" || key == "type") && i + 1 < words.size()) {
      if (key == "alias") alias = words[++i];
      else if ((type = TypeNamed(words[++i])) == nullptr) return MCIERR_INVALID_DEVICE_NAME;
    } else if (key == "alias" || key == "type") {
      return MCIERR_MISSING_PARAMETER;
    } else {
      rest.push_back(words[i]);
    }
  }
  const size_t bang = element.find('!');
  // With no type given, the element is tried as "type!file", then as a bare type name, then by its
  // file extension. For example, "sequencer!song.mid" opens song.mid on the sequencer, and
  // "sequencer" opens the device itself.
  if (type == nullptr && bang != std::string::npos) {
    if ((type = TypeNamed(element.substr(0, bang))) == nullptr) return MCIERR_INVALID_DEVICE_NAME;
    element = element.substr(bang + 1);
  } else if (type == nullptr && (type = TypeNamed(element)) != nullptr) {
    element.clear();  // the device itself
  } else if (type == nullptr && (type = TypeForFile(element)) == nullptr) {
    return MCIERR_EXTENSION_NOT_FOUND;
  }
  // The default alias is the element as written, or the type name when a device is opened on its
  // own.
  if (alias.empty()) alias = element.empty() ? type->name : element;
  const std::string key = Lower(alias);
  // Reopening a bare device is reported as already open, and an alias clash for a file as a
  // duplicate alias.
  if (mci.devices.count(key) != 0) return element.empty() ? MCIERR_DEVICE_OPEN : MCIERR_DUPLICATE_ALIAS;
  MCIERROR error = 0;
  std::unique_ptr<PlatformMciDevice> device = type->open(element, rest, callback, error);
  // A device type that returns null without setting error is reported as an invalid file.
  if (device == nullptr) return error != 0 ? error : MCIERR_INVALID_FILE;
  mci.devices.emplace(key, std::move(device));
  return 0;
}

MCIERROR Dispatch(Mci& mci, const std::vector<std::string>& words, std::string& answer, HWND callback) {
  const std::string verb = Lower(words[0]);
  if (verb == "open") return Open(mci, words, callback);
  if (words.size() < 2) return MCIERR_MISSING_DEVICE_NAME;
  const auto found = mci.devices.find(Lower(words[1]));
  if (found == mci.devices.end()) return MCIERR_INVALID_DEVICE_NAME;
  const std::vector<std::string> rest(words.begin() + 2, words.end());
  const MCIERROR result = found->second->Command(verb, rest, answer, callback);
  // The device is removed after its own close command runs, whatever that command returned.
  if (verb == "close") mci.devices.erase(found);
  return result;
}

}  // namespace

bool PlatformMciSplit(const char* command, std::vector<std::string>& words) {
  words.clear();
  if (command == nullptr) return true;
  for (const char* p = command; *p != '\0';) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    std::string word;
    if (*p == '"') {
      // A quoted word runs to the next quote and may hold spaces; an unmatched quote fails the
      // whole split.
      const char* end = std::strchr(p + 1, '"');
      if (end == nullptr) return false;
      word.assign(p + 1, end);
      p = end + 1;
    } else {
      while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) word.push_back(*p++);
    }
    words.push_back(word);
  }
  return true;
}

bool PlatformMciNumber(const std::string& word, uint64_t& value) {
  // Signs and leading spaces are refused here because strtoull would accept them. Base 0 takes
  // decimal, 0x hex and leading-0 octal, e.g. "0x10" is 16, and any trailing characters fail.
  if (word.empty() || word[0] == '-' || word[0] == '+' || std::isspace(static_cast<unsigned char>(word[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  value = v;
  return true;
}

MCIERROR mciSendStringA(LPCSTR command, LPSTR answerOut, UINT answerSize, HWND callback) {
  Mci& mci = TheMci();
  mci.log.emplace_back(command != nullptr ? command : "");
  std::string answer;
  MCIERROR result = 0;
  std::vector<std::string> words;
  if (!PlatformMciSplit(command, words)) result = MCIERR_NO_CLOSING_QUOTE;
  else if (words.empty()) result = MCIERR_UNRECOGNIZED_COMMAND;
  else result = Dispatch(mci, words, answer, callback);
  if (answerOut != nullptr && answerSize > 0) {
    // The buffer is emptied first, so after any error it holds an empty string.
    answerOut[0] = '\0';
    // Overflow replaces only a successful result; e.g. an answer of "stopped" needs 8 bytes.
    if (result == 0 && answer.size() + 1 > answerSize) return MCIERR_PARAM_OVERFLOW;
    if (result == 0) std::memcpy(answerOut, answer.c_str(), answer.size() + 1);
  }
  return result;
}

// Returns the log and leaves an empty one in its place.
std::vector<std::string> PlatformMciTakeLog() { return std::exchange(TheMci().log, {}); }

std::vector<std::string> PlatformMciOpenAliases() {
  std::vector<std::string> aliases;
  for (const auto& [alias, device] : TheMci().devices) aliases.push_back(alias);
  return aliases;
}
