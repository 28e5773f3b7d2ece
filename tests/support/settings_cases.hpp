// The settings refusal's cases (native/settings), one table for both native hosts: the shared
// module's own test (tests/native, built natively and for Windows) runs it, and so do the
// terminal host's and the console host's tests against their own refusal. `{forms}` in a line
// stands for the host's forms of KX590_AUDIO.
#pragma once

#include <string>
#include <vector>

namespace kx590::test {

struct SettingsRefusalCase {
    const char* why;
    std::string columns;  // KX590_COLUMNS, or empty
    std::string lang;     // KX590_LANG, or empty
    std::string audio;    // KX590_AUDIO, or empty
    std::string line;     // the refusal, without "kx590: "; empty for none
};

inline std::vector<SettingsRefusalCase> settings_refusal_cases() {
    const std::string long_audio = "bad:" + std::string(301, 'x');  // 305 characters
    return {
        {"nothing set", "", "", "", ""},
        {"every setting right", "40", "en", "none", ""},
        {"a width the screen has not", "60", "", "", "KX590_COLUMNS=60: the screen is 40 or 80 columns wide"},
        {"a language it has not", "", "de", "", "KX590_LANG=de: the screens are in en (English) or ru (Russian)"},
        {"the first wrong setting only", "60", "de", "speaker", "KX590_COLUMNS=60: the screen is 40 or 80 columns wide"},
        {"a wrong setting before the sound", "", "EN", "speaker", "KX590_LANG=EN: the screens are in en (English) or ru (Russian)"},
        {"a sound of no form, echoed harmless", "", "", "speaker\x1b[2J",
         "KX590_AUDIO=speaker\\x1B[2J: not a sound setting; use {forms}"},
        {"a long value cut at 80 characters", "", "", long_audio,
         "KX590_AUDIO=bad:" + std::string(76, 'x') + "...: not a sound setting; use {forms}"},
        {"a long width too", std::string(300, '4'), "", "", "KX590_COLUMNS=" + std::string(80, '4') + "...: the screen is 40 or 80 columns wide"},
        {"a character never cut in two", std::string(79, 'x') + "ж", "", "",
         "KX590_COLUMNS=" + std::string(79, 'x') + "...: the screen is 40 or 80 columns wide"},
        {"bytes of no character escaped", "\x9b" "31m\x07", "", "", "KX590_COLUMNS=\\x9B31m\\x07: the screen is 40 or 80 columns wide"},
        {"a WAV file needs its path", "", "", "wav:", "KX590_AUDIO=wav:: not a sound setting; use {forms}"},
    };
}

// The case's line with the host's forms in it.
inline std::string refusal_for(const SettingsRefusalCase& c, const std::string& forms) {
    std::string line = c.line;
    if (const auto at = line.find("{forms}"); at != std::string::npos) line.replace(at, 7, forms);
    return line;
}

}  // namespace kx590::test
