#include "tools/gamedata/invitenames.h"

namespace {

// Each table is every head with every tail: 20 x 10 = 200 entries.
const char* const kMenHeads[] = {"Al",  "Bar", "Cal", "Dor", "Ed",  "Fen", "Gar", "Hal", "Jor", "Ken",
                                 "Lor", "Mar", "Ned", "Os",  "Per", "Rod", "Sam", "Ty",  "Wal", "Zeb"};
const char* const kMenTails[] = {"an", "en", "ric", "ton", "vin", "ard", "o", "us", "ett", "ey"};
const char* const kWomenHeads[] = {"Ad", "Bel", "Cor", "Dal", "El",  "Fay", "Gem", "Hel", "Iv",  "Jo",
                                   "Kat", "Lil", "Mel", "Nor", "Ol", "Pen", "Ros", "Sal", "Tes", "Vi"};
const char* const kWomenTails[] = {"a", "ie", "elle", "ina", "ora", "ette", "lyn", "ia", "anne", "y"};
const char* const kLastHeads[] = {"Brook", "Stone", "Hill", "Marsh", "Reed", "Fern", "Oak",  "Ash",  "Pike",  "Bass",
                                  "Gold",  "Lake",  "Cole", "Black", "Wood", "Fair", "Long", "Hart", "Moss",  "Frost"};
const char* const kLastTails[] = {"er", "son", "well", "wood", "ford", "man", "ley", "ton", "by", "field"};
const char* const kTownHeads[] = {"Cedar", "Pine",  "Maple", "Willow", "Elm",   "Birch", "Clear", "Still", "Red",  "Sand",
                                  "Grey",  "Heron", "Otter", "Fox",    "Eagle", "Mill",  "Rock",  "Spring", "Lone", "High"};
const char* const kTownTails[] = {" Falls", " Creek", " Point", " Harbor", " Springs", "ville", " Lake", " Bend", "ton", " Hollow"};

template <size_t H, size_t T>
void Cross(const char* const (&heads)[H], const char* const (&tails)[T], std::vector<std::string>& out) {
  for (const char* head : heads)
    for (const char* tail : tails) out.push_back(std::string(head) + tail);
}

}  // namespace

std::vector<std::string> InviteNames(InviteTable table) {
  std::vector<std::string> names;
  switch (table) {
    case InviteTable::FirstNames:
      Cross(kMenHeads, kMenTails, names);
      Cross(kWomenHeads, kWomenTails, names);
      break;
    case InviteTable::LastNames:
      Cross(kLastHeads, kLastTails, names);
      break;
    case InviteTable::CityNames:
      Cross(kTownHeads, kTownTails, names);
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
