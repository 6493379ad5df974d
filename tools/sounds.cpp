// The synthesised sounds: the start-up jingle and the game's three effects.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

#include "tools/assets.h"

namespace {

constexpr float Tau = 2 * std::numbers::pi_v<float>;
constexpr int Rate = 44100;

Wave Silence(float seconds) {
    Wave wave;
    wave.rate = Rate;
    wave.samples.assign(static_cast<size_t>(seconds * Rate), 0.0f);
    return wave;
}

// The same noise on every run: a plain linear congruential generator.
struct Noise {
    uint32_t state = 0x2545F491u;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// A square wave with its corners rounded off, so it buzzes without harsh aliasing.
float SoftSquare(float phase, float hardness) {
    return std::tanh(hardness * std::sin(phase)) / std::tanh(hardness);
}

float Decay(float t, float attack, float tau) {
    float rise = attack > 0 ? std::min(t / attack, 1.0f) : 1.0f;
    return rise * std::exp(-t / tau);
}

// Scales to the given peak and smooths both ends so nothing clicks.
void Finish(Wave& wave, float peak) {
    float loudest = 0;
    for (float s : wave.samples) loudest = std::max(loudest, std::abs(s));
    if (loudest <= 0) return;
    size_t n = wave.samples.size();
    size_t edge = std::min<size_t>(n / 2, Rate / 500);
    for (size_t i = 0; i < n; ++i) {
        float gain = peak / loudest;
        if (i < edge) gain *= static_cast<float>(i) / edge;
        if (n - 1 - i < edge) gain *= static_cast<float>(n - 1 - i) / edge;
        wave.samples[i] *= gain;
    }
}

// A struck bell-like note: a pure tone with a short-lived bright overtone and a clink on top.
void AddBell(Wave& wave, float start, float hertz, float tau, float level) {
    size_t first = static_cast<size_t>(start * Rate);
    for (size_t i = first; i < wave.samples.size(); ++i) {
        float t = static_cast<float>(i - first) / Rate;
        float body = std::sin(Tau * hertz * t) * Decay(t, 0.003f, tau);
        float octave = 0.35f * std::sin(Tau * 2 * hertz * t) * Decay(t, 0.002f, tau * 0.5f);
        float clink = 0.2f * std::sin(Tau * 3.76f * hertz * t) * Decay(t, 0.001f, 0.04f);
        wave.samples[i] += level * (body + octave + clink);
    }
}

void Put16(std::ofstream& out, uint16_t v) {
    char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}

void Put32(std::ofstream& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

Wave MakeJingle() {
    // A rising major arpeggio that rings out on its top note and a chord under it.
    Wave wave = Silence(1.1f);
    const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
    for (int i = 0; i < 4; ++i) AddBell(wave, 0.075f * i, notes[i], i == 3 ? 0.32f : 0.16f, 1.0f);
    AddBell(wave, 0.3f, 1318.5f, 0.3f, 0.45f);
    AddBell(wave, 0.3f, 1568.0f, 0.3f, 0.45f);
    AddBell(wave, 0.3f, 523.25f, 0.35f, 0.5f);
    Finish(wave, 0.8f);
    return wave;
}

Wave MakeLetterHit() {
    // A quick upward blip that settles on a bright buzzing ping.
    Wave wave = Silence(0.3f);
    float phase = 0;
    for (size_t i = 0; i < wave.samples.size(); ++i) {
        float t = static_cast<float>(i) / Rate;
        float hertz = t < 0.035f ? 660 + (1320 - 660) * (t / 0.035f) : 1320;
        phase += Tau * hertz / Rate;
        float tone = 0.6f * SoftSquare(phase, 2.5f) + 0.4f * std::sin(2 * phase);
        wave.samples[i] = tone * Decay(t, 0.002f, 0.07f);
    }
    Finish(wave, 0.75f);
    return wave;
}

Wave MakeShot() {
    // A falling zap with a puff of noise at its start.
    Wave wave = Silence(0.24f);
    Noise noise;
    float phase = 0;
    for (size_t i = 0; i < wave.samples.size(); ++i) {
        float t = static_cast<float>(i) / Rate;
        float hertz = 200 + 1400 * std::exp(-t / 0.045f);
        phase += Tau * hertz / Rate;
        float zap = SoftSquare(phase, 3) * Decay(t, 0.001f, 0.09f);
        float puff = 0.5f * noise.Next() * Decay(t, 0.0005f, 0.012f);
        wave.samples[i] = zap + puff;
    }
    Finish(wave, 0.7f);
    return wave;
}

Wave MakeClick() {
    // A short wooden tick: a high ping over a low knock.
    Wave wave = Silence(0.07f);
    Noise noise;
    for (size_t i = 0; i < wave.samples.size(); ++i) {
        float t = static_cast<float>(i) / Rate;
        float ping = std::sin(Tau * 1900 * t) * Decay(t, 0.0005f, 0.012f);
        float knock = 0.8f * std::sin(Tau * 620 * t) * Decay(t, 0.001f, 0.02f);
        float tap = 0.25f * noise.Next() * Decay(t, 0.0002f, 0.003f);
        wave.samples[i] = ping + knock + tap;
    }
    Finish(wave, 0.7f);
    return wave;
}

bool SaveWave(const Wave& wave, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const uint32_t bytes = static_cast<uint32_t>(wave.samples.size() * 2);
    out.write("RIFF", 4);
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, static_cast<uint32_t>(wave.rate));
    Put32(out, static_cast<uint32_t>(wave.rate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, bytes);
    for (float s : wave.samples) {
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767);
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    out.close();
    return !out.fail();
}
