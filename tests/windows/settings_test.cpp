// The console host's settings refusal: the shared table (tests/support/settings_cases.hpp) in
// this host's forms of KX590_AUDIO, which has no ALSA names, and its check of a WAV file.
#include "windows/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/settings_cases.hpp"

namespace kx590 {
namespace {

Settings with_audio(const char* audio) {
    SettingValues values;
    values.kx590_audio = audio;
    return read_settings(values);
}

TEST(ConsoleSettings, TheSharedRefusalTable) {
    for (const test::SettingsRefusalCase& c : test::settings_refusal_cases()) {
        SCOPED_TRACE(c.why);
        SettingValues values;
        if (!c.columns.empty()) values.kx590_columns = c.columns.c_str();
        if (!c.lang.empty()) values.kx590_lang = c.lang.c_str();
        if (!c.audio.empty()) values.kx590_audio = c.audio.c_str();
        EXPECT_EQ(refusal(read_settings(values)).value_or(""), test::refusal_for(c, "default, wav:PATH or none"));
    }
}

TEST(ConsoleSettings, OnlyTheDefaultDeviceAndAWavFileThatCanBeMade) {
    EXPECT_FALSE(refusal(with_audio("alsa:default")));
    EXPECT_EQ(refusal(with_audio("alsa:hw:0")), "KX590_AUDIO=alsa:hw:0: not a sound setting; use default, wav:PATH or none");
    const auto missing = refusal(with_audio("wav:Z:\\no\\such\\folder\\t.wav"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rfind("KX590_AUDIO=wav:Z:\\no\\such\\folder\\t.wav: ", 0), 0u) << *missing;
    ASSERT_TRUE(windows_audio(with_audio("none")));
    EXPECT_EQ(windows_audio(with_audio("none"))->kind, WindowsAudioChoice::Kind::none);
}

}  // namespace
}  // namespace kx590
