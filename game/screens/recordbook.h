// The record book, opened from the main menu: the angler's biggest fish of each species, the
// completed tournaments and the completed careers, read from the profile, on three pages.
// "RecordBook.tbv", "RecordBook.tbi" (with "RecordBook.txt", the page selector's list), modal:
//   20003 the page selector (0 catches, 1 tournaments, 2 careers), 20004 close, 20005 to 20007
//   the pages' lists, 20008 their shared scroll bar, 20009 the selected catch in the fish view.
// On the catches page the seven group headers are rows that the selection never stops on.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t {
  RECORDBOOK_PAGES = 20003,
  RECORDBOOK_CLOSE = 20004,
  RECORDBOOK_CATCHES = 20005,
  RECORDBOOK_TOURNAMENTS = 20006,
  RECORDBOOK_CAREERS = 20007,
  RECORDBOOK_SCROLL = 20008,
  RECORDBOOK_VIEW = 20009,
};

enum RecordPage : int32_t { RECORD_PAGE_CATCHES = 0, RECORD_PAGE_TOURNAMENTS = 1, RECORD_PAGE_CAREERS = 2 };

// Runs the record book modally.
void RunRecordBook();

// "$1,234,567": the amount with a comma before every group of three digits from the right.
std::string FormatRecordMoney(int32_t amount);
// The names the pages show; "" for a value outside the table.
const char* RecordGroupName(int32_t group);  // 0 "Black Bass" .. 6 "White Bass"
const char* RecordSkillName(int32_t skill);  // 0 .. 4
const char* RecordTrophyName(int32_t place);  // 1 "Gold", 2 "Silver", 3 "Bronze"
// The pages' rows, a field a column (tab-separated): a species' biggest catch (its column under
// the group's heading left empty), the tournaments' headings and a result's row.
std::string RecordCatchRow(const char* species, float weight, const char* lake);
const char* RecordTournamentHeader();
std::string RecordTournamentRow(int32_t group, int32_t winnings, float weight, const char* lake);
