// The game's help in the default data set: "Help.tbv", which the help screen mounts
// (game/screens/help.h), holds everything the HTML help view reads (toolbox/interface/html.h):
//   "Help.tbi"             the help screen's layout (frontlayouts.h)
//   "Tidewake Help.htm"    the contents, and the pages it links: the screens, the boat, the rod and
//                          the cast, the hook set and the fight, the livewell, tournaments, careers,
//                          saved games and the keys; "Missing.htm", shown for a page not found.
//                          The pages are text sources kept in tools/gamedata/help/, one file each,
//                          copied as they are
//   "Generic.tbb"          the help's pictures, drawn by code: 0 the contents' banner
//   "Generic.tbt"          the help's texts: 1 "Back", 2 "Forward", 3 "Exit", 4 "Contents"
//   "HTML1.tbf" .. "HTML6.tbf", "HTML1b.tbf" .. "HTML6b.tbf"
//                          the page fonts of sizes 1 to 6, DejaVu Sans and DejaVu Sans Bold: size
//                          1 is the largest (a page's <h1>), 4 the body text
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr const char* kHelpVolume = "Help.tbv";
constexpr const char* kHelpContents = "Tidewake Help.htm";
constexpr const char* kHelpMissing = "Missing.htm";

// Cell heights of the page fonts, size 1 first.
constexpr int32_t kHelpFontHeights[6] = {28, 22, 19, 16, 14, 12};

// The pages' sources, sorted by name.
std::vector<std::string> HelpPageNames();
// A page's text as kept; false with a reason when it cannot be read.
bool ReadHelpPage(const std::string& name, std::string& text, std::string& error);
// The pages a page's links open, in page order, as the page parser reads a link tag: the text
// between the first '="' and the next '"' of an "<a " tag (tags are case-blind).
std::vector<std::string> HelpPageLinks(const std::string& text);
// The pictures a page's image tags name, alike.
std::vector<std::string> HelpPageImages(const std::string& text);

// Why the pages cannot ship, empty when they can: the contents or "Missing.htm" missing, or a
// link to a page or a picture that is no member, names compared case-blind as the volume finds
// them ("Boat.htm: the link \"Bait.htm\" leads to no page"). Each page is its name and text.
std::string HelpPagesFault(const std::vector<std::pair<std::string, std::string>>& pages,
                           const std::vector<std::string>& members);

// Every member of "Help.tbv", sorted.
std::vector<std::string> HelpMembers();
// Writes one member to the path; false with a reason.
bool WriteHelpMember(const std::string& name, const std::string& path, std::string& error);
// Writes "Help.tbv" into the folder; refuses pages that HelpPagesFault finds fault with.
bool WriteHelp(const std::string& folder, std::string& error);
