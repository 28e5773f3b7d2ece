// The settings refusal both native hosts share: the first wrong setting, then the host's own
// word on its display, then the sound in the host's own forms; every value echoed escaped and
// cut short. Built natively and for Windows, so both hosts run the same table.
#include "native/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/settings_cases.hpp"

namespace kx590 {
namespace {

Settings read(const test::SettingsRefusalCase& c) {
    SettingValues values;
    if (!c.columns.empty()) values.kx590_columns = c.columns.c_str();
    if (!c.lang.empty()) values.kx590_lang = c.lang.c_str();
    if (!c.audio.empty()) values.kx590_audio = c.audio.c_str();
    return read_settings(values);
}

// A host whose every output can be had but a WAV file in /nowhere.
const HostSound fake_sound{
    "default, alsa:NAME, wav:PATH or none",
    true,
    [](const AudioChoice& choice) -> std::optional<std::string> {
        if (choice.kind == AudioChoice::Kind::wav && choice.name.starts_with("/nowhere/")) return "no such folder";
        return std::nullopt;
    },
};

TEST(SettingsRefusal, TheSharedTable) {
    for (const test::SettingsRefusalCase& c : test::settings_refusal_cases()) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(settings_refusal(read(c), fake_sound).value_or(""), test::refusal_for(c, std::string(fake_sound.forms)));
    }
}

TEST(SettingsRefusal, TheHostsOwnPartsComeInTheirPlace) {
    SettingValues values;
    values.kx590_audio = "speaker";
    const std::string dumb = "this display cannot show the screen";
    EXPECT_EQ(settings_refusal(read_settings(values), fake_sound, dumb), dumb) << "the display before the sound";
    values.kx590_columns = "60";
    EXPECT_EQ(settings_refusal(read_settings(values), fake_sound, dumb), "KX590_COLUMNS=60: the screen is 40 or 80 columns wide")
        << "a wrong setting before the display";

    // The host's check of its output, with the value echoed as every other.
    values = {};
    const std::string far = "wav:/nowhere/" + std::string(100, 'w') + ".wav";
    values.kx590_audio = far.c_str();
    EXPECT_EQ(settings_refusal(read_settings(values), fake_sound),
              "KX590_AUDIO=" + far.substr(0, echoed_value_limit) + "...: no such folder");

    // A host without ALSA names takes only its default device.
    const HostSound default_only{"default, wav:PATH or none", false, nullptr};
    for (const char* taken : {"", "default", "alsa:default", "none", "wav:/nowhere/t.wav"}) {
        values.kx590_audio = taken;
        EXPECT_FALSE(settings_refusal(read_settings(values), default_only)) << taken;
    }
    values.kx590_audio = "alsa:hw:0";
    EXPECT_EQ(settings_refusal(read_settings(values), default_only),
              "KX590_AUDIO=alsa:hw:0: not a sound setting; use default, wav:PATH or none");
    EXPECT_FALSE(settings_refusal(read_settings(values), fake_sound));
}

TEST(SettingsRefusal, EndsTheProgramWithOneLine) {
    EXPECT_EQ(refusal_line("KX590_LANG=de: the screens are in en (English) or ru (Russian)"),
              "kx590: KX590_LANG=de: the screens are in en (English) or ru (Russian)\n");
    EXPECT_EQ(refusal_status, 2);
}

}  // namespace
}  // namespace kx590
