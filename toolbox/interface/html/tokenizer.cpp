#include <algorithm>
#include <cstring>
#include <limits>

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

void AddRun(HTMLTokens& tokens, const std::string& line, size_t from, size_t to) {
  if (to > from) tokens.emplace_back(line, from, to - from);
}

void CutLine(std::string line, HTMLTokens& tokens) {
  size_t run = 0, i = 0;
  while (i < line.size()) {
    if (line[i] == '&') {
      const size_t semicolon = line.find(';', i + 1);
      if (semicolon != std::string::npos) {
        AddRun(tokens, line, run, i);
        tokens.emplace_back(line, i, semicolon - i);
        i = run = semicolon;  // the ";" starts the next run
        continue;
      }
    } else if (line[i] == '<') {
      AddRun(tokens, line, run, i);
      size_t close = line.find('>', i + 1);
      if (close == std::string::npos) {
        line.push_back('>');
        close = line.size() - 1;
      }
      std::string tag = line.substr(i, close - i + 1);
      for (char& c : tag)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      tokens.push_back(std::move(tag));
      i = run = close + 1;
      continue;
    }
    ++i;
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
