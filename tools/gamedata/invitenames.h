// The rivals' name tables of "LakeInvite.tbv" (game/screens/tourangler.h), invented by a small
// generator seeded from each table's name (an opening sound, a vowel and an ending of the table's
// kind): one entry a line, ended by "#EOF". "FirstNames.tbt" holds 200 men's names, then 200
// women's; "LastNames.tbt" and "CityNames.tbt" 200 entries each. Every entry differs from the
// others of its table; the tables are the same on every build.
#pragma once

#include <string>
#include <vector>

#include "tools/volpack/volpack.h"

enum class InviteTable { FirstNames, LastNames, CityNames };

// The entries of a table, in order.
std::vector<std::string> InviteNames(InviteTable table);
// A table's file text: the entries, a line each, then "#EOF".
std::string InviteNamesText(InviteTable table);
// The three files as volume members.
std::vector<VolpackMember> InviteMembers();
