// The scattered objects' type table and its three stored forms; the scattering is in
// randomscatter.cpp.
#include "game/world/randomobjects.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "game/world/terrain.h"
#include "game/world/worldfiles.h"
#include "platform/messagebox.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"

TBArray<ObjectData*> RandomObjectManager::VisibleInstances(0, 5);

namespace {

// Prefixes of eight letters first, then single letters, in this order; the first match decides.
struct MaterialRule {
  const char* prefix;
  char letter;
  uint8_t materialClass;
};
constexpr MaterialRule kMaterialPrefixes[] = {
    {"bbbbbbbb", 0, MATERIAL_B}, {"dddddddd", 0, MATERIAL_D}, {"gggggggg", 0, MATERIAL_G}, {"llllllll", 0, MATERIAL_L},
    {"mmmmmmmm", 0, MATERIAL_M}, {"rrrrrrrr", 0, MATERIAL_R}, {"ssssssss", 0, MATERIAL_S},
};
constexpr MaterialRule kMaterialLetters[] = {
    {nullptr, 'm', MATERIAL_M}, {nullptr, 'l', MATERIAL_L}, {nullptr, 'g', MATERIAL_G}, {nullptr, 'd', MATERIAL_D},
    {nullptr, 's', MATERIAL_S}, {nullptr, 'b', MATERIAL_B}, {nullptr, 'r', MATERIAL_R},
};

// Longest names the readers take before they call a name runaway.
constexpr size_t kRandomMaxName = 1024;

// Reads one zero-terminated string into text, which is cleared first. It fails on end of file
// before the terminator, or when a character arrives once text already holds limit characters.
// With limit 3, "abc\0" succeeds, while "abcd\0" fails on the 'd'.
bool ReadRandomString(TBFile& file, std::string& text, size_t limit) {
  text.clear();
  for (;;) {
    uint8_t c;
    if (!TBReadU8(file, c)) return false;
    if (c == 0) return true;
    if (text.size() >= limit) return false;
    text.push_back(static_cast<char>(c));
  }
}

// Stores the float's bit pattern unchanged through the 32-bit writer.
bool WriteRandomF32(TBFile& file, float value) { return TBWriteU32(file, std::bit_cast<uint32_t>(value)); }

// The bytes left after the file's position.
uint32_t RandomBytesLeft(TBFile& file) {
  // A negative Tell or a position at or past the end gives 0. A 100-byte file read up to 40 leaves
  // 60.
  const int32_t at = file.Tell();
  const uint32_t size = file.GetSize();
  return at >= 0 && static_cast<uint32_t>(at) < size ? size - static_cast<uint32_t>(at) : 0;
}

// Swaps the text after the last dot for "dff": "tree.txd" becomes "tree.dff", and a name with no
// dot is kept whole.
std::string RandomDffName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot) + ".dff";
}

// One line cut the way the text form's scan set cuts it: runs of letters, digits, '+', '-', '@',
// '.' and blanks, each followed by tabs or commas; a line stops at the first other character.
std::vector<std::string> RandomTextFields(const std::string& line) {
  // The space counts as a field character, so "a, b" gives "a" and " b" with its leading blank.
  const auto allowed = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '@' || c == '.' || c == ' ';
  };
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = at;
    while (at < line.size() && allowed(line[at])) ++at;
    // A line that begins with a separator or another character yields no fields.
    if (at == start) break;
    fields.push_back(line.substr(start, at - start));
    const size_t gap = at;
    while (at < line.size() && (line[at] == '\t' || line[at] == ',')) ++at;
    // A field with no separator after it is the line's last, so "a;b" gives {"a"}.
    if (at == gap) break;
  }
  return fields;
}

// Base-10 strtol: text that is not a number reads as 0.
int32_t RandomInt(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }
float RandomFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

}  // namespace

// Prefix rules compare eight characters case-insensitively, so a name shorter than eight never
// matches one. Letter rules look anywhere in the name, in table order. A name with no match gets
// 0.
uint8_t MaterialClassOf(const char* name) {
  for (const MaterialRule& rule : kMaterialPrefixes)
    if (strncasecmp(name, rule.prefix, 8) == 0) return rule.materialClass;
  for (const MaterialRule& rule : kMaterialLetters)
    if (std::strchr(name, rule.letter) != nullptr) return rule.materialClass;
  return 0;
}

// ---- The manager and its table ----

RandomObjectManager::RandomObjectManager(Terrain* ground, float water) : terrain(ground), waterLevel(water) {
  // Runs at construction, so materialClass is filled before any type is loaded.
  ClassifyMaterials();
}

RandomObjectManager::~RandomObjectManager() {
  ClearInstances();
  ClearNames();
}

// The terrain's names block holds zero-terminated names back to back, ended by an empty one, and
// at most 256 are read. Each name is lowercased in the terrain's own block before it is classed.
// For "Moss\0Sand\0\0", "moss" takes 'm' and MATERIAL_M. "sand" has no 'm', 'l' or 'g' but has
// 'd', so it takes MATERIAL_D.
void RandomObjectManager::ClassifyMaterials() {
  if (terrain == nullptr) return;
  std::vector<char>& block = terrain->names;
  size_t at = 0;
  for (int32_t index = 0; index < 256 && at < block.size() && block[at] != 0; ++index) {
    char* name = &block[at];
    const size_t length = strnlen(name, block.size() - at);
    for (size_t i = 0; i < length; ++i) name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    // A name that runs to the end of the block is classed as far as it goes.
    const std::string text(name, length);
    materialClass[index] = MaterialClassOf(text.c_str());
    // Steps past the terminator; a name that ran to the block's end pushes at past the size and
    // ends the loop.
    at += length + 1;
  }
}

// Linear, case-insensitive search. With add, an unknown name is appended as spelled, so the first
// spelling seen is kept. A null name gives -1 even with add.
int32_t RandomObjectManager::FindName(const char* name, bool add) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<int32_t>(i);
  if (!add) return -1;
  names.emplace_back(name);
  return static_cast<int32_t>(names.size()) - 1;
}

// An index of -1 or past the list gives nullptr.
const char* RandomObjectManager::Name(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)].c_str() : nullptr;
}

void RandomObjectManager::ClearNames() { names.clear(); }

// The side is 2^visibility terrain cells: visibility 3 with cellSize 16 gives 128. Without a
// terrain the unit is 1.
float RandomObjectManager::CellSize(const RandomObjectType& type) const {
  const int32_t unit = terrain != nullptr ? terrain->cellSize : 1;
  return static_cast<float>((1 << type.visibility) * unit);
}

// v becomes the smallest power (at least 1, at most 31) with 2^v not below the terrain's cell
// count. For 100 cells, v is 7 (128), and any visibility above 7 drops to 7.
void RandomObjectManager::ClampVisibility() {
  const int32_t n = terrain != nullptr ? terrain->cells : 1;
  uint8_t v = 1;
  while (v < 31 && (1 << v) < n) ++v;
  for (RandomObjectType& type : types)
    if (type.visibility > v) type.visibility = v;
}

void RandomObjectManager::RemoveExcludedModels() {
  // Walks backward so an erase shifts only entries already visited.
  for (size_t t = types.size(); t-- > 0;) {
    std::vector<RandomObjectEntry>& models = types[t].models;
    for (size_t m = models.size(); m-- > 0;) {
      const char* name = Name(models[m].name);
      // Models are dropped by name, ignoring case; models with no name are kept.
      if (name != nullptr && (strcasecmp(name, "froggy.dff") == 0 || strcasecmp(name, "turtle.dff") == 0))
        models.erase(models.begin() + static_cast<std::ptrdiff_t>(m));
    }
  }
  // Types left with no models go too, which shifts the later types' indexes.
  for (size_t t = types.size(); t-- > 0;)
    if (types[t].models.empty()) types.erase(types.begin() + static_cast<std::ptrdiff_t>(t));
}

void RandomObjectManager::ConvertLegacy() {
  for (RandomObjectType& type : types) {
    for (RandomObjectEntry& entry : type.models) {
      // Model classes 5 and 6 become 1; every other class becomes 0.
      entry.modelClass = (entry.modelClass == 5 || entry.modelClass == 6) ? 1 : 0;
      const uint32_t a = entry.attributes;
      // Attributes shrink to two bits. With 0x100000 set, 0x2 gives 3, else 1. Without it, 0x2
      // adds 2 and 0x1000 adds 1, so 0x1002 gives 3 and 0x1000 gives 1.
      if (a & 0x100000) {
        entry.attributes = (a & 0x2) ? 3 : 1;
      } else {
        entry.attributes = ((a & 0x2) ? 2 : 0) + ((a & 0x1000) ? 1 : 0);
      }
    }
    // Only bit 0x80 of the flags survives, as 1.
    type.flags = (type.flags & 0x80) ? 1 : 0;
  }
}

// ---- ".rnd" ----

bool RandomObjectManager::LoadTypes(const char* path) {
  TBFile file;
  if (!file.Open(path, "rb")) {
    TBErrorMessage("RandomObjectManager::LoadTypes: couldn't open '%s'", path);
    return false;
  }
  // A missing "RND:" chunk fails before anything is cleared, so the current table stays.
  if (!file.FindChunk("RND:")) return false;
  // From here the old table is gone, and a later failure leaves only the types read so far.
  ClearInstances();
  ClearNames();
  types.clear();
  uint16_t version = 0, typeCount = 0;
  // A short header reads as zero types, but the tag chunk is still searched.
  if (!TBReadU16(file, version) || !TBReadU16(file, typeCount)) {
    TBErrorMessage("RandomObjectManager::LoadTypes: '%s' is cut short in its header", path);
    typeCount = 0;
  }
  // An older version is announced but loaded the same way.
  if (version < RND_VERSION)
    TBMessageBox(MB_OK, "Heads Up!", "Loading RND file version %d. Current version is %d.", version, RND_VERSION);
  std::vector<uint32_t> tagIds;  // one a model, in type order
  for (uint16_t t = 0; t < typeCount; ++t) {
    RandomObjectType type;
    std::string name;
    uint32_t modelCount = 0;
    if (!ReadRandomString(file, name, kRandomMaxName) || !TBReadU32(file, modelCount)) {
      TBErrorMessage("RandomObjectManager::LoadTypes: type %d of '%s' is cut short", t, path);
      break;
    }
    // Checks the models' bytes against what is left before any resize. The product is 64-bit, so a
    // huge count cannot wrap past the check.
    if (static_cast<uint64_t>(modelCount) * RND_MODEL_BYTES > RandomBytesLeft(file)) {
      TBErrorMessage("RandomObjectManager::LoadTypes: type %d of '%s' has %u models past the end", t, path, modelCount);
      break;
    }
    // The type's name is interned before its models are read, so a type cut short still leaves its
    // name in the list.
    type.name = FindName(name.c_str(), true);
    std::vector<uint32_t> ids(modelCount);
    type.models.resize(modelCount);
    bool ok = true;
    for (uint32_t m = 0; m < modelCount && ok; ++m) {
      RandomObjectEntry& entry = type.models[m];
      uint32_t modelClass = 0, unused = 0;
      float cull = 0.0f;
      ok = TBReadU32(file, ids[m]) && TBReadF32(file, entry.priority) && TBReadU32(file, modelClass) &&
           TBReadU32(file, unused) && TBReadF32(file, cull) && TBReadU32(file, entry.attributes);
      entry.modelClass = static_cast<uint8_t>(modelClass);
      // The stored cull value scales to a byte and is truncated: 0.5 gives 127, 1.0 gives 255,
      // anything from 256/255 up gives 255, and negatives give 0.
      const float byte = cull * 255.0f;
      entry.cullPriority = byte >= 0.0f && byte < 256.0f ? static_cast<uint8_t>(byte) : (byte >= 256.0f ? 255 : 0);
    }
    // These fields are stored wider than the bytes they are cut to below.
    uint16_t materials = 0;
    uint32_t placement = 0, visibility = 0, density = 0, zone = 0;
    ok = ok && TBReadU16(file, materials) && TBReadF32(file, type.minHeight) && TBReadF32(file, type.maxHeight) &&
         TBReadU32(file, placement) && TBReadU32(file, visibility) && TBReadU32(file, density) &&
         TBReadU32(file, type.flags) && TBReadU32(file, zone) && TBReadF32(file, type.clump) &&
         TBReadF32(file, type.minScale) && TBReadF32(file, type.maxScale) && TBReadU32(file, type.typeAttributes);
    // A type cut short is dropped with everything after it; earlier types stay.
    if (!ok) {
      TBErrorMessage("RandomObjectManager::LoadTypes: type %d of '%s' is cut short", t, path);
      break;
    }
    type.materials = static_cast<uint8_t>(materials);
    type.placement = static_cast<uint8_t>(placement);
    type.visibility = static_cast<uint8_t>(visibility);
    type.density = static_cast<uint8_t>(density);
    type.zone = static_cast<uint8_t>(zone);
    types.push_back(std::move(type));
    // Ids are appended only for kept types, so tagIds runs in step with the models in type order.
    tagIds.insert(tagIds.end(), ids.begin(), ids.end());
  }
  // Marks the table as read from this form; ExportText then refuses to write it.
  loadedFromRnd = 1;

  std::map<uint32_t, std::string> tags;
  if (file.FindChunk("TAG:")) {
    uint16_t tagCount = 0;
    if (!TBReadU16(file, tagCount)) tagCount = 0;
    for (uint16_t i = 0; i < tagCount; ++i) {
      uint16_t id = 0;
      std::string name;
      if (!TBReadU16(file, id)) break;
      if (!ReadRandomString(file, name, RND_MAX_TAG_NAME)) {
        TBErrorMessage("RandomObjectManager::LoadTypes: tag %d of '%s' is too long or cut short", id, path);
        break;
      }
      // A repeated id keeps its first name, with the extension changed to ".dff".
      tags.emplace(id, RandomDffName(name));
    }
  }
  // Runs against the terrain given at construction.
  ClampVisibility();
  size_t next = 0;
  for (RandomObjectType& type : types)
    for (RandomObjectEntry& entry : type.models) {
      // next walks tagIds in the order it was filled, one id a model.
      const auto found = tags.find(tagIds[next++]);
      // A model whose id has no tag gets no name (-1).
      entry.name = found != tags.end() ? FindName(found->second.c_str(), true) : -1;
    }
  file.Close();
  // Removed models' names stay in the name list.
  RemoveExcludedModels();
  // Only this form's values are remapped; the compiled and text forms keep theirs as stored.
  ConvertLegacy();
  return true;
}

// ---- ".rob" ----

bool RandomObjectManager::LoadCompiled(const char* path) {
  TBFile file;
  // An open failure returns before clearing, so the current table is kept.
  if (!file.Open(path, "rb")) return false;
  ClearInstances();
  ClearNames();
  types.clear();
  loadedFromRnd = 0;
  uint16_t version = 0, typeCount = 0, nameCount = 0;
  // A short header fails after the table is cleared, leaving it empty.
  if (!TBReadU16(file, version) || !TBReadU16(file, typeCount) || !TBReadU16(file, nameCount)) {
    TBErrorMessage("RandomObjectManager::LoadCompiled: '%s' is cut short in its header", path);
    return false;
  }
  for (uint16_t i = 0; i < nameCount; ++i) {
    std::string name;
    if (!ReadRandomString(file, name, kRandomMaxName)) {
      TBErrorMessage("RandomObjectManager::LoadCompiled: name %d of '%s' runs past the end", i, path);
      return true;
    }
    names.push_back(name);
  }
  // Turns a stored name byte into an index, or -1 with a message when it is past the names read.
  const auto nameAt = [&](uint8_t index, const char* what) {
    if (index < names.size()) return static_cast<int32_t>(index);
    TBErrorMessage("RandomObjectManager::LoadCompiled: %s of '%s' names %d of %zu names", what, path, index, names.size());
    return -1;
  };
  for (uint16_t t = 0; t < typeCount; ++t) {
    RandomObjectType type;
    uint8_t nameIndex = 0, modelCount = 0;
    bool ok = TBReadU8(file, nameIndex) && TBReadU8(file, type.materials) && TBReadU8(file, type.placement) &&
              TBReadU8(file, type.density) && TBReadU8(file, type.zone) && TBReadU8(file, type.visibility) &&
              TBReadF32(file, type.minHeight) && TBReadF32(file, type.maxHeight) && TBReadF32(file, type.minScale) &&
              TBReadF32(file, type.maxScale) && TBReadF32(file, type.clump) && TBReadU32(file, type.flags) &&
              TBReadU32(file, type.typeAttributes) && TBReadU8(file, modelCount);
    type.name = nameAt(nameIndex, "a type");
    type.models.resize(modelCount);
    for (RandomObjectEntry& entry : type.models) {
      uint8_t modelName = 0;
      ok = ok && TBReadU8(file, modelName) && TBReadU8(file, entry.modelClass) && TBReadU8(file, entry.cullPriority) &&
           TBReadF32(file, entry.priority) && TBReadU32(file, entry.attributes);
      if (!ok) break;
      entry.name = nameAt(modelName, "a model");
      // A stored cull priority of 0 is read as 127.
      if (entry.cullPriority == 0) entry.cullPriority = 127;
    }
    // A type cut short is dropped with the rest; earlier types stay.
    if (!ok) {
      TBErrorMessage("RandomObjectManager::LoadCompiled: type %d of '%s' is cut short", t, path);
      break;
    }
    types.push_back(std::move(type));
  }
  return true;
}

bool RandomObjectManager::SaveCompiled(const char* path) {
  for (RandomObjectType& type : types) {
    // Each name is re-found, so an index is moved to the first earlier name equal to it, ignoring
    // case; -1 stays -1, since Name gives nullptr.
    type.name = FindName(Name(type.name), true);
    for (RandomObjectEntry& entry : type.models) entry.name = FindName(Name(entry.name), true);
  }
  // Both limits are checked before the file is opened, so a table that does not fit leaves no
  // file.
  if (names.size() > static_cast<size_t>(ROB_MAX_NAMES)) {
    TBErrorMessage("RandomObjectManager::SaveCompiled: %zu names do not fit the file's %d", names.size(), ROB_MAX_NAMES);
    return false;
  }
  for (size_t t = 0; t < types.size(); ++t) {
    if (types[t].models.size() > static_cast<size_t>(ROB_MAX_TYPE_MODELS)) {
      TBErrorMessage("RandomObjectManager::SaveCompiled: type %zu has %zu models, the file's limit is %d", t,
                     types[t].models.size(), ROB_MAX_TYPE_MODELS);
      return false;
    }
  }
  // An index of -1 is written as 0, which the loader reads as the first name.
  const auto index = [](int32_t name) { return static_cast<uint8_t>(name < 0 ? 0 : name); };
  MakeFolders(path);
  TBFile file;
  if (!file.Open(path, "wb")) {
    TBErrorMessage("RandomObjectManager::SaveCompiled: couldn't create '%s'", path);
    return false;
  }
  bool ok = TBWriteU16(file, ROB_VERSION) && TBWriteU16(file, static_cast<uint16_t>(types.size())) &&
            TBWriteU16(file, static_cast<uint16_t>(names.size()));
  // Each name is written with its terminator, the form ReadRandomString reads back.
  for (const std::string& name : names) ok = ok && file.Write(name.c_str(), name.size() + 1) == name.size() + 1;
  for (const RandomObjectType& type : types) {
    ok = ok && TBWriteU8(file, index(type.name)) && TBWriteU8(file, type.materials) && TBWriteU8(file, type.placement) &&
         TBWriteU8(file, type.density) && TBWriteU8(file, type.zone) && TBWriteU8(file, type.visibility) &&
         WriteRandomF32(file, type.minHeight) && WriteRandomF32(file, type.maxHeight) &&
         WriteRandomF32(file, type.minScale) && WriteRandomF32(file, type.maxScale) && WriteRandomF32(file, type.clump) &&
         TBWriteU32(file, type.flags) && TBWriteU32(file, type.typeAttributes) &&
         TBWriteU8(file, static_cast<uint8_t>(type.models.size()));
    for (size_t m = 0; m < type.models.size(); ++m) {
      const RandomObjectEntry& entry = type.models[m];
      ok = ok && TBWriteU8(file, index(entry.name)) && TBWriteU8(file, entry.modelClass) &&
           TBWriteU8(file, entry.cullPriority) && WriteRandomF32(file, entry.priority) && TBWriteU32(file, entry.attributes);
    }
  }
  // Closed either way; after the first failed write the && chain writes nothing more.
  file.Close();
  if (!ok) TBErrorMessage("RandomObjectManager::SaveCompiled: couldn't write '%s'", path);
  return ok;
}

// ---- The text form ----

bool RandomObjectManager::ExportText(const char* path) {
  // A table read from ".rnd" is not exported and the call returns false.
  if (loadedFromRnd) return false;
  MakeFolders(path);
  TBFile file;
  if (!file.Open(path, "wt")) return false;
  file.Printf("Random Objects: v.%d\n", TEXT_FORM_VERSION);
  file.Printf("\nTYPES\n");
  file.Printf("Name,Materials,Placement,Density,Zone,Visibility,MinHeight,MaxHeight,MinScale,MaxScale,Clump,Flags,"
              "TypeAttributes\n\n");
  for (const RandomObjectType& type : types) {
    const char* name = Name(type.name);
    // A missing name is written as an empty field.
    file.Printf("%s,%d,%d,%d,%d,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%d\n", name != nullptr ? name : "", type.materials,
                type.placement, type.density, type.zone, type.visibility, type.minHeight, type.maxHeight, type.minScale,
                type.maxScale, type.clump, static_cast<int32_t>(type.flags), static_cast<int32_t>(type.typeAttributes));
  }
  file.Printf("\nOBJECTS\n");
  file.Printf("Type,Name,Class,Priority,CullPriority,Attributes\n\n");
  for (size_t t = 0; t < types.size(); ++t)
    for (const RandomObjectEntry& entry : types[t].models) {
      const char* name = Name(entry.name);
      // The first field is the type's position in types, which ImportText resolves against the
      // type rows in file order.
      file.Printf("%d,%s,%d,%.3f,%d,%d\n", static_cast<int32_t>(t), name != nullptr ? name : "", entry.modelClass,
                  entry.priority, entry.cullPriority, static_cast<int32_t>(entry.attributes));
    }
  file.Close();
  return true;
}

bool RandomObjectManager::ImportText(const char* path) {
  TBFile file;
  // Opened in binary mode, so a '\r' before '\n' stays in the line; it is not a field character,
  // so it just ends the last field.
  if (!file.Open(path, "rb")) return false;
  struct ReadType {
    std::string name;
    RandomObjectType type;
    std::vector<std::pair<std::string, RandomObjectEntry>> models;
  };
  std::vector<ReadType> read;
  enum class Section { None, Types, Objects } section = Section::None;
  std::string line;
  bool more = true;
  while (more) {
    line.clear();
    uint8_t c;
    while ((more = TBReadU8(file, c)) && c != '\n') line.push_back(static_cast<char>(c));
    const std::vector<std::string> f = RandomTextFields(line);
    // Skips blank lines and lines that begin with a character outside the field set. The version
    // line cuts at ':' into the single field "Random Objects", which no section takes.
    if (f.empty()) continue;
    if (f[0] == "TYPES") {
      section = Section::Types;
    } else if (f[0] == "OBJECTS") {
      section = Section::Objects;
    } else if (section == Section::Types && f.size() == 13 && f[0] != "Name") {
      ReadType r;
      r.name = f[0];
      RandomObjectType& t = r.type;
      t.materials = static_cast<uint8_t>(RandomInt(f[1]));
      t.placement = static_cast<uint8_t>(RandomInt(f[2]));
      t.density = static_cast<uint8_t>(RandomInt(f[3]));
      t.zone = static_cast<uint8_t>(RandomInt(f[4]));
      t.visibility = static_cast<uint8_t>(RandomInt(f[5]));
      t.minHeight = RandomFloat(f[6]);
      t.maxHeight = RandomFloat(f[7]);
      t.minScale = RandomFloat(f[8]);
      t.maxScale = RandomFloat(f[9]);
      t.clump = RandomFloat(f[10]);
      t.flags = static_cast<uint32_t>(RandomInt(f[11]));
      t.typeAttributes = static_cast<uint32_t>(RandomInt(f[12]));
      read.push_back(std::move(r));
    } else if (section == Section::Objects && f.size() == 6 && f[0] != "Type") {
      const int32_t typeIndex = RandomInt(f[0]);
      // An object row can name only a type row already read, so objects must follow their types. A
      // bad index skips the row.
      if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= read.size()) {
        TBErrorMessage("RandomObjectManager::ImportText: a model of '%s' names type %d of %zu", path, typeIndex,
                       read.size());
        continue;
      }
      RandomObjectEntry entry;
      entry.modelClass = static_cast<uint8_t>(RandomInt(f[2]));
      entry.priority = RandomFloat(f[3]);
      // A cull priority of 0 stays 0 here.
      entry.cullPriority = static_cast<uint8_t>(RandomInt(f[4]));
      entry.attributes = static_cast<uint32_t>(RandomInt(f[5]));
      read[static_cast<size_t>(typeIndex)].models.emplace_back(f[1], entry);
    }
  }
  file.Close();
  // A file with no type rows returns false and the table is left as it was.
  if (read.empty()) return false;
  // The old table is replaced only once the whole file is parsed.
  ClearInstances();
  ClearNames();
  types.clear();
  loadedFromRnd = 0;
  for (ReadType& r : read) {
    // Names are interned in file order, type name first and then its models'.
    r.type.name = FindName(r.name.c_str(), true);
    for (auto& [name, entry] : r.models) {
      entry.name = FindName(name.c_str(), true);
      r.type.models.push_back(entry);
    }
    types.push_back(std::move(r.type));
  }
  // Runs only once the rebuilt table is in place.
  CreateObjects();
  return true;
}
