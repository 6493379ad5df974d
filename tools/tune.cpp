// The tool's one tune: four bars over four synthesised sampled loops (a bass, a lead, a kick and
// a hat), written as a four-channel module: 31 sample records, an order list, 64-row patterns of
// four-byte cells, then the signed 8-bit samples.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tools/assets.h"

namespace {

constexpr float Tau = 2 * std::numbers::pi_v<float>;
// The rate a sample plays at on the note C-2 (period 428), for which the samples are made.
constexpr float SampleRate = 8287;
constexpr int RowsPerBar = 16;
constexpr int Speed = 6;  // ticks a row: at 125 beats a minute, 120 ms a row

// Periods of the three octaves from C-1, a semitone apart.
constexpr std::array<int, 36> Periods{856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                      428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                      214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
enum Note { A1 = 9, C2 = 12, D2 = 14, E2 = 16, F1 = 5, F2 = 17, G1 = 7, G2 = 19, A2 = 21, B2 = 23,
            C3 = 24, D3 = 26, E3 = 28 };

struct Sample {
    std::vector<int8_t> data;  // an even count
    int volume = 64;
    bool looped = false;
};

enum Instrument { Bass = 1, Lead, Kick, Hat };

std::vector<int8_t> Quantised(const std::vector<float>& wave, float peak) {
    std::vector<int8_t> data;
    for (float s : wave) data.push_back(static_cast<int8_t>(std::lround(std::clamp(s * peak, -1.0f, 1.0f) * 127)));
    if (data.size() % 2 != 0) data.push_back(0);
    return data;
}

// One cycle of a rounded square with a little of its octave: loops into a steady buzz.
Sample BassLoop() {
    std::vector<float> wave(64);
    for (size_t i = 0; i < wave.size(); ++i) {
        const float phase = Tau * static_cast<float>(i) / wave.size();
        wave[i] = std::tanh(3 * std::sin(phase)) / std::tanh(3.0f) * 0.8f + 0.2f * std::sin(2 * phase);
    }
    return {Quantised(wave, 0.9f), 44, true};
}

// One cycle of a sine with its octave and twelfth: a soft organ-like lead.
Sample LeadLoop() {
    std::vector<float> wave(32);
    for (size_t i = 0; i < wave.size(); ++i) {
        const float phase = Tau * static_cast<float>(i) / wave.size();
        wave[i] = 0.7f * std::sin(phase) + 0.2f * std::sin(2 * phase) + 0.1f * std::sin(3 * phase);
    }
    return {Quantised(wave, 1.0f), 34, true};
}

// A sine falling from 150 Hz to 45 Hz as it dies away.
Sample KickHit() {
    std::vector<float> wave(static_cast<size_t>(0.25f * SampleRate));
    float phase = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = static_cast<float>(i) / SampleRate;
        phase += Tau * (45 + 105 * std::exp(-t / 0.04f)) / SampleRate;
        wave[i] = std::sin(phase) * std::exp(-t / 0.08f);
    }
    return {Quantised(wave, 1.0f), 64, false};
}

// A short burst of the same noise on every run.
Sample HatHit() {
    std::vector<float> wave(static_cast<size_t>(0.06f * SampleRate));
    uint32_t state = 0x2545F491u;
    for (size_t i = 0; i < wave.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        wave[i] = noise * std::exp(-static_cast<float>(i) / SampleRate / 0.015f);
    }
    return {Quantised(wave, 0.8f), 20, false};
}

struct Cell {
    int note = -1;  // into Periods; -1 none
    int instrument = 0;
    int effect = 0;
    int parameter = 0;
};
using Pattern = std::array<std::array<Cell, 4>, 64>;

// C, A minor, F, G: a broken chord on the lead, the root twice on the bass, the kick on the beat
// and the hat between.
Pattern Bar(int bar) {
    static constexpr int Roots[4] = {C2, A1, F1, G1};
    static constexpr int Melodies[4][8] = {{E2, G2, C3, G2, E2, G2, C3, D3},
                                           {E2, A2, C3, A2, E2, A2, C3, E3},
                                           {F2, A2, C3, A2, F2, A2, C3, D3},
                                           {D2, G2, B2, G2, D2, G2, B2, D3}};
    Pattern pattern{};
    for (int row = 0; row < RowsPerBar; ++row) {
        if (row % 2 == 0) pattern[row][1] = {Melodies[bar][row / 2], Lead};
        if (row % 8 == 0) pattern[row][0] = {Roots[bar], Bass};
        if (row % 4 == 0) pattern[row][3] = {C2, Kick};
        if (row % 4 == 2) pattern[row][2] = {C2, Hat};
    }
    pattern[0][2] = {-1, 0, 0xF, Speed};
    pattern[RowsPerBar - 1][2] = {-1, 0, 0xD, 0};
    return pattern;
}

void PutBE16(std::string& bytes, int value) {
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(value & 0xFF));
}

void PutSampleRecord(std::string& bytes, const Sample& sample, const std::string& name) {
    std::string record = name.substr(0, 22);
    record.resize(22, '\0');
    const int words = static_cast<int>(sample.data.size() / 2);
    PutBE16(record, words);
    record.push_back(0);  // no finetune
    record.push_back(static_cast<char>(sample.volume));
    PutBE16(record, 0);
    PutBE16(record, sample.looped ? words : 1);
    bytes += record;
}

void PutCell(std::string& bytes, const Cell& cell) {
    const int period = cell.note < 0 ? 0 : Periods[cell.note];
    bytes.push_back(static_cast<char>((cell.instrument & 0xF0) | ((period >> 8) & 0x0F)));
    bytes.push_back(static_cast<char>(period & 0xFF));
    bytes.push_back(static_cast<char>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F)));
    bytes.push_back(static_cast<char>(cell.parameter));
}

}  // namespace

std::string MakeTune() {
    const Sample samples[4] = {BassLoop(), LeadLoop(), KickHit(), HatHit()};
    const char* names[4] = {"bass", "lead", "kick", "hat"};
    std::string bytes = "fribbleworks tune";
    bytes.resize(20, '\0');
    for (int s = 0; s < 31; ++s) PutSampleRecord(bytes, s < 4 ? samples[s] : Sample{{}, 0, false}, s < 4 ? names[s] : "");
    constexpr int Bars = 4;
    bytes.push_back(Bars);
    bytes.push_back(127);
    for (int i = 0; i < 128; ++i) bytes.push_back(static_cast<char>(i < Bars ? i : 0));
    bytes += "M.K.";
    for (int bar = 0; bar < Bars; ++bar) {
        for (const auto& row : Bar(bar)) {
            for (const Cell& cell : row) PutCell(bytes, cell);
        }
    }
    for (const Sample& sample : samples) bytes.append(reinterpret_cast<const char*>(sample.data.data()), sample.data.size());
    return bytes;
}

bool SaveBytes(const std::string& bytes, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}
