#include "tests/support/wav_analysis.hpp"

#include <cmath>
#include <cstdlib>

namespace kx590 {
namespace {

std::uint32_t get32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Louder than this is sound; a quieter stretch this long is silence.
constexpr int sound_threshold = 655;  // 2% of full scale
constexpr double silence_s = 0.001;
// Successive half cycles of one note differ by less than this; a semitone is 6%.
constexpr double same_pitch = 0.03;
// Fewer crossings than this are the seam between two notes, not a note.
constexpr std::size_t min_crossings = 4;

struct Span {
    std::size_t begin, end;
};

std::vector<Span> sound_spans(std::span<const std::int16_t> x, std::size_t min_silence) {
    std::vector<Span> spans;
    std::size_t i = 0;
    while (i < x.size()) {
        while (i < x.size() && std::abs(x[i]) <= sound_threshold) ++i;
        if (i == x.size()) break;
        Span span{i, i + 1};
        std::size_t quiet = 0;
        for (; i < x.size() && quiet < min_silence; ++i) {
            if (std::abs(x[i]) > sound_threshold) {
                quiet = 0;
                span.end = i + 1;
            } else {
                ++quiet;
            }
        }
        spans.push_back(span);
    }
    return spans;
}

// Zero crossings in samples, placed between the two samples around them by linear interpolation.
std::vector<double> zero_crossings(std::span<const std::int16_t> x, Span span) {
    std::vector<double> out;
    std::size_t last = span.begin;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        if (x[i] == 0) continue;
        if (x[last] != 0 && (x[last] > 0) != (x[i] > 0)) {
            const double a = x[last];
            const double b = x[i];
            out.push_back(double(last) + a / (a - b) * double(i - last));
        }
        last = i;
    }
    return out;
}

// Crossing number n = offset + slope x t, fitted over one note's crossings.
struct PhaseLine {
    double offset, slope;
};

PhaseLine fit(const std::vector<double>& t, std::size_t first, std::size_t last) {
    const double count = double(last - first + 1);
    double mean_t = 0, mean_n = 0;
    for (std::size_t k = first; k <= last; ++k) mean_t += t[k], mean_n += double(k);
    mean_t /= count;
    mean_n /= count;
    double stt = 0, stn = 0;
    for (std::size_t k = first; k <= last; ++k) {
        stt += (t[k] - mean_t) * (t[k] - mean_t);
        stn += (t[k] - mean_t) * (double(k) - mean_n);
    }
    const double slope = stn / stt;
    return {mean_n - slope * mean_t, slope};
}

}  // namespace

std::optional<WavSamples> read_wav(std::string_view b) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
    const std::uint64_t riff_end = std::uint64_t{get32(b, 4)} + 8;
    if (riff_end > b.size()) return std::nullopt;
    std::optional<WavSamples> out;
    bool have_format = false;
    for (std::size_t at = 12; at + 8 <= riff_end;) {
        const std::string_view id = b.substr(at, 4);
        const std::uint64_t size = get32(b, at + 4);
        const std::size_t body = at + 8;
        if (body + size > riff_end) return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || get16(b, body) != 1 || get16(b, body + 2) != 1 || get16(b, body + 14) != 16)
                return std::nullopt;
            out.emplace();
            out->sample_rate = get32(b, body + 4);
            have_format = true;
        } else if (id == "data") {
            if (!have_format || size % 2 != 0) return std::nullopt;
            out->samples.resize(size / 2);
            for (std::size_t i = 0; i < out->samples.size(); ++i)
                out->samples[i] = static_cast<std::int16_t>(get16(b, body + 2 * i));
            out->complete = body + size == b.size() && riff_end == b.size();
            return out;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::vector<HeardNote> find_notes(std::span<const std::int16_t> x, std::uint32_t rate) {
    std::vector<HeardNote> notes;
    const auto min_silence = static_cast<std::size_t>(std::max(1.0, silence_s * rate));
    for (const Span span : sound_spans(x, min_silence)) {
        const std::vector<double> t = zero_crossings(x, span);
        // Runs of crossings at one spacing; the half cycle in which the pitch changes
        // belongs to neither run.
        struct Run {
            std::size_t first, last;
        };
        std::vector<Run> runs;
        Run run{0, 0};
        double mean = 0;
        for (std::size_t k = 1; k < t.size(); ++k) {
            const double half = t[k] - t[k - 1];
            if (run.last == run.first || std::abs(half - mean) <= same_pitch * mean) {
                const double n = double(run.last - run.first);
                mean = (mean * n + half) / (n + 1);
                run.last = k;
            } else {
                if (run.last - run.first + 1 >= min_crossings) runs.push_back(run);
                run = {k, k};
                mean = 0;
            }
        }
        if (!t.empty() && run.last - run.first + 1 >= min_crossings) runs.push_back(run);

        std::vector<PhaseLine> lines;
        for (const Run& r : runs) lines.push_back(fit(t, r.first, r.last));
        const std::size_t first_note = notes.size();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            double onset = double(span.begin);
            if (i > 0) {
                // Where the phase of the note before runs into this one's.
                onset = (lines[i].offset - lines[i - 1].offset) / (lines[i - 1].slope - lines[i].slope);
            } else {
                // Out of silence a tone begins at the start of its cycle, the crossing before
                // the first one found; a slow tone takes a while to grow loud after it.
                const double cycle_start = (-1.0 - lines[0].offset) / lines[0].slope;
                if (runs[0].first == 0 && cycle_start <= onset && cycle_start >= onset - 1.0 / lines[0].slope)
                    onset = cycle_start;
            }
            notes.push_back({onset / rate, 0.0, lines[i].slope * rate / 2.0});
        }
        for (std::size_t i = first_note; i < notes.size(); ++i) {
            const double end = i + 1 < notes.size() ? notes[i + 1].onset_s : double(span.end) / rate;
            notes[i].length_s = end - notes[i].onset_s;
        }
    }
    return notes;
}

}  // namespace kx590
