/*
 * Writes sample blocks into WAV files in a temporary folder and reads the bytes back through
 * read_wav, to show that the file on disk is readable at each stage, even after a death between
 * samples and header. The reader is then tried on damaged copies of a good file. find_notes gets
 * waves that synthesise builds from a known list of tones, so the pitch, onset and length it
 * measures can be compared with what went in.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "tests/support/temp_files.hpp"
#include "tests/support/wav_analysis.hpp"
#include "host/wav_file.hpp"

namespace kx590 {
namespace {

using test::slurp;
using test::TempDir;

namespace fs = std::filesystem;

TEST(WavFile, IsCompleteAndValidAfterEveryBlock) {
    TempDir dir;
    const fs::path file = dir.path / "tune.wav";
    auto wav = WavFile::create(file.c_str(), 44100);
    ASSERT_TRUE(wav);

    // The file is read by its path while wav is still open, so a header or samples held back in
    // memory would show as missing.
    auto empty = read_wav(slurp(file));
    ASSERT_TRUE(empty) << "valid before the first sample";
    EXPECT_TRUE(empty->complete);
    EXPECT_TRUE(empty->samples.empty());

    std::vector<std::int16_t> all;
    for (int block = 0; block < 5; ++block) {
        std::vector<std::int16_t> samples(300 + 7 * block);
        // Block and position are both in the value and the sign alternates: block 2, sample 3 is
        // -2003. A lost, repeated or swapped block therefore breaks the comparison. The largest
        // magnitude, 4327, fits 16 bits.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>((block * 1000 + int(i)) * (i % 2 ? -1 : 1));
        ASSERT_TRUE(wav->append(samples));
        all.insert(all.end(), samples.begin(), samples.end());

        const auto back = read_wav(slurp(file));
        ASSERT_TRUE(back) << "block " << block;
        EXPECT_TRUE(back->complete);
        EXPECT_EQ(back->sample_rate, 44100u);
        EXPECT_EQ(back->samples, all);
    }
    EXPECT_EQ(wav->samples_written(), all.size());
}

TEST(WavFile, CutOffBetweenSamplesAndHeaderIsStillValid) {
    TempDir dir;
    const fs::path file = dir.path / "cut.wav";
    auto wav = WavFile::create(file.c_str(), 48000);
    ASSERT_TRUE(wav);
    const std::vector<std::int16_t> samples(100, 1234);
    ASSERT_TRUE(wav->append(samples));
    // A block that reached the disk while the header did not: the program died in between.
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(64, '\x55');

    // The 64 bytes went in behind the writer's back, so its count and the header still say 100
    // samples. read_wav returns those 100 and reports the longer file as not complete.
    const auto back = read_wav(slurp(file));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->complete);
    EXPECT_EQ(back->samples, samples);

    // The signal handler's finalising writes only what was counted.
    wav->finalise_from_signal();
    EXPECT_EQ(read_wav(slurp(file))->samples, samples);
}

TEST(WavFile, AnUnwritablePathGivesNoFile) {
    EXPECT_FALSE(WavFile::create("/nonexistent-dir/x.wav", 44100));
}

// A FIFO (with a reader or none: no open may wait for one) and a device are no files to seek in.
TEST(WavFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const auto fifo = dir.path / "fifo.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    EXPECT_FALSE(WavFile::create(fifo.c_str(), 44100, &why));
    EXPECT_EQ(why, "not a regular file");
    // Without a reader, a non-blocking open for writing fails anyway; with one it succeeds, so now
    // the refusal has to come from the file's type. O_NONBLOCK lets this end open at once though
    // nobody is writing.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    why.clear();
    EXPECT_FALSE(WavFile::create(fifo.c_str(), 44100, &why));
    EXPECT_EQ(why, "not a regular file");
    close(reader);
    why.clear();
    EXPECT_FALSE(WavFile::create("/dev/null", 44100, &why));
    EXPECT_EQ(why, "not a regular file");
}

TEST(ReadWav, RejectsWhatIsNotA16BitMonoWav) {
    TempDir dir;
    const fs::path file = dir.path / "ok.wav";
    WavFile::create(file.c_str(), 44100)->append(std::vector<std::int16_t>(10, 5));
    const std::string good = slurp(file);
    ASSERT_TRUE(read_wav(good));

    // Bytes 22, 34 and 4 are the low bytes of the channel count, the bits per sample and the RIFF
    // size. Raising the size by 2 makes the header promise more than the file holds, as does
    // cutting off the last sample.
    std::string stereo = good;
    stereo[22] = 2;
    std::string eight_bit = good;
    eight_bit[34] = 8;
    std::string long_riff = good;
    long_riff[4] = static_cast<char>(static_cast<unsigned char>(long_riff[4]) + 2);
    const std::string cases[] = {"", "RIFF", good.substr(0, 30), good.substr(0, good.size() - 2), stereo, eight_bit,
                                 long_riff, "RIFX" + good.substr(4)};
    for (const std::string& bytes : cases) EXPECT_FALSE(read_wav(bytes)) << bytes.size() << " bytes";
}

// Synthetic recordings, sine or band-limited square waves: tones joined with continuous phase,
// as a speaker changes pitch, and silences between some of them.
struct Tone {
    double hz;  // 0 for silence
    double seconds;
};

std::vector<std::int16_t> synthesise(const std::vector<Tone>& tones, std::uint32_t rate, bool square) {
    std::vector<std::int16_t> out;
    double phase = 0;
    double t = 0;
    for (const Tone& tone : tones) {
        const double end = t + tone.seconds;
        if (tone.hz == 0) phase = 0;
        // The end is reckoned from the start of the recording, so rounding does not add up from
        // tone to tone: an end at 0.2366 s and 44100 Hz is 10434.06 samples, and the loop stops at
        // 10435. The 1e-9 keeps a product a hair above a whole number from adding a sample.
        while (double(out.size()) < end * rate - 1e-9) {
            double v = 0;
            // A sine takes k = 1 alone, since 3 * hz is past its limit of 2 * hz. A square at 3520
            // Hz takes k = 1, 3 and 5; 7 would give 24640 Hz.
            if (tone.hz > 0) {
                // A square wave's odd harmonics up to 18 kHz, each with its own sine.
                for (int k = 1; k * tone.hz < (square ? 18000 : tone.hz * 2); k += 2)
                    v += std::sin(2 * std::numbers::pi * k * phase) / k;
                if (square) v *= 4 / std::numbers::pi;
                phase += tone.hz / rate;
                // Dropping whole cycles leaves every harmonic unchanged, because k is a whole
                // number.
                phase -= std::floor(phase);
            }
            out.push_back(static_cast<std::int16_t>(std::lround(8000 * v)));
        }
        t = end;
    }
    return out;
}

TEST(FindNotes, MeasuresPitchAndOnsetOfEachNote) {
    const std::vector<Tone> tones = {{0, 0.010},     {392.11, 0.2266}, {587.19, 0.2266}, {740.19, 0.1},
                                     {784.47, 0.4549}, {0, 0.030},      {622.09, 0.05},   {3520.0, 0.08},
                                     {0, 0.020},       {65.4, 0.3},     {0, 0.010}};
    for (const std::uint32_t rate : {44100u, 48000u}) {
        for (const bool square : {false, true}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (square ? "square" : "sine"));
            const auto notes = find_notes(synthesise(tones, rate, square), rate);
            std::vector<Tone> sounding;
            std::vector<double> onsets;
            double t = 0;
            // Silence moves the clock but adds no expected note: the first three onsets are 0.010,
            // 0.2366 and 0.4632 s.
            for (const Tone& tone : tones) {
                if (tone.hz > 0) sounding.push_back(tone), onsets.push_back(t);
                t += tone.seconds;
            }
            ASSERT_EQ(notes.size(), sounding.size());
            for (std::size_t i = 0; i < notes.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "note " << i + 1 << " at " << sounding[i].hz << " Hz");
                EXPECT_NEAR(notes[i].hz, sounding[i].hz, 0.05);
                EXPECT_NEAR(notes[i].onset_s, onsets[i], 0.00005);
                // A note that goes silent ends at its last loud sample.
                EXPECT_NEAR(notes[i].length_s, sounding[i].seconds, 0.00005 + 1.0 / rate);
            }
        }
    }
}

TEST(FindNotes, SilenceHasNoNotes) {
    EXPECT_TRUE(find_notes(std::vector<std::int16_t>(44100, 0), 44100).empty());
    EXPECT_TRUE(find_notes(std::vector<std::int16_t>(44100, 300), 44100).empty()) << "below the sound level";
}

}  // namespace
}  // namespace kx590
