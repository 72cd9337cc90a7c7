/*
 * Loads and saves a toolbox interface layout together with its table of texts. Load clears any
 * earlier layout. ReadPrefix then reads the optional "FID:" chunk, which may name a text file, and
 * fills the texts from that file or else from the layout's "TXT:" chunk, before the toolbox reads
 * the widgets. Save writes the prefix, then the table when no text file is named, then the
 * toolbox's data.
 */
#include "game/screens/fishinginterface.h"

#include <algorithm>
#include <vector>

#include "game/screens/gamewidgets.h"
#include "game/screens/gkpushbutton.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsystem.h"

namespace {

// Each text entry on file takes at least its id and a terminator.
constexpr uint32_t kSmallestEntry = 5;
// The longest text the table writes, with its terminator.
constexpr uint32_t kLongestText = 512;

// A zero-terminated name of at most FISHINGINTERFACE_NAME_BYTES bytes with its terminator.
bool ReadName(TBFile& file, char* name) {
  // Fails when no terminator arrives within FISHINGINTERFACE_NAME_BYTES bytes or the file ends
  // first.
  for (uint32_t i = 0; i < FISHINGINTERFACE_NAME_BYTES; ++i) {
    uint8_t c = 0;
    if (!TBReadU8(file, c)) return false;
    name[i] = static_cast<char>(c);
    if (c == 0) return true;
  }
  return false;
}

bool Fail(const char* why) {
  TBErrorMessage("FishingInterface::Load()\n%s", why);
  return false;
}

}  // namespace

TBTextTable* FishingTexts(TBInterface* owner) {
  auto* layout = dynamic_cast<FishingInterface*>(owner);
  return layout != nullptr ? &layout->texts : nullptr;
}

FishingInterface::FishingInterface() { texts.allowDuplicates = true; }

FishingInterface::~FishingInterface() {
  texts.Clear();
  TBInterface::Clear();
}

TBIButton* FishingInterface::CreateButton(uint32_t type, TBFile* file) {
  // The factories are asked in turn (system, game, then the toolbox), and the first widget made
  // wins.
  if (TBIButton* made = TBSystem::CreateButton(this, static_cast<int>(type), file)) return made;
  if (TBIButton* made = GameCreateButton(this, static_cast<int>(type), file)) return made;
  TBIButton* made = TBInterface::CreateButton(type, file);
  TBAssert(made == nullptr, "FishingInterface::CreateButton()\nThe Toolbox made no widget.");
  return made;
}

bool FishingInterface::ReadPrefix(TBFile& file) {
  char name[FISHINGINTERFACE_NAME_BYTES] = {};
  if (file.FindChunk("FID:")) {
    TBChunkFile chunk;
    uint16_t version = 0;
    if (!chunk.Take(file) || !TBReadU16(chunk.file, version)) return Fail("The layout prefix is cut short.");
    prefixVersion = version;
    if (!ReadName(chunk.file, name)) return Fail("The name of the text file is cut short.");
  }
  texts.Clear();
  // An empty name, or one that can't be located or opened, falls through to the layout's own
  // table; a text file that opens wins, and the TXT: chunk is not read.
  if (name[0] != 0) {
    if (const char* path = TBLocateFile(name)) {
      TBFile text;
      if (text.Open(path, "rb")) {
        texts.ReadText(&text);
        return true;
      }
    }
  }
  if (!file.FindChunk("TXT:")) return true;
  TBChunkFile chunk;
  uint32_t count = 0;
  if (!chunk.Take(file) || !TBReadU32(chunk.file, count)) return Fail("The text table is cut short.");
  // At 5 bytes per entry, a 54-byte chunk holds at most (54 - 4) / 5 = 10 texts, and a larger
  // count is refused before reading. The chunk is then rewound so the table's reader starts at the
  // count.
  if (count > (chunk.Size() - 4) / kSmallestEntry) return Fail("The text table holds more texts than its chunk.");
  chunk.file.Seek(0, 0);
  texts.Read(&chunk.file, nullptr);
  return true;
}

uint32_t FishingInterface::Load(TBFile* file, uint32_t flags) {
  if (file == nullptr || file->stream == nullptr) return 0;
  // Cleared here, so that the Toolbox's load does not clear the texts read below.
  if (group != 0) Clear();
  texts.Clear();
  if (!ReadPrefix(*file)) {
    // A failed prefix leaves no texts and returns 0 without reading the widgets.
    texts.Clear();
    return 0;
  }
  return TBInterface::Load(file, flags);
}

bool FishingInterface::HasWidgets() const {
  if (group == 0) return false;
  // Walks from the group's first hotspot while hotspots stay in the group, and answers true at the
  // first one that is a button.
  for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group; h = h->next)
    if (TBAsButton(h) != nullptr) return true;
  return false;
}

bool FishingInterface::Save(TBFile* file) {
  if (file == nullptr || file->stream == nullptr || !HasWidgets()) return false;
  // A caption changed since the load goes into the table before the table is written.
  for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group; h = h->next)
    if (auto* push = dynamic_cast<GKPushButton*>(TBAsButton(h)); push != nullptr && push->owner == this) push->StoreCaption();
  // The name is capped at NAME_BYTES - 1 bytes, and WriteString must report that length plus the
  // terminator, or Save fails.
  const uint32_t nameLength = std::min<uint32_t>(TBStrLen(textFile), FISHINGINTERFACE_NAME_BYTES - 1);
  if (!(file->BeginChunk("FID:") && TBWriteU16(*file, FISHINGINTERFACE_PREFIX_VERSION) &&
        file->WriteString(textFile, FISHINGINTERFACE_NAME_BYTES, 0) == nameLength + 1 && file->EndChunk()))
    return false;
  // The table is written only when no text file is named. The entries under 512 bytes are counted,
  // and the write must report that same count.
  if (textFile[0] == 0) {
    uint32_t writable = 0;
    for (int i = 0; i < texts.entries.count; ++i)
      if (TBStrLen(texts.entries.data[i].text) < kLongestText) ++writable;
    if (writable > 0 && texts.Write(file, "TXT:") != writable) return false;
  }
  return TBInterface::Save(file);
}

void FishingInterface::Clear() {
  TBInterface::Clear();
  texts.Clear();
}
