// The start-up configuration file, Vorkin.ini: "KEY VALUE" lines read once, looked up by key.
#pragma once

constexpr const char* CONFIG_FILE_NAME = "Vorkin.ini";
constexpr int CONFIG_MAX_ENTRIES = 256;
constexpr int CONFIG_MAX_TEXT = 256;  // characters stored of a key or a value
constexpr int CONFIG_MAX_LINE = 512;  // characters read per line; longer lines continue

struct ConfigEntry {
  char m_key[CONFIG_MAX_TEXT + 1];
  char m_text[CONFIG_MAX_TEXT + 1];
};

struct Config {
  ConfigEntry m_entries[CONFIG_MAX_ENTRIES];
  int m_used;
};

extern Config g_config;

// Fills g_config from the file; a missing or unreadable file leaves it empty. Entries after the
// table is full are dropped (the first occurrence of a key wins anyway). No output.
void ReadConfig(const char* path = CONFIG_FILE_NAME);
int GetConfigInt(const char* key, int def);
double GetConfigDouble(const char* key, double def);
