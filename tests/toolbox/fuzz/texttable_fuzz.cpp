// Fuzz target over text tables: each input is read as a ".tbt" file (binary and text mode) and as
// chunk data (from its start and from a "TXT:" chunk). Every entry a read stores must be counted
// (a text already held counts without being stored again), and a table that read must write
// bytes that read and write again to the same bytes.
// Seeds: files and chunks the table's own writers make.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbtexttable.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

enum class Form { Text, Chunk, TaggedChunk };

uint32_t ReadInto(TBTextTable& table, const char* name, const char* mode, Form form) {
  TBFile file(name, mode);
  if (file.stream == nullptr) return 0;
  switch (form) {
    case Form::Text: return table.ReadText(&file);
    case Form::Chunk: return table.Read(&file, nullptr);
    case Form::TaggedChunk: return table.Read(&file, "TXT:");
  }
  return 0;
}

void WriteFrom(TBTextTable& table, const char* name, Form form) {
  TBFile file(name, "wb");
  Check(file.stream != nullptr);
  switch (form) {
    case Form::Text: table.WriteText(&file); break;
    case Form::Chunk: table.Write(&file, nullptr); break;
    case Form::TaggedChunk: table.Write(&file, "TXT:"); break;
  }
}

// Reads the file into a fresh table: nothing may be stored that the count leaves out.
void ReadCounted(TBTextTable& table, const char* name, const char* mode, Form form) {
  const uint32_t counted = ReadInto(table, name, mode, form);
  Check(static_cast<uint32_t>(table.entries.count) <= counted);
}

void ReadAndWriteBack(const char* mode, Form form) {
  TBTextTable first;
  ReadCounted(first, "input", mode, form);
  if (first.entries.count == 0) return;
  WriteFrom(first, "once", form);
  TBTextTable second;
  ReadCounted(second, "once", "rb", form);
  WriteFrom(second, "twice", form);
  Check(FuzzReadFile("once") == FuzzReadFile("twice"));
}

void WriteSeeds(const std::string& folder) {
  TBTextTable table;
  table.Add(1, "Largemouth bass");
  table.Add(2, "Depth\t12 ft\nClear water");
  table.Add(40, "Spinnerbait");
  table.Add(0, "C:\\Lakes\\Brackwen\\Lake.tbv");
  table.Add(0x7FFFFFFF, "x");
  const struct {
    const char* name;
    Form form;
  } seeds[] = {{"text.tbt", Form::Text}, {"chunk.bin", Form::Chunk}, {"tagged.bin", Form::TaggedChunk}};
  for (const auto& seed : seeds) {
    WriteFrom(table, seed.name, seed.form);
    FuzzWriteSeed(folder, seed.name, FuzzReadFile(seed.name));
  }
  table.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  TBTextTable::InitPools(256, 512);
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("input", data, size);
  ReadAndWriteBack("rb", Form::Text);
  ReadAndWriteBack("rt", Form::Text);
  ReadAndWriteBack("rb", Form::Chunk);
  ReadAndWriteBack("rb", Form::TaggedChunk);
  return 0;
}
