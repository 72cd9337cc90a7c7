#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "toolbox/interface/html/infile.h"
#include "toolbox/interface/html/parser.h"

bool HTMLParagraphPending = false;

namespace {

void CutAtReturn(char* line) {
  if (char* cr = std::strchr(line, '\r')) *cr = 0;
}

// Where the line continues in the next one: its first "<" when from there on it is "<br>".
char* JoiningBreak(char* line) {
  char* lt = std::strchr(line, '<');
  return lt != nullptr && std::strcmp(lt, "<br>") == 0 ? lt : nullptr;
}

void AddRun(HTMLTokens& tokens, std::string_view line, size_t from, size_t to) {
  if (to > from) tokens.emplace_back(line.substr(from, to - from));
}

// Where the character is next met from `from` on; the line's size when nowhere.
size_t NextOf(std::string_view line, char c, size_t from) {
  if (from >= line.size()) return line.size();
  const void* at = std::memchr(line.data() + from, c, line.size() - from);
  return at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - line.data()) : line.size();
}

// The line is read where it lies, from one "&" or "<" to the next; a tag it leaves open is
// closed at its end.
void CutLine(std::string_view line, HTMLTokens& tokens) {
  size_t run = 0, i = 0;
  size_t lt = NextOf(line, '<', 0), amp = NextOf(line, '&', 0);
  for (;;) {
    if (lt < i) lt = NextOf(line, '<', i);
    if (amp < i) amp = NextOf(line, '&', i);
    i = std::min(lt, amp);
    if (i >= line.size()) break;
    if (line[i] == '&') {
      const size_t semicolon = line.find(';', i + 1);
      if (semicolon == std::string_view::npos) {
        // No later "&" has a ";" after it either.
        amp = line.size();
        continue;
      }
      AddRun(tokens, line, run, i);
      tokens.emplace_back(line.substr(i, semicolon - i));
      i = run = semicolon;  // the ";" starts the next run
      continue;
    }
    AddRun(tokens, line, run, i);
    const size_t close = line.find('>', i + 1);
    std::string tag(line.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i + 1));
    if (close == std::string_view::npos) tag.push_back('>');
    for (char& c : tag)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    tokens.push_back(std::move(tag));
    if (close == std::string_view::npos) return;
    i = run = close + 1;
  }
  AddRun(tokens, line, run, line.size());
}

}  // namespace

std::unique_ptr<HTMLTokens> Tokenize(InFile* file, const char* name) {
  if (file == nullptr || name == nullptr || !file->Open(name)) return nullptr;
  auto tokens = std::make_unique<HTMLTokens>();
  // One line may be the whole file; one more byte for its terminator.
  const uint64_t bytes = std::min<uint64_t>(uint64_t{file->GetSize()} + 1, std::numeric_limits<int32_t>::max());
  std::vector<char> buffer(bytes);
  const int32_t capacity = static_cast<int32_t>(bytes);
  char* line = buffer.data();
  while (ReadLine(file, line, capacity) > 0) {
    CutAtReturn(line);
    for (char* lt = JoiningBreak(line); lt != nullptr; lt = JoiningBreak(line)) {
      lt[0] = '\n';
      lt[1] = 0;
      const int32_t length = static_cast<int32_t>(lt + 1 - line);
      if (ReadLine(file, lt + 1, capacity - length - 1) == 0) break;
      CutAtReturn(lt + 1);
    }
    if (std::strncmp(line, "<P>", 3) == 0) {
      HTMLParagraphPending = true;
    } else if ((line[0] == 0 || std::strcmp(line, "\n") == 0) && HTMLParagraphPending) {
      HTMLParagraphPending = false;
      CutLine("<P>", *tokens);
      continue;
    }
    CutLine(line, *tokens);
  }
  file->Close();
  return tokens;
}
