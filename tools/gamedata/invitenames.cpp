/*
 * Generates the rival name tables deterministically: each table is drawn from its own xorshift
 * generator, seeded from a fixed label, which picks an opening, a vowel and an ending, while a
 * shared set rejects repeats. InviteNames fills the list, InviteNamesText joins it into the
 * one-entry-a-line file text ended by "#EOF", and InviteMembers packs the three texts as volume
 * members. Because the seeds are fixed strings and the draws run in a fixed order, the same names
 * come out on every run.
 */
#include "tools/gamedata/invitenames.h"

#include <cstdint>
#include <set>

#include "toolbox/tbdetmath.h"

namespace {

// The pieces invented names are made of: an opening sound, a vowel and an ending of the kind.
const char* const kOnsets[] = {"B", "C", "D", "F", "G", "H", "J", "K", "L", "M", "N", "P", "R",
                               "S", "T", "V", "W", "Br", "Cl", "Dr", "Gr", "St", "Tr", "Sh"};
const char* const kVowels[] = {"a", "e", "i", "o", "u", "ar", "el", "or", "an", "ay"};
const char* const kMenEnds[] = {"n", "ck", "ton", "vin", "rd", "mon", "son", "ett", "mond", "ric", "bert", "las"};
const char* const kWomenEnds[] = {"a", "ie", "elle", "ina", "ora", "lyn", "ia", "anne", "etta", "ice", "ette", "een"};
const char* const kLastEnds[] = {"er",  "son", "well", "wood", "ford", "man",   "ley",   "ton",
                                 "by",  "field", "worth", "more", "ridge", "brook", "dale", "stead"};
const char* const kTownEnds[] = {"ville",   "ton",    "burg",   " Falls", " Creek", " Springs", " Harbor",
                                 " Point",  " Lake",  " Bend",  " Hollow", " Landing", " Mills", " Ridge"};

// A small generator of its own (xorshift), seeded from the table's name, so that the same tables
// come out on every machine.
class NameDice {
 public:
  explicit NameDice(const char* name) {
    const uint32_t h = detmath::NameHash32(name);
    // Xorshift never leaves a zero state, so a zero hash is replaced by 1.
    state_ = h != 0 ? h : 1u;
  }
  template <size_t N>
  const char* Pick(const char* const (&from)[N]) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Each draw applies three shifts, then takes the state modulo the array length; every name
    // costs three draws, in onset, vowel, ending order.
    return from[state_ % N];
  }

 private:
  uint32_t state_;
};

// `count` names, each an opening, a vowel and one of the endings, none twice in `taken`.
template <size_t N>
void Invent(const char* seed, const char* const (&ends)[N], size_t count, std::set<std::string>& taken,
            std::vector<std::string>& out) {
  NameDice dice(seed);
  // Loops until `count` new names are in; a repeat still spends its three draws, so each later
  // name depends on every earlier collision.
  for (size_t made = 0; made < count;) {
    std::string name = std::string(dice.Pick(kOnsets)) + dice.Pick(kVowels) + dice.Pick(ends);
    if (taken.insert(name).second) {
      out.push_back(name);
      ++made;
    }
  }
}

constexpr size_t kTableEntries = 200;

}  // namespace

std::vector<std::string> InviteNames(InviteTable table) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  switch (table) {
    case InviteTable::FirstNames:
      Invent("FirstNames.tbt men", kMenEnds, kTableEntries, taken, names);
      // Shares `taken` with the men's pass, so no women's name repeats a men's name; the list
      // holds the 200 men first.
      Invent("FirstNames.tbt women", kWomenEnds, kTableEntries, taken, names);
      break;
    case InviteTable::LastNames:
      Invent("LastNames.tbt", kLastEnds, kTableEntries, taken, names);
      break;
    case InviteTable::CityNames:
      Invent("CityNames.tbt", kTownEnds, kTableEntries, taken, names);
      break;
  }
  return names;
}

std::string InviteNamesText(InviteTable table) {
  std::string text;
  for (const std::string& name : InviteNames(table)) text += name + "\n";
  return text + "#EOF\n";
}

std::vector<VolpackMember> InviteMembers() {
  const auto member = [](const char* name, InviteTable table) {
    const std::string text = InviteNamesText(table);
    return VolpackMember{name, std::vector<uint8_t>(text.begin(), text.end())};
  };
  return {member("FirstNames.tbt", InviteTable::FirstNames), member("LastNames.tbt", InviteTable::LastNames),
          member("CityNames.tbt", InviteTable::CityNames)};
}
