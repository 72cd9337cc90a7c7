/*
 * Reads a test script and plays it one step per frame. ParseScript cuts the text into lines,
 * strips comments, splits the words and turns each line into a ScriptStep through ReadStep,
 * stopping at the first bad line with a "file:line: reason" error. ScriptRun::Frame then calls Act
 * on the current step once per frame. When Act returns true the run moves to the next step and
 * phase_ goes back to 0; false keeps the step and counts phase_ up, so steps that last several
 * frames use phase_ as their frame counter. Every input, query, note and shot goes through the
 * ScriptWorld callbacks, and a failure stops the run with a message.
 */
#include "game/shell/script.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

// The words of a line; a word in double quotes keeps its blanks. False for a quote left open.
bool SplitWords(const std::string& line, std::vector<std::string>& words) {
  // Blanks, tabs and carriage returns separate words. A quote opens a word that runs to the next
  // quote, so "a b" is one word and "" is an empty word. A quote in the middle of an unquoted word
  // stays part of that word.
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool ReadNumber(const std::string& word, int32_t low, int32_t high, int32_t* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // The whole word must be read in base 10 and fall within [low, high]. "12x", an empty word and a
  // value past the range of long long (errno set) all fail.
  const long long n = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || n < low || n > high) return false;
  *value = static_cast<int32_t>(n);
  return true;
}

// "X Y" or "#ID" from words[at]; the words it took in *used.
bool ReadPoint(const std::vector<std::string>& words, size_t at, ScriptPoint* point, size_t* used) {
  if (at >= words.size()) return false;
  // A '#' word is a widget ID from 1 to 65535 and uses one word; anything else needs two
  // coordinates in the 16-bit range.
  if (words[at][0] == '#') {
    int32_t id = 0;
    if (!ReadNumber(words[at].substr(1), 1, 0xFFFF, &id)) return false;
    point->widget = static_cast<uint32_t>(id);
    *used = 1;
    return true;
  }
  *used = 2;
  return at + 1 < words.size() && ReadNumber(words[at], -32768, 32767, &point->x) &&
         ReadNumber(words[at + 1], -32768, 32767, &point->y);
}

// A file name that stays in the shots' folder.
bool PlainName(const std::string& word) {
  // Rejects slashes and a leading dot, so "../x" and ".hidden" are refused and "shot1" stays in
  // the folder.
  return !word.empty() && word.find('/') == std::string::npos && word.find('\\') == std::string::npos && word[0] != '.';
}

constexpr int32_t kMostFrames = 1000000;
constexpr float kMostPounds = 100.0f;

// A decimal weight above 0 and up to kMostPounds.
bool ReadPounds(const std::string& word, float* pounds) {
  // A leading digit is required, so "-1", ".5", "nan" and "inf" are refused before strtof runs.
  // "0" is refused by the above-zero check.
  if (word.empty() || word[0] < '0' || word[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(word.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(value > 0.0f && value <= kMostPounds)) return false;
  *pounds = value;
  return true;
}

// The states a wait-state may name; "livewell" waits for at least its value.
constexpr const char* kScriptStates[] = {"action", "angler", "hooked", "follower", "weeds", "livewell", "strain", "players", "ready", "quick", "sky"};

bool IsScriptState(const std::string& state) {
  for (const char* known : kScriptStates)
    if (state == known) return true;
  return false;
}

// "action, angler, ...": the states as an error names them.
std::string ScriptStateList() {
  std::string list;
  for (const char* known : kScriptStates) list += (list.empty() ? "" : ", ") + std::string(known);
  return list;
}

// "NAME" or "MODIFIER+NAME" into the step's key and held modifier; false for an unknown modifier.
// A name that starts or ends in '+' ("+", "Keypad+") is a key of its own.
bool ReadHeldKey(const std::string& word, ScriptStep& step) {
  static const struct {
    const char* prefix;
    const char* key;
  } kModifiers[] = {{"Shift", "Left Shift"}, {"Ctrl", "Left Ctrl"}, {"Alt", "Left Alt"}};
  // Example: "Shift+A" holds Left Shift and presses A. "+" and "Keypad+" have the plus at an end
  // and stay whole key names. The text before the plus must equal a prefix exactly, so "Meta+A"
  // and "Shif+A" fail.
  const size_t plus = word.find('+');
  step.text = word;
  if (plus == std::string::npos || plus == 0 || plus + 1 == word.size()) return true;
  for (const auto& m : kModifiers) {
    if (word.compare(0, plus, m.prefix) != 0) continue;
    step.held = m.key;
    step.text = word.substr(plus + 1);
    return true;
  }
  return false;
}

// One line's step; an empty reason when it reads.
std::string ReadStep(const std::vector<std::string>& words, ScriptStep& step) {
  const std::string& verb = words[0];
  const size_t count = words.size();
  size_t used = 0;
  // A point step takes exactly one point after the verb, as "click 10 20" or "click #5"; an extra
  // word fails the count check.
  const auto pointStep = [&](ScriptStep::Kind kind) -> std::string {
    step.kind = kind;
    step.hasPoint = true;
    if (!ReadPoint(words, 1, &step.point, &used) || 1 + used != count) return verb + " takes \"X Y\" or \"#ID\"";
    return "";
  };
  if (verb == "key") {
    step.kind = ScriptStep::Key;
    step.value = 1;
    // "key A 3" presses A three times, once per frame; the count is 1 when none is given.
    if (count < 2 || count > 3 || (count == 3 && !ReadNumber(words[2], 1, 100, &step.value)))
      return "key takes a key's name and how many times (1 to 100)";
    if (!ReadHeldKey(words[1], step)) return "key takes Shift+, Ctrl+ or Alt+ before a key's name";
  } else if (verb == "char") {
    step.kind = ScriptStep::Char;
    if (count != 2 || words[1].size() != 1) return "char takes one character";
    step.text = words[1];
  } else if (verb == "text" || verb == "burst") {
    step.kind = verb == "text" ? ScriptStep::Text : ScriptStep::Burst;
    if (count != 2 || words[1].empty()) return verb + " takes a text in double quotes";
    step.text = words[1];
  } else if (verb == "move") {
    return pointStep(ScriptStep::Move);
  } else if (verb == "press") {
    return pointStep(ScriptStep::Press);
  } else if (verb == "release") {
    return pointStep(ScriptStep::Release);
  } else if (verb == "click") {
    return pointStep(ScriptStep::Click);
  } else if (verb == "tap") {
    return pointStep(ScriptStep::Tap);
  } else if (verb == "wheel") {
    step.kind = ScriptStep::Wheel;
    // A wheel of zero steps is refused. An optional point after the steps is where the pointer
    // moves first.
    if (count < 2 || !ReadNumber(words[1], -100, 100, &step.value) || step.value == 0) return "wheel takes its steps";
    if (count > 2) {
      step.hasPoint = true;
      if (!ReadPoint(words, 2, &step.point, &used) || 2 + used != count) return "wheel's point is \"X Y\" or \"#ID\"";
    }
  } else if (verb == "wait") {
    step.kind = ScriptStep::Wait;
    if (count != 2 || !ReadNumber(words[1], 1, kMostFrames, &step.value)) return "wait takes a number of frames";
  } else if (verb == "wait-layout") {
    step.kind = ScriptStep::WaitLayout;
    if (count != 3 || !ReadNumber(words[2], 1, kMostFrames, &step.limit)) return "wait-layout takes a name and a limit";
    // A lone "-" names no layout, so the step matches an empty innermost layout name.
    step.text = words[1] == "-" ? "" : words[1];
  } else if (verb == "wait-widget") {
    step.kind = ScriptStep::WaitWidget;
    if (count != 3 || !ReadNumber(words[1], 1, 0xFFFF, &step.value) || !ReadNumber(words[2], 1, kMostFrames, &step.limit))
      return "wait-widget takes an id and a limit";
  } else if (verb == "wait-state") {
    step.kind = ScriptStep::WaitState;
    // "wait-state hooked 1 600" waits for hooked to equal 1. A leading < or > makes the value a
    // strict bound, as in "strain >5 300". Without a sign, livewell waits for at least its value.
    std::string value = count == 4 ? words[2] : "";
    if (!value.empty() && (value[0] == '<' || value[0] == '>')) {
      step.compare = value[0] == '<' ? ScriptStep::Under : ScriptStep::Over;
      value.erase(0, 1);
    }
    if (count != 4 || !ReadNumber(value, -1000000, 1000000, &step.value) ||
        !ReadNumber(words[3], 1, kMostFrames, &step.limit))
      return "wait-state takes a state, its value (or <value, >value) and a limit";
    step.text = words[1];
    if (!IsScriptState(step.text))
      return "no game state \"" + step.text + "\" (" + ScriptStateList() + ")";
  } else if (verb == "wait-text") {
    step.kind = ScriptStep::WaitText;
    if (count != 4 || !ReadNumber(words[1], 1, 0xFFFF, &step.value) || words[2].empty() ||
        !ReadNumber(words[3], 1, kMostFrames, &step.limit))
      return "wait-text takes an id, a text in double quotes and a limit";
    step.text = words[2];
  } else if (verb == "keep") {
    step.kind = ScriptStep::Keep;
    // Species 0 to 255 and a weight from ReadPounds, as in "keep 3 4.5".
    if (count != 3 || !ReadNumber(words[1], 0, 255, &step.value) || !ReadPounds(words[2], &step.pounds))
      return "keep takes a species number and a weight in pounds (above 0, up to 100)";
  } else if (verb == "lake-clock") {
    step.kind = ScriptStep::LakeClock;
    if (count != 2 || !ReadNumber(words[1], 0, 0x7FFFFFFF, &step.value)) return "lake-clock takes milliseconds";
  } else if (verb == "note") {
    step.kind = ScriptStep::Note;
    int32_t id = 0;
    // The note's file is a plain name. Its source is "#ID", a widget whose ID is kept in value, or
    // a state name, which leaves value at 0.
    if (count != 3 || !PlainName(words[1])) return "note takes a plain name and \"#ID\" or a state";
    step.text = words[1];
    step.what = words[2];
    if (step.what[0] == '#') {
      if (!ReadNumber(step.what.substr(1), 1, 0xFFFF, &id)) return "note takes a plain name and \"#ID\" or a state";
      step.value = id;
    } else if (!IsScriptState(step.what)) {
      return "no game state \"" + step.what + "\" (" + ScriptStateList() + ")";
    }
  } else if (verb == "shot") {
    step.kind = ScriptStep::Shot;
    if (count != 2 || !PlainName(words[1])) return "shot takes a plain name";
    step.text = words[1];
  } else {
    return "unknown step \"" + verb + "\"";
  }
  return "";
}

}  // namespace

bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptStep>& steps,
                 std::string& error) {
  steps.clear();
  size_t start = 0;
  // Lines are cut at '\n' only; a '\r' left at a line's end is a blank to SplitWords. Lines count
  // from 1 for the error messages.
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(start, end - start);
    start = end + 1;
    // A comment starts at a '#' that begins a word and is not a widget's "#ID".
    for (size_t hash = content.find('#'); hash != std::string::npos; hash = content.find('#', hash + 1)) {
      // Example: in "click #12 # press", "#12" is kept as a widget and the comment starts at the
      // second '#'. In "x#y" the '#' does not begin a word, so nothing is cut. This check runs
      // before quotes are split, so a word-starting '#' inside quotes also cuts the line.
      const bool widget = hash + 1 < content.size() && content[hash + 1] >= '0' && content[hash + 1] <= '9';
      const bool startsWord = hash == 0 || content[hash - 1] == ' ' || content[hash - 1] == '\t';
      if (startsWord && !widget) {
        content.resize(hash);
        break;
      }
    }
    std::vector<std::string> words;
    if (!SplitWords(content, words)) {
      error = fileName + ":" + std::to_string(line) + ": a quote is not closed";
      return false;
    }
    if (words.empty()) continue;
    ScriptStep step;
    step.line = line;
    if (const std::string reason = ReadStep(words, step); !reason.empty()) {
      error = fileName + ":" + std::to_string(line) + ": " + reason;
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

ScriptRun::ScriptRun(std::vector<ScriptStep> steps, std::string fileName, ScriptWorld world)
    : steps_(std::move(steps)), fileName_(std::move(fileName)), world_(std::move(world)) {}

void ScriptRun::Frame() {
  // frame_ counts every call from the first one, including calls after the run has ended, and Fail
  // quotes it.
  ++frame_;
  if (Failed() || Done()) return;
  ScriptStep& step = steps_[next_];
  if (Act(step)) {
    ++next_;
    phase_ = 0;
  } else {
    ++phase_;
  }
}

void ScriptRun::Fail(const ScriptStep& step, const std::string& reason) {
  // Example: "run.txt:7: frame 120: widget 5 is not on screen". A shot named "failed" is then
  // taken, and its error is ignored.
  failure_ = fileName_ + ":" + std::to_string(step.line) + ": frame " + std::to_string(frame_) + ": " + reason;
  std::string ignored;
  if (world_.shot) world_.shot("failed", ignored);
}

bool ScriptRun::Point(const ScriptStep& step, int32_t* x, int32_t* y) {
  // Widget 0 means literal coordinates, since ReadPoint accepts only IDs from 1 up.
  if (step.point.widget == 0) {
    *x = step.point.x;
    *y = step.point.y;
    return true;
  }
  if (world_.widget && world_.widget(step.point.widget, x, y)) return true;
  Fail(step, "widget " + std::to_string(step.point.widget) + " is not on screen");
  return false;
}

bool ScriptRun::Wait(const ScriptStep& step, bool ready) {
  if (ready) return true;
  // phase_ counts the frames already spent on this step, so with a limit of 3 the step fails on
  // its third frame that is still not ready.
  if (phase_ + 1 >= step.limit) Fail(step, "still waiting after " + std::to_string(step.limit) + " frames");
  return false;
}

void ScriptRun::TypeKey(char c) {
  // The key of a letter or digit is named by its capital; others go as the character alone.
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
  const char name[2] = {upper, '\0'};
  const char* key = c == ' ' ? "Space" : name;
  const bool keyed = ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') || c == ' ') && world_.key(key, true);
  const char one[2] = {c, '\0'};
  world_.text(one);
  if (keyed) world_.key(key, false);
}

bool ScriptRun::Act(ScriptStep& step) {
  int32_t x = 0, y = 0;
  switch (step.kind) {
    case ScriptStep::Key: {
      const bool holds = !step.held.empty();
      // The modifier goes up a frame after the last press: the game reads it with the key.
      if (holds && phase_ == step.value) {
        world_.key(step.held.c_str(), false);
        return true;
      }
      if (holds && phase_ == 0 && !world_.key(step.held.c_str(), true)) {
        Fail(step, "no key \"" + step.held + "\"");
        return false;
      }
      if (!world_.key(step.text.c_str(), true)) {
        Fail(step, "no key \"" + step.text + "\"");
        return false;
      }
      world_.key(step.text.c_str(), false);
      return !holds && phase_ + 1 >= step.value;
    }
    case ScriptStep::Char:
      world_.text(step.text.c_str());
      return true;
    case ScriptStep::Text: {
      // One character per frame, with phase_ as the index: "abc" takes three frames.
      const char one[2] = {step.text[static_cast<size_t>(phase_)], '\0'};
      world_.text(one);
      return static_cast<size_t>(phase_) + 1 >= step.text.size();
    }
    case ScriptStep::Burst:
      // All of a burst's characters go in the same frame, each as a key press with its text.
      for (const char c : step.text) TypeKey(c);
      return true;
    case ScriptStep::Move:
      if (!Point(step, &x, &y)) return false;
      world_.pointer(x, y);
      return true;
    case ScriptStep::Press:
    case ScriptStep::Release:
      if (!Point(step, &x, &y)) return false;
      world_.pointer(x, y);
      world_.button(x, y, step.kind == ScriptStep::Press);
      return true;
    case ScriptStep::Click:
      // Over the widget, pressed, held a frame, released: as a hand clicks.
      if (!Point(step, &x, &y)) return false;
      // Four frames: move at 0, press at 1, nothing at 2, release at 3. Point is asked on every
      // frame, so a widget that leaves during the click fails the step.
      if (phase_ == 0) world_.pointer(x, y);
      if (phase_ == 1) world_.button(x, y, true);
      if (phase_ == 3) world_.button(x, y, false);
      return phase_ >= 3;
    case ScriptStep::Tap:
      // Over the point, then down and up before the next frame reads the mouse.
      if (!Point(step, &x, &y)) return false;
      if (phase_ == 0) {
        world_.pointer(x, y);
        return false;
      }
      world_.button(x, y, true);
      world_.button(x, y, false);
      return true;
    case ScriptStep::Wheel:
      // With a point, the pointer moves on the first frame and the wheel turns on the next.
      if (step.hasPoint && phase_ == 0) {
        if (!Point(step, &x, &y)) return false;
        world_.pointer(x, y);
        return false;
      }
      world_.wheel(step.value);
      return true;
    case ScriptStep::Wait:
      return phase_ + 1 >= step.value;
    case ScriptStep::WaitLayout:
      return Wait(step, world_.innermostLayout() == step.text);
    case ScriptStep::WaitWidget:
      return Wait(step, world_.widget(static_cast<uint32_t>(step.value), &x, &y));
    case ScriptStep::WaitState: {
      int32_t value = 0;
      const bool known = world_.state(step.text, &value);
      // Example: "wait-state follower <10 300" is ready when the nearest follower is under 10. A
      // state the world does not know now is never ready and fails at the limit.
      bool ready = known && (step.text == "livewell" ? value >= step.value : value == step.value);
      if (step.compare == ScriptStep::Under) ready = known && value < step.value;
      if (step.compare == ScriptStep::Over) ready = known && value > step.value;
      return Wait(step, ready);
    }
    case ScriptStep::WaitText: {
      std::string shown;
      const bool on = world_.widgetText && world_.widgetText(static_cast<uint32_t>(step.value), &shown);
      return Wait(step, on && shown.find(step.text) != std::string::npos);
    }
    case ScriptStep::Keep:
      if (!world_.keep || !world_.keep(step.value, step.pounds)) {
        Fail(step, "the livewell did not take the fish");
        return false;
      }
      return true;
    case ScriptStep::LakeClock:
      if (!world_.lakeClock || !world_.lakeClock(step.value)) {
        Fail(step, "no lake to set the clock of");
        return false;
      }
      return true;
    case ScriptStep::Note: {
      std::string shown, error;
      int32_t value = 0;
      if (step.value != 0) {
        if (!world_.widgetText || !world_.widgetText(static_cast<uint32_t>(step.value), &shown)) {
          Fail(step, "widget " + std::to_string(step.value) + " is not on screen");
          return false;
        }
        // A list's rows on the note's one line.
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at)) shown.replace(at, 1, " | ");
      } else if (world_.state && world_.state(step.what, &value)) {
        shown = std::to_string(value);
      } else {
        Fail(step, "no state \"" + step.what + "\" now");
        return false;
      }
      // The line written is the source, then its value (as "#5 a | b" or "hooked 1"), added to the
      // named file.
      if (!world_.note || !world_.note(step.text, step.what + " " + shown, error)) {
        Fail(step, "note \"" + step.text + "\": " + error);
        return false;
      }
      return true;
    }
    case ScriptStep::Shot: {
      std::string error;
      if (!world_.shot(step.text, error)) {
        Fail(step, "shot \"" + step.text + "\": " + error);
        return false;
      }
      return true;
    }
  }
  return true;
}
