/*
 * Offline effects that rewrite an interleaved float buffer in place, indexing samples as frame *
 * channels + channel. Chorus and flanger share one LFO-modulated delay; there are also echo,
 * gargle (amplitude modulation), a peaking equalizer, a comb-and-allpass reverb, a look-ahead
 * compressor and a tanh distortion. FX_Valid checks each parameter record against fixed ranges and
 * rejects NaN as well. FX_Apply runs the enabled effects of a bit set one after another in a fixed
 * order, each working on the previous one's output, and it ends with a fixed-room reverb when that
 * bit is set. Each channel is processed with its own state.
 */
#include "sound/Sound_DSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/Audio.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

// The LFO of chorus and flanger, -1..1; phase in cycles.
double Lfo(int wave, double phase) {
    // Keeps only the fractional part, so phase 1.25 plays as 0.25; the triangle is -1 at 0, 1 at
    // 0.5 and -1 again at 1.
    phase -= std::floor(phase);
    if (wave == 1) return std::sin(2 * kPi * phase);
    return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
}

// Degrees of the right LFO ahead of the left one.
double PhaseOffset(int phase) {
    // Phase 0..4 picks -180..180 degrees in 90-degree steps and returns it in cycles: phase 3
    // gives 90 / 360 = 0.25. Values out of range are clamped to the ends.
    static const double kDegrees[5] = {-180, -90, 0, 90, 180};
    return kDegrees[std::clamp(phase, 0, 4)] / 360.0;
}

// A delay line read at a fractional distance back (linear interpolation).
struct TDelay {
    std::vector<float> buf;
    std::size_t pos = 0;
    // At least two slots, so Read always has two neighbours to blend.
    explicit TDelay(std::size_t size) : buf(std::max<std::size_t>(size, 2), 0.0f) {}
    float Read(double back) const {
        // back counts frames before the next write position, clamped to 1..size-1, where 1 is the
        // last sample written. Example: size 10, pos 3, back 1.5 gives idx 11.5, i0 1, i1 2, frac
        // 0.5, which is the mean of the two most recent samples.
        back = std::clamp(back, 1.0, static_cast<double>(buf.size() - 1));
        const double idx = static_cast<double>(pos) - back + static_cast<double>(buf.size());
        const std::size_t i0 = static_cast<std::size_t>(idx) % buf.size();
        const std::size_t i1 = (i0 + 1) % buf.size();
        const double frac = idx - std::floor(idx);
        return static_cast<float>(buf[i0] * (1 - frac) + buf[i1] * frac);
    }
    void Write(float v) {
        buf[pos] = v;
        pos = (pos + 1) % buf.size();
    }
};

void ModulatedDelay(double wetdry, double depth, double feedback, double frequency, int wave, double delayMs, int phase,
                    TAudioPCM& pcm) {
    const int ch = pcm.channels;
    const int64_t frames = pcm.Frames();
    const double wet = wetdry / 100, fb = feedback / 100;
    // The delays are in frames. 16 ms at 44100 Hz is 705.6 frames, and depth 10 swings that by
    // ±10%, to 635..776 frames; maxBack leaves room for the longest swing.
    const double base = delayMs * pcm.rate / 1000.0;
    const double maxBack = base * (1 + depth / 100) + 4;
    for (int c = 0; c < ch; ++c) {
        // Each channel gets its own line, starting silent, so the channels never feed each other.
        TDelay line(static_cast<std::size_t>(maxBack) + 2);
        // Only the second channel is shifted by PhaseOffset; every other channel follows the
        // unshifted LFO.
        const double offset = c == 1 ? PhaseOffset(phase) : 0.0;
        for (int64_t n = 0; n < frames; ++n) {
            float& s = pcm.samples[static_cast<std::size_t>(n * ch + c)];
            const double lfo = Lfo(wave, frequency * static_cast<double>(n) / pcm.rate + offset);
            const double back = base * (1 + depth / 100 * lfo);
            const float delayed = line.Read(back);
            // The line stores the input plus fb times its delayed output, which forms the feedback
            // path; fb may be negative, down to -0.99.
            line.Write(static_cast<float>(s + fb * delayed));
            // Wet 0 leaves the input unchanged, and wet 100 outputs only the delayed signal.
            s = static_cast<float>((1 - wet) * s + wet * delayed);
        }
    }
}

// Peaking filter coefficients (b0, b1, b2, a1, a2), normalised by a0.
struct TBiquad {
    // The default coefficients pass the input through unchanged; x1, x2, y1 and y2 hold the last
    // two inputs and outputs.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float Run(float x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

TBiquad Peaking(double rate, double center, double semitones, double gainDb) {
    TBiquad q;
    // Capped just under half the rate so that w0 stays below pi and sin(w0), which divides in
    // alpha, is not zero.
    const double f0 = std::min(center, rate * 0.49);
    const double w0 = 2 * kPi * f0 / rate;
    // The peak gain is A squared: +6 dB gives A ≈ 1.41, which boosts the centre about twofold.
    const double A = std::pow(10.0, gainDb / 40);
    // Bandwidth in semitones becomes octaves, so 12 semitones is one octave.
    const double octaves = semitones / 12;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
    const double a0 = 1 + alpha / A;
    q.b0 = (1 + alpha * A) / a0;
    q.b1 = -2 * std::cos(w0) / a0;
    q.b2 = (1 - alpha * A) / a0;
    q.a1 = -2 * std::cos(w0) / a0;
    q.a2 = (1 - alpha / A) / a0;
    return q;
}

double FromDb(double db) { return std::pow(10.0, db / 20); }

void ReverbWith(double inGainDb, double mixDb, double timeMs, double ratio, TAudioPCM& pcm) {
    static const double kCombMs[4] = {29.7, 37.1, 41.1, 43.7};
    static const double kAllpassMs[2] = {5.0, 1.7};
    const int ch = pcm.channels;
    const int64_t frames = pcm.Frames();
    const double gin = FromDb(inGainDb);
    const double m = std::clamp(FromDb(mixDb), 0.0, 1.0);
    // Ratio 0.83 gives damp 0.085, a light low-pass on the comb feedback; lower ratios dull the
    // tail more, up to damp 0.475.
    const double damp = std::clamp(1.0 - ratio, 0.0, 0.95) * 0.5;
    for (int c = 0; c < ch; ++c) {
        struct RComb {
            std::vector<float> buf;
            std::size_t pos = 0;
            double g = 0, low = 0;
        } combs[4];
        struct RAllpass {
            std::vector<float> buf;
            std::size_t pos = 0;
        } passes[2];
        for (int i = 0; i < 4; ++i) {
            // The right channel's lines are a little longer, for width.
            const double ms = kCombMs[i] * (c == 1 ? 1.037 : 1.0);
            combs[i].buf.assign(std::max<std::size_t>(1, static_cast<std::size_t>(ms * pcm.rate / 1000)), 0.0f);
            // The feedback per pass is chosen so that the loop loses 60 dB over timeMs: a 29.7 ms
            // comb with time 1490 gets g = 10^(-3·29.7/1490) ≈ 0.87.
            combs[i].g = std::pow(10.0, -3 * ms / std::max(timeMs, 0.001));
        }
        for (int i = 0; i < 2; ++i)
            passes[i].buf.assign(std::max<std::size_t>(1, static_cast<std::size_t>(kAllpassMs[i] * pcm.rate / 1000)),
                                 0.0f);
        for (int64_t n = 0; n < frames; ++n) {
            float& s = pcm.samples[static_cast<std::size_t>(n * ch + c)];
            const double x = s * gin;
            double sum = 0;
            for (RComb& k : combs) {
                // Four parallel combs each read their oldest sample, write back the new input plus
                // a damped copy scaled by g, and are summed.
                const double y = k.buf[k.pos];
                k.low = y * (1 - damp) + k.low * damp;
                k.buf[k.pos] = static_cast<float>(x + k.g * k.low);
                k.pos = (k.pos + 1) % k.buf.size();
                sum += y;
            }
            double y = sum / 4;
            // Two allpass stages in series, with coefficient 0.7, diffuse the comb sum.
            for (RAllpass& a : passes) {
                const double b = a.buf[a.pos];
                const double out = -0.7 * y + b;
                a.buf[a.pos] = static_cast<float>(y + 0.7 * out);
                a.pos = (a.pos + 1) % a.buf.size();
                y = out;
            }
            // m is the mix as an amplitude clamped to 0..1. Mix -3 dB gives m ≈ 0.71, so the
            // output is about 0.65 x + 0.35 y. x already carries the input gain, so the dry part
            // is scaled by it too.
            s = static_cast<float>((1 - 0.5 * m) * x + 0.5 * m * y);
        }
    }
}

}  // namespace

bool FX_Valid(const RFXChorus& p) {
    // Integer fields are compared as doubles, and any NaN field fails In, which rejects the
    // record.
    return In(p.wetdry, 0, 100) && In(p.depth, 0, 100) && In(p.feedback, -99, 99) && In(p.frequency, 0, 10) &&
           In(p.wave, 0, 1) && In(p.delay, 0, 20) && In(p.phase, 0, 4);
}
bool FX_Valid(const RFXFlanger& p) {
    return In(p.wetdry, 0, 100) && In(p.depth, 0, 100) && In(p.feedback, -99, 99) && In(p.frequency, 0, 10) &&
           In(p.wave, 0, 1) && In(p.delay, 0, 4) && In(p.phase, 0, 4);
}
bool FX_Valid(const RFXEcho& p) {
    return In(p.wetdry, 0, 100) && In(p.feedback, 0, 100) && In(p.leftdelay, 1, 2000) && In(p.rightdelay, 1, 2000) &&
           In(p.pandelay, 0, 1);
}
bool FX_Valid(const RFXGargle& p) { return In(p.rate, 1, 1000) && In(p.wave, 0, 1); }
bool FX_Valid(const RFXEqualizer& p) {
    return In(p.center, 80, 16000) && In(p.bandwidth, 1, 36) && In(p.gain, -15, 15);
}
bool FX_Valid(const RFXReverb& p) {
    return In(p.gain, -96, 0) && In(p.mix, -96, 0) && In(p.time, 0.001, 3000) && In(p.ratio, 0.001, 0.999);
}
bool FX_Valid(const RFXCompressor& p) {
    return In(p.gain, -60, 60) && In(p.attack, 0.01, 500) && In(p.release, 50, 3000) && In(p.threshold, -60, 0) &&
           In(p.ratio, 1, 100) && In(p.delay, 0, 4);
}

void FX_Chorus(const RFXChorus& p, TAudioPCM& pcm) {
    ModulatedDelay(p.wetdry, p.depth, p.feedback, p.frequency, p.wave, p.delay, p.phase, pcm);
}

void FX_Flanger(const RFXFlanger& p, TAudioPCM& pcm) {
    ModulatedDelay(p.wetdry, p.depth, p.feedback, p.frequency, p.wave, p.delay, p.phase, pcm);
}

// wet[n] = x[n - D] + feedback * wet[n - D] (with pandelay the feedback comes
// from the other channel); out = (1 - w) x + w wet.
void FX_Echo(const RFXEcho& p, TAudioPCM& pcm) {
    const int ch = pcm.channels;
    const int64_t frames = pcm.Frames();
    const double w = p.wetdry / 100, fb = p.feedback / 100;
    // Crossing applies only to stereo; with pandelay 1 on any other channel count, each channel
    // feeds itself.
    const bool cross = p.pandelay == 1 && ch == 2;
    std::vector<int64_t> delay(static_cast<std::size_t>(ch));
    for (int c = 0; c < ch; ++c)
        delay[static_cast<std::size_t>(c)] =
            std::max<int64_t>(1, std::llround((c == 1 ? p.rightdelay : p.leftdelay) * pcm.rate / 1000.0));
    // The input is copied so that every wet sample reads the unmodified dry signal; wet holds the
    // delayed path that later frames read back.
    const std::vector<float> dry = pcm.samples;
    std::vector<float> wet(dry.size(), 0.0f);
    for (int64_t n = 0; n < frames; ++n)
        for (int c = 0; c < ch; ++c) {
            const int64_t d = delay[static_cast<std::size_t>(c)];
            // Until the delay has elapsed the wet signal stays 0, so the output is (1 - w) times
            // the dry sample.
            if (n < d) continue;
            const int from = cross ? 1 - c : c;
            const std::size_t back = static_cast<std::size_t>((n - d) * ch);
            wet[static_cast<std::size_t>(n * ch + c)] = static_cast<float>(
                dry[back + static_cast<std::size_t>(c)] + fb * wet[back + static_cast<std::size_t>(from)]);
        }
    for (std::size_t i = 0; i < dry.size(); ++i) pcm.samples[i] = static_cast<float>((1 - w) * dry[i] + w * wet[i]);
}

// Amplitude modulation at `rate` Hz: with a period of P = rate' / rate
// frames and t = (n mod P) / P, the square wave is 1 for t < 1/2, else 0; the
// triangle rises from 0 to 1 over the first half and falls back.
void FX_Gargle(const RFXGargle& p, TAudioPCM& pcm) {
    const int ch = pcm.channels;
    const int64_t frames = pcm.Frames();
    // The period is in frames: 20 Hz at 44100 Hz gives 2205 frames. A p.rate below 1 counts as 1.
    const double period = static_cast<double>(pcm.rate) / std::max(1, p.rate);
    for (int64_t n = 0; n < frames; ++n) {
        const double t = std::fmod(static_cast<double>(n), period) / period;
        const double m = p.wave == 1 ? (t < 0.5 ? 1.0 : 0.0) : (t < 0.5 ? 2 * t : 2 - 2 * t);
        for (int c = 0; c < ch; ++c) {
            float& s = pcm.samples[static_cast<std::size_t>(n * ch + c)];
            s = static_cast<float>(s * m);
        }
    }
}

void FX_Equalizer(const RFXEqualizer& p, TAudioPCM& pcm) {
    const int ch = pcm.channels;
    const int64_t frames = pcm.Frames();
    for (int c = 0; c < ch; ++c) {
        // A fresh filter for each channel, so one channel's history never leaks into the next.
        TBiquad q = Peaking(pcm.rate, p.center, p.bandwidth, p.gain);
        for (int64_t n = 0; n < frames; ++n) {
            float& s = pcm.samples[static_cast<std::size_t>(n * ch + c)];
            s = q.Run(s);
        }
    }
}

void FX_Reverb(const RFXReverb& p, TAudioPCM& pcm) { ReverbWith(p.gain, p.mix, p.time, p.ratio, pcm); }

// The level follows the loudest channel of the frame now; the signal it
// scales is `delay` ms older, so the gain is ready when a peak arrives.
void FX_Compressor(const RFXCompressor& p, TAudioPCM& pcm) {
    const int ch = pcm.channels;
    const int64_t frames = pcm.Frames();
    // One-pole smoothing with a time constant in frames, at least one: attack 10 ms at 44100 Hz is
    // 441 frames, giving a ≈ 0.9977.
    const double a = std::exp(-1.0 / std::max(1.0, p.attack * pcm.rate / 1000.0));
    const double r = std::exp(-1.0 / std::max(1.0, p.release * pcm.rate / 1000.0));
    const int64_t look = std::llround(p.delay * pcm.rate / 1000.0);
    const std::vector<float> in = pcm.samples;
    double env = 0;
    for (int64_t n = 0; n < frames; ++n) {
        double peak = 0;
        for (int c = 0; c < ch; ++c)
            peak = std::max(peak, std::abs(static_cast<double>(in[static_cast<std::size_t>(n * ch + c)])));
        // The envelope rises with the attack coefficient while the peak is above it, and falls
        // with the release coefficient otherwise.
        env = peak > env ? a * env + (1 - a) * peak : r * env + (1 - r) * peak;
        const double level = 20 * std::log10(std::max(env, 1e-9));
        // Above the threshold the excess is cut by (1 - 1/ratio): level -10 dB, threshold -20 and
        // ratio 4 take off 7.5 dB. p.gain is then added on top.
        const double reduce = level > p.threshold ? (level - p.threshold) * (1 - 1 / p.ratio) : 0.0;
        const double g = FromDb(p.gain - reduce);
        // Output frame n is input frame n - look scaled by the gain found at n, so the first look
        // frames come out silent.
        const int64_t src = n - look;
        for (int c = 0; c < ch; ++c)
            pcm.samples[static_cast<std::size_t>(n * ch + c)] =
                src < 0 ? 0.0f : static_cast<float>(in[static_cast<std::size_t>(src * ch + c)] * g);
    }
}

void FX_Distortion(const RFXDistortion& p, TAudioPCM& pcm) {
    // Edge 0..100 gives k 1..21 (edge 15 gives k 4). Dividing by tanh(k) maps an input of ±1 to ±1
    // before the gain is applied.
    const double k = 1 + std::clamp(p.edge, 0.0f, 100.0f) / 5.0;
    const double g = FromDb(p.gain);
    for (float& s : pcm.samples) s = static_cast<float>(std::tanh(k * s) / std::tanh(k) * g);
}

// The effects run in this fixed order, whatever the bit order, each on the previous one's result;
// a clear bit skips its effect.
void FX_Apply(int32_t effects, const RFXParams& params, TAudioPCM& pcm) {
    if (effects & kFX_Chorus) FX_Chorus(params.chorus, pcm);
    if (effects & kFX_Echo) FX_Echo(params.echo, pcm);
    if (effects & kFX_Flanger) FX_Flanger(params.flanger, pcm);
    if (effects & kFX_Gargle) FX_Gargle(params.gargle, pcm);
    if (effects & kFX_Equalizer) FX_Equalizer(params.equalizer, pcm);
    if (effects & kFX_Reverb) FX_Reverb(params.reverb, pcm);
    if (effects & kFX_Compressor) FX_Compressor(params.compressor, pcm);
    if (effects & kFX_Distortion) FX_Distortion(params.distortion, pcm);
    // The room reverb runs with its own fixed room: a medium hall.
    if (effects & kFX_RoomReverb) ReverbWith(-10, -3, 1490, 0.83, pcm);
}
