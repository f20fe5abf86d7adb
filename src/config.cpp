// Each line split into its first two words, cut to the stored length; looked up in file order.
#include "config.h"

#include <cstdio>
#include <cstring>

#include "platform.h"
#include "text.h"

// Loads key and value pairs into one global table and answers numeric lookups from it, parsing the
// stored text at each call. Until ReadConfig has run the table is empty and the getters return
// their defaults.
Config g_config;

namespace {

// dst needs CONFIG_MAX_TEXT + 1 bytes: a 300-character word keeps its first 256, with the
// terminator at index 256.
void CopyText(char* dst, const char* src) {
  size_t length = strlen(src);
  if (length > size_t(CONFIG_MAX_TEXT)) length = size_t(CONFIG_MAX_TEXT);
  memcpy(dst, src, length);
  dst[length] = 0;
}

const ConfigEntry* FindConfig(const char* key) {
  for (int i = 0; i < g_config.m_used; ++i)
    if (strcmp(g_config.m_entries[i].m_key, key) == 0) return &g_config.m_entries[i];
  return nullptr;
}

}  // namespace

void ReadConfig(const char* path) {
  g_config.m_used = 0;
  FILE* file = fopen(path, "r");
  if (file == nullptr) return;
  char line[CONFIG_MAX_LINE + 1];
  while (g_config.m_used < CONFIG_MAX_ENTRIES && ReadLine(file, line, CONFIG_MAX_LINE) > 0) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
    char* words[2];
    if (SplitWords(line, words, 2) < 2) continue;
    // Taken only after the word check, so a skipped line uses up no entry.
    ConfigEntry& entry = g_config.m_entries[g_config.m_used++];
    CopyText(entry.m_key, words[0]);
    CopyText(entry.m_text, words[1]);
  }
  fclose(file);
}

// def covers only a missing key; a stored text goes to ParseInt whatever it holds.
int GetConfigInt(const char* key, int def) {
  const ConfigEntry* entry = FindConfig(key);
  return entry != nullptr ? ParseInt(entry->m_text) : def;
}

double GetConfigDouble(const char* key, double def) {
  const ConfigEntry* entry = FindConfig(key);
  return entry != nullptr ? ParseDouble(entry->m_text) : def;
}
