// The configuration reader on arbitrary file contents, checked against a plain model of the
// file syntax: lines of at most 512 characters (longer ones continue as the next line), words
// separated by runs of spaces, key and value cut to 256 characters, the first occurrence of a
// key winning, at most 256 entries. The number readers are checked on every value read back.
#include <climits>
#include <cmath>
#include <vector>

#include "fuzz_common.h"
#include "config.h"

namespace {

using namespace fuzz;

struct Entry {
  std::string key, text;
};

FUZZ_ORACLE std::vector<Entry> Model(const uint8_t* data, size_t size) {
  std::vector<Entry> entries;
  size_t i = 0;
  while (entries.size() < size_t(CONFIG_MAX_ENTRIES) && i < size) {
    // What one line read returns: up to the line feed, at most CONFIG_MAX_LINE bytes.
    size_t start = i;
    while (i < size && i - start < size_t(CONFIG_MAX_LINE)) {
      if (data[i++] == '\n') break;
    }
    std::string line(reinterpret_cast<const char*>(data + start), i - start);
    line.resize(strlen(line.c_str()));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::vector<std::string> words;
    size_t p = 0;
    while (words.size() < 2) {
      while (p < line.size() && line[p] == ' ') ++p;
      if (p == line.size()) break;
      size_t b = p;
      while (p < line.size() && line[p] != ' ') ++p;
      words.push_back(line.substr(b, p - b).substr(0, CONFIG_MAX_TEXT));
    }
    if (words.size() == 2) entries.push_back({words[0], words[1]});
  }
  return entries;
}

FUZZ_ORACLE int ModelInt(const std::string& s) {
  size_t p = 0;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  long long v = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p) {
    v = v * 10 + (s[p] - '0');
    if (v > 1LL << 40) v = 1LL << 40;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

const char* const KEYS[] = {"WriteLog", "UCI_LimitStrength", "UCI_Elo", "LimitKNPS", "HashMB"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = TempFile("config");
  WriteFile(path, data, size);
  ReadConfig(path);
  std::vector<Entry> model = Model(data, size);
  FUZZ_CHECK(g_config.m_used == int(model.size()), "%d entries, model has %zu", g_config.m_used,
             model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    const ConfigEntry& e = g_config.m_entries[i];
    FUZZ_CHECK(memchr(e.m_key, 0, sizeof e.m_key) && memchr(e.m_text, 0, sizeof e.m_text),
               "entry %zu not terminated", i);
    FUZZ_CHECK(model[i].key == e.m_key, "entry %zu key [%s], model [%s]", i, e.m_key,
               model[i].key.c_str());
    FUZZ_CHECK(model[i].text == e.m_text, "entry %zu text [%s], model [%s]", i, e.m_text,
               model[i].text.c_str());
  }

  // Lookups: the first occurrence wins; numbers come from the leading characters.
  std::vector<std::string> keys(std::begin(KEYS), std::end(KEYS));
  for (const Entry& e : model) keys.push_back(e.key);
  for (const std::string& key : keys) {
    const Entry* first = nullptr;
    for (const Entry& e : model)
      if (e.key == key) {
        first = &e;
        break;
      }
    int i = GetConfigInt(key.c_str(), -12345);
    double d = GetConfigDouble(key.c_str(), -0.5);
    if (first == nullptr) {
      FUZZ_CHECK(i == -12345 && d == -0.5, "absent key %s gives %d / %g", key.c_str(), i, d);
      continue;
    }
    FUZZ_CHECK(i == ModelInt(first->text), "%s = [%s] reads as %d, model %d", key.c_str(),
               first->text.c_str(), i, ModelInt(first->text));
    FUZZ_CHECK(std::isfinite(d), "%s = [%s] reads as %g", key.c_str(), first->text.c_str(), d);
    // A plain integer of few digits is exact as a double.
    const std::string& t = first->text;
    size_t digits = t.find_first_not_of("0123456789", t[0] == '-' || t[0] == '+' ? 1 : 0);
    size_t lead = t[0] == '-' || t[0] == '+' ? 1 : 0;
    size_t end = digits == std::string::npos ? t.size() : digits;
    if (end > lead && end - lead <= 9 &&
        (end == t.size() || (t[end] != '.' && t[end] != 'e' && t[end] != 'E')))
      FUZZ_CHECK(d == double(ModelInt(t)), "%s = [%s] reads as %g", key.c_str(), t.c_str(), d);
  }
  return 0;
}
