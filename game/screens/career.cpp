#include "game/screens/career.h"

#include "game/screens/globals.h"
#include "game/world/standins.h"

int32_t CareerSeasonLength(int32_t) { return 4; }
float CareerHandicapDivisor(int32_t) { return 2.0f; }
int32_t CareerFeaturedLimit(int32_t) { return 35; }
const char* CareerSkillName(int32_t) { return "Easy"; }

Career::Career() : schedule(0) {}
Career::~Career() = default;

bool Career::AdvanceEvent() {
  NoteStandIn("Career::AdvanceEvent");
  return true;
}
bool Career::SetupSeason() { return false; }
void Career::NextEvent() {}
bool Career::Save(TBFile&) const { return false; }
bool Career::Load(TBFile&) { return false; }
void Career::SetLevel(int32_t n) { level = static_cast<uint32_t>(n < 0 ? 0 : n > 4 ? 4 : n); }
void Career::SetEvents(int32_t n) { events = n < 0 ? 0 : n > CAREER_MOST_EVENTS ? CAREER_MOST_EVENTS : n; }
void Career::SetState(uint32_t n) {
  if (n < CAREER_STATES) state = n;
}
const CareerEvent* Career::GetEventRecord(int32_t i) const {
  return i >= 0 && i < schedule.count ? &schedule.data[i] : nullptr;
}

Career* StartCareer() { return nullptr; }
void EndCareer() {
  delete TheScreens.career;
  TheScreens.career = nullptr;
}
