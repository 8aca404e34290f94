#include "platform/audio/Audio_Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// In the records' own precision, so that the ends of a range (0.01, 0.999)
// given as reals hold after their rounding to floats. False for NaN.
bool In(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

bool FX_Valid(const RFXChorus& p) {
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

// --- the chain run on the sound ---

namespace {

constexpr double kPi = std::numbers::pi;

double DbToGain(double db) { return std::pow(10.0, db / 20); }

// What a stage holds below this (-140 dB) is silence, even raised by the
// largest gains a chain can give (+60 dB, +15 dB).
constexpr float kHeld = 1e-7f;

// A line of past samples, read `back` frames behind the newest (at least
// 1, at most its size). Growing keeps what it holds.
class TDelayLine {
public:
    void Grow(std::size_t size) {
        if (size <= d_buf.size()) return;
        const bool held = Holds();
        std::vector<float> grown(size, 0.0f);
        for (std::size_t i = 0; i < d_buf.size(); ++i)
            grown[size - d_buf.size() + i] = d_buf[(d_pos + i) % d_buf.size()];
        d_buf = std::move(grown);
        d_pos = 0;
        if (!held) d_since = size;
    }
    std::size_t Size() const { return d_buf.size(); }
    float At(std::size_t back) const { return d_buf[(d_pos + d_buf.size() - back) % d_buf.size()]; }
    // Linear interpolation between whole frames.
    float Read(double back) const {
        back = std::clamp(back, 1.0, static_cast<double>(d_buf.size()) - 1);
        const auto whole = static_cast<std::size_t>(back);
        const auto frac = static_cast<float>(back - static_cast<double>(whole));
        return At(whole) * (1 - frac) + At(whole + 1) * frac;
    }
    void Write(float v) {
        d_buf[d_pos] = v;
        d_pos = (d_pos + 1) % d_buf.size();
        d_since = std::abs(v) > kHeld ? 0 : std::min(d_since + 1, d_buf.size());
    }
    // Something above kHeld is still in the line.
    bool Holds() const { return d_since < d_buf.size(); }

private:
    std::vector<float> d_buf = std::vector<float>(2, 0.0f);
    std::size_t d_pos = 0;
    std::size_t d_since = 2;  // writes since the last one above kHeld
};

// A second-order section (transposed direct form II).
struct RBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    float Run(float x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }
    bool Holds() const { return std::abs(z1) + std::abs(z2) > kHeld; }
    // Takes the coefficients of `o` and keeps its own state.
    void Take(const RBiquad& o) {
        b0 = o.b0;
        b1 = o.b1;
        b2 = o.b2;
        a1 = o.a1;
        a2 = o.a2;
    }
};

// The usual designs (bilinear transform of the analogue prototypes). The
// frequency stays below the Nyquist limit.
double W0(double rate, double f) { return 2 * kPi * std::clamp(f, 1.0, rate * 0.45) / rate; }

RBiquad Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    RBiquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
}

// A peak of `gainDb` at f, `octaves` wide between its half-gain points.
RBiquad PeakingFilter(double rate, double f, double octaves, double gainDb) {
    const double w0 = W0(rate, f);
    const double A = std::pow(10.0, gainDb / 40);
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
    return Normalised(1 + alpha * A, -2 * std::cos(w0), 1 - alpha * A, 1 + alpha / A, -2 * std::cos(w0), 1 - alpha / A);
}

RBiquad LowPass(double rate, double f, double q) {
    const double w0 = W0(rate, f);
    const double alpha = std::sin(w0) / (2 * q);
    const double c = std::cos(w0);
    return Normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// A band of unit gain at f.
RBiquad BandPass(double rate, double f, double q) {
    const double w0 = W0(rate, f);
    const double alpha = std::sin(w0) / (2 * q);
    return Normalised(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w0), 1 - alpha);
}

// The coefficient a of a one-pole low-pass y = (1 - a) x + a y' whose gain
// at angular frequency w is r (0 < r <= 1; its gain at 0 Hz is 1).
double OnePoleFor(double r, double w) {
    r = std::clamp(r, 1e-6, 1.0);
    if (r >= 0.999999) return 0;
    const double c = 1 - r * r * std::cos(w), d = 1 - r * r;
    return (c - std::sqrt(std::max(0.0, c * c - d * d))) / d;
}

// The wave of chorus and flanger, -1..1, from 0 at phase 0; 0 triangle, 1 sine.
double Lfo(int wave, double phase) {
    if (wave == 1) return std::sin(2 * kPi * phase);
    return phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
}

}  // namespace

class TFXChain::TStage {
public:
    TStage(int32_t bit, int rate, int channels) : s_bit(bit), s_rate(rate), s_channels(channels) {}
    virtual ~TStage() = default;
    virtual void Set(const RFXParams& p) = 0;
    virtual void Run(float* x, int frames) = 0;
    // Whether it still holds something (that silence in would bring out).
    virtual bool Holds() const = 0;
    int32_t Bit() const { return s_bit; }

protected:
    int32_t s_bit;
    int s_rate;
    int s_channels;
};

namespace {

using TStage = TFXChain::TStage;

// Chorus and flanger: each channel through a delay whose length a wave
// sweeps between delay × (1 - depth) and delay × (1 + depth), fed back
// into itself, mixed with the dry sound by wet/dry; the right channel's wave
// is `phase` ahead of the left one's.
template <class TRecord, TRecord RFXParams::*Field, int MaxDelayMs>
class TModulated final : public TStage {
public:
    TModulated(int32_t bit, int rate, int channels) : TStage(bit, rate, channels) {
        for (TDelayLine& l : m_lines) l.Grow(static_cast<std::size_t>(2.0 * MaxDelayMs * rate / 1000) + 4);
    }
    void Set(const RFXParams& p) override { m_p = p.*Field; }
    void Run(float* x, int frames) override {
        const double wet = m_p.wetdry / 100, fb = m_p.feedback / 100, depth = m_p.depth / 100;
        const double base = m_p.delay * s_rate / 1000;
        const double step = m_p.frequency / s_rate;
        const double offset = (std::clamp(m_p.phase, 0, 4) - 2) / 4.0;  // -180 .. 180 degrees
        for (int n = 0; n < frames; ++n) {
            for (int c = 0; c < s_channels; ++c) {
                double ph = m_phase + (c == 1 ? offset : 0);
                ph -= std::floor(ph);
                const double back = base * (1 + depth * Lfo(m_p.wave, ph));
                float& s = x[n * s_channels + c];
                const float delayed = m_lines[c].Read(back);
                m_lines[c].Write(static_cast<float>(s + fb * delayed));
                s = static_cast<float>((1 - wet) * s + wet * delayed);
            }
            m_phase += step;
            if (m_phase >= 1) m_phase -= 1;
        }
    }
    bool Holds() const override { return m_lines[0].Holds() || m_lines[1].Holds(); }

private:
    TRecord m_p;
    std::array<TDelayLine, 2> m_lines;
    double m_phase = 0;
};

using TChorus = TModulated<RFXChorus, &RFXParams::chorus, 20>;
using TFlanger = TModulated<RFXFlanger, &RFXParams::flanger, 4>;

// Echo: each channel repeats after its delay, fed back by feedback, mixed
// with the dry sound by wet/dry; with pandelay the repeats cross to the
// other side each time.
class TEcho final : public TStage {
public:
    using TStage::TStage;
    void Set(const RFXParams& p) override {
        m_p = p.echo;
        for (int c = 0; c < 2; ++c) {
            const double ms = c == 0 ? m_p.leftdelay : m_p.rightdelay;
            m_delay[c] = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(ms * s_rate / 1000)));
            m_lines[c].Grow(m_delay[c] + 1);
        }
    }
    void Run(float* x, int frames) override {
        const float wet = m_p.wetdry / 100, fb = m_p.feedback / 100;
        const bool cross = m_p.pandelay == 1 && s_channels == 2;
        for (int n = 0; n < frames; ++n) {
            float d[2] = {m_lines[0].At(m_delay[0]), m_lines[1].At(m_delay[1])};
            for (int c = 0; c < s_channels; ++c) {
                float& s = x[n * s_channels + c];
                m_lines[c].Write(s + fb * d[cross ? 1 - c : c]);
                s = (1 - wet) * s + wet * d[c];
            }
        }
    }
    bool Holds() const override { return m_lines[0].Holds() || m_lines[1].Holds(); }

private:
    RFXEcho m_p;
    std::array<TDelayLine, 2> m_lines;
    std::size_t m_delay[2] = {1, 1};
};

// Gargle: the level rises and falls `rate` times a second, from silence to
// full: a triangle, or a square (full for the first half of each period).
class TGargle final : public TStage {
public:
    using TStage::TStage;
    void Set(const RFXParams& p) override { m_p = p.gargle; }
    void Run(float* x, int frames) override {
        const double step = static_cast<double>(m_p.rate) / s_rate;
        for (int n = 0; n < frames; ++n) {
            const double m = m_p.wave == 1   ? (m_phase < 0.5 ? 1.0 : 0.0)
                             : m_phase < 0.5 ? 2 * m_phase
                                             : 2 - 2 * m_phase;
            for (int c = 0; c < s_channels; ++c) x[n * s_channels + c] *= static_cast<float>(m);
            m_phase += step;
            if (m_phase >= 1) m_phase -= 1;
        }
    }
    bool Holds() const override { return false; }

private:
    RFXGargle m_p;
    double m_phase = 0;
};

// The parametric equalizer: one peak of `gain` dB at `center`, `bandwidth`
// semitones wide.
class TEqualizer final : public TStage {
public:
    using TStage::TStage;
    void Set(const RFXParams& p) override {
        m_p = p.equalizer;
        const RBiquad q = PeakingFilter(s_rate, m_p.center, m_p.bandwidth / 12, m_p.gain);
        for (RBiquad& f : m_filters) f.Take(q);
    }
    void Run(float* x, int frames) override {
        for (int n = 0; n < frames; ++n)
            for (int c = 0; c < s_channels; ++c) x[n * s_channels + c] = m_filters[c].Run(x[n * s_channels + c]);
    }
    bool Holds() const override { return m_filters[0].Holds() || m_filters[1].Holds(); }

private:
    RFXEqualizer m_p;
    std::array<RBiquad, 2> m_filters;
};

// The late reverberation: eight delay lines of 29 to 54 ms fed back through
// an orthogonal (Hadamard) mix, each with the gain that makes the sound fall
// by 60 dB in `decay` seconds and a low-pass that makes it fall so in
// `decay` × `hfRatio` seconds at `hfReference` Hz. The left input feeds the
// even lines and the left output, the right one the odd lines.
class TLateReverb {
public:
    explicit TLateReverb(int rate) : r_rate(rate) {
        static constexpr int kFrames[8] = {1277, 1433, 1601, 1753, 1907, 2069, 2213, 2381};
        for (int i = 0; i < 8; ++i) {
            r_length[i] =
                std::max<std::size_t>(16, static_cast<std::size_t>(kFrames[i] * static_cast<double>(rate) / 44100));
            r_lines[i].Grow(r_length[i] + 1);
        }
    }
    void Set(double decay, double hfRatio, double hfReference) {
        const double w = 2 * kPi * std::min(hfReference, r_rate * 0.4) / r_rate;
        for (int i = 0; i < 8; ++i) {
            const double frames = static_cast<double>(r_length[i]);
            const double g = std::pow(10.0, -3 * frames / (std::max(decay, 1e-6) * r_rate));
            const double ghf = std::pow(10.0, -3 * frames / (std::max(decay * hfRatio, 1e-6) * r_rate));
            r_gain[i] = static_cast<float>(g);
            r_damp[i] = static_cast<float>(OnePoleFor(g > 0 ? ghf / g : 1, w));
        }
    }
    void Run(float inL, float inR, float& outL, float& outR) {
        float s[8];
        for (int i = 0; i < 8; ++i) {
            const float y = r_lines[i].At(r_length[i]) * r_gain[i];
            r_low[i] = (1 - r_damp[i]) * y + r_damp[i] * r_low[i];
            s[i] = r_low[i];
        }
        outL = 0.25f * (s[0] - s[2] + s[4] - s[6]);
        outR = 0.25f * (s[1] - s[3] + s[5] - s[7]);
        // The fast Hadamard transform, scaled to keep the energy.
        for (int h = 1; h < 8; h *= 2)
            for (int i = 0; i < 8; i += 2 * h)
                for (int j = i; j < i + h; ++j) {
                    const float a = s[j], b = s[j + h];
                    s[j] = a + b;
                    s[j + h] = a - b;
                }
        for (int i = 0; i < 8; ++i) r_lines[i].Write(s[i] * 0.35355339f + (i % 2 ? inR : inL));
    }
    bool Holds() const {
        for (int i = 0; i < 8; ++i)
            if (r_lines[i].Holds() || std::abs(r_low[i]) > kHeld) return true;
        return false;
    }

private:
    int r_rate;
    std::array<TDelayLine, 8> r_lines;
    std::array<std::size_t, 8> r_length{};
    std::array<float, 8> r_gain{}, r_damp{}, r_low{};
};

// The reverb: the sound at the input gain, and the reverberation of it at
// the mix level added; its decay time is `time` and, at high frequencies,
// `time` × `ratio`.
class TReverb final : public TStage {
public:
    TReverb(int32_t bit, int rate, int channels) : TStage(bit, rate, channels), m_late(rate) {}
    void Set(const RFXParams& p) override {
        m_in = static_cast<float>(DbToGain(p.reverb.gain));
        m_mix = static_cast<float>(DbToGain(p.reverb.mix));
        m_late.Set(p.reverb.time / 1000, p.reverb.ratio, 5000);
    }
    void Run(float* x, int frames) override {
        for (int n = 0; n < frames; ++n) {
            float* f = x + n * s_channels;
            const float l = f[0] * m_in, r = (s_channels == 2 ? f[1] : f[0]) * m_in;
            float wl = 0, wr = 0;
            m_late.Run(l, r, wl, wr);
            f[0] = l + m_mix * wl;
            if (s_channels == 2) f[1] = r + m_mix * wr;
        }
    }
    bool Holds() const override { return m_late.Holds(); }

private:
    TLateReverb m_late;
    float m_in = 1, m_mix = 1;
};

// The room reverb at its defaults: the room at -1000 mB (-100 mB at
// 5000 Hz), early reflections at -2602 mB after 7 ms and the late
// reverberation at +200 mB 11 ms after them, decaying in 1.49 s (at 5000 Hz
// in 0.83 of that); the dry sound passes as it is.
class TRoomReverb final : public TStage {
public:
    TRoomReverb(int32_t bit, int rate, int channels) : TStage(bit, rate, channels), m_late(rate) {
        m_late.Set(1.49, 0.83, 5000);
        m_reflections = static_cast<std::size_t>(0.007 * rate) + 1;
        m_lateDelay = static_cast<std::size_t>(0.018 * rate) + 1;
        for (TDelayLine& l : m_pre) l.Grow(m_lateDelay + 1);
        m_damp = static_cast<float>(
            OnePoleFor(std::pow(10.0, -100 / 2000.0), 2 * kPi * std::min(5000.0, rate * 0.4) / rate));
    }
    void Set(const RFXParams&) override {}
    void Run(float* x, int frames) override {
        const float room = static_cast<float>(std::pow(10.0, -1000 / 2000.0));
        const float early = static_cast<float>(std::pow(10.0, -2602 / 2000.0));
        const float late = static_cast<float>(std::pow(10.0, 200 / 2000.0));
        for (int n = 0; n < frames; ++n) {
            float* f = x + n * s_channels;
            const float in[2] = {f[0], s_channels == 2 ? f[1] : f[0]};
            for (int c = 0; c < 2; ++c) m_pre[c].Write(in[c]);
            float wl = 0, wr = 0;
            m_late.Run(m_pre[0].At(m_lateDelay), m_pre[1].At(m_lateDelay), wl, wr);
            const float wet[2] = {early * m_pre[0].At(m_reflections) + late * wl,
                                  early * m_pre[1].At(m_reflections) + late * wr};
            for (int c = 0; c < s_channels; ++c) {
                m_low[c] = (1 - m_damp) * wet[c] + m_damp * m_low[c];
                f[c] += room * m_low[c];
            }
        }
    }
    bool Holds() const override {
        return m_late.Holds() || m_pre[0].Holds() || m_pre[1].Holds() ||
               std::abs(m_low[0]) + std::abs(m_low[1]) > kHeld;
    }

private:
    TLateReverb m_late;
    std::array<TDelayLine, 2> m_pre;
    std::size_t m_reflections = 1, m_lateDelay = 1;
    float m_damp = 0;
    std::array<float, 2> m_low{};
};

// The compressor: where the sound's peak level (both channels together) is
// above the threshold, the level above it is divided by the ratio. The
// reduction that asks for holds each peak and lets go over `release` ms;
// the reduction applied follows it in `attack` ms. The sound is heard
// `delay` ms late (so that the gain has come down when a peak is heard) and
// then raised by `gain` dB.
class TCompressor final : public TStage {
public:
    using TStage::TStage;
    void Set(const RFXParams& p) override {
        m_p = p.compressor;
        m_delay = static_cast<std::size_t>(std::lround(m_p.delay * s_rate / 1000));
        for (TDelayLine& l : m_lines) l.Grow(m_delay + 2);
        m_attack = std::exp(-1000 / (std::max(m_p.attack, 0.01f) * s_rate));
        m_release = std::exp(-1000 / (std::max(m_p.release, 1.0f) * s_rate));
    }
    void Run(float* x, int frames) override {
        const double slope = 1 - 1 / std::max(m_p.ratio, 1.0f);
        for (int n = 0; n < frames; ++n) {
            float* f = x + n * s_channels;
            float peak = 0;
            for (int c = 0; c < s_channels; ++c) peak = std::max(peak, std::abs(f[c]));
            const double level = 20 * std::log10(std::max(peak, 1e-9f));
            const double wanted = level > m_p.threshold ? (level - m_p.threshold) * slope : 0;
            m_held = std::max(wanted, m_release * m_held + (1 - m_release) * wanted);
            m_reduction = m_attack * m_reduction + (1 - m_attack) * m_held;
            const auto g = static_cast<float>(DbToGain(m_p.gain - m_reduction));
            for (int c = 0; c < s_channels; ++c) {
                m_lines[c].Write(f[c]);
                f[c] = (m_delay ? m_lines[c].At(m_delay + 1) : f[c]) * g;
            }
        }
    }
    bool Holds() const override { return m_delay > 0 && (m_lines[0].Holds() || m_lines[1].Holds()); }

private:
    RFXCompressor m_p;
    std::array<TDelayLine, 2> m_lines;
    std::size_t m_delay = 0;
    double m_attack = 0, m_release = 0, m_held = 0, m_reduction = 0;
};

// Distortion: a low-pass at `prelowpass` Hz, a curve that rounds the peaks
// off the more the higher the edge (x (1 + k) / (1 + k |x|), k = 2 e /
// (1 - e) with e the edge as a share), a band `posteqbandwidth` Hz wide at
// `posteqcenter`, and the gain.
class TDistortion final : public TStage {
public:
    using TStage::TStage;
    void Set(const RFXParams& p) override {
        const RFXDistortion& d = p.distortion;
        const RBiquad low = LowPass(s_rate, d.prelowpass, std::sqrt(0.5));
        const double width = std::max<double>(d.posteqbandwidth, 1);
        const RBiquad band = BandPass(s_rate, d.posteqcenter, std::clamp(d.posteqcenter / width, 0.1, 50.0));
        for (int c = 0; c < 2; ++c) {
            m_low[c].Take(low);
            m_band[c].Take(band);
        }
        const double e = std::clamp(d.edge / 100.0, 0.0, 0.99);
        m_k = static_cast<float>(2 * e / (1 - e));
        m_gain = static_cast<float>(DbToGain(d.gain));
    }
    void Run(float* x, int frames) override {
        for (int n = 0; n < frames; ++n)
            for (int c = 0; c < s_channels; ++c) {
                float& s = x[n * s_channels + c];
                const float v = m_low[c].Run(s);
                s = m_gain * m_band[c].Run(v * (1 + m_k) / (1 + m_k * std::abs(v)));
            }
    }
    bool Holds() const override {
        return m_low[0].Holds() || m_low[1].Holds() || m_band[0].Holds() || m_band[1].Holds();
    }

private:
    std::array<RBiquad, 2> m_low, m_band;
    float m_k = 0, m_gain = 1;
};

std::unique_ptr<TStage> MakeStage(int32_t bit, int rate, int channels) {
    switch (bit) {
    case kFX_Chorus: return std::make_unique<TChorus>(bit, rate, channels);
    case kFX_Echo: return std::make_unique<TEcho>(bit, rate, channels);
    case kFX_Flanger: return std::make_unique<TFlanger>(bit, rate, channels);
    case kFX_Gargle: return std::make_unique<TGargle>(bit, rate, channels);
    case kFX_Equalizer: return std::make_unique<TEqualizer>(bit, rate, channels);
    case kFX_Reverb: return std::make_unique<TReverb>(bit, rate, channels);
    case kFX_Compressor: return std::make_unique<TCompressor>(bit, rate, channels);
    case kFX_Distortion: return std::make_unique<TDistortion>(bit, rate, channels);
    case kFX_RoomReverb: return std::make_unique<TRoomReverb>(bit, rate, channels);
    default: return nullptr;
    }
}

}  // namespace

TFXChain::TFXChain(int rate, int channels) : c_rate(std::max(rate, 1000)), c_channels(std::clamp(channels, 1, 2)) {}

TFXChain::~TFXChain() = default;

void TFXChain::Set(int32_t effects, const RFXParams& params) {
    std::vector<std::unique_ptr<TStage>> stages;
    for (int32_t bit : kFX_ChainOrder) {
        if (!(effects & bit)) continue;
        auto kept = std::find_if(c_stages.begin(), c_stages.end(), [&](const auto& s) { return s && s->Bit() == bit; });
        stages.push_back(kept != c_stages.end() ? std::move(*kept) : MakeStage(bit, c_rate, c_channels));
        stages.back()->Set(params);
    }
    c_stages = std::move(stages);
    c_effects = effects & kFX_All;
}

void TFXChain::Process(float* samples, int frames) {
    for (const auto& s : c_stages) s->Run(samples, frames);
}

bool TFXChain::Ringing() const {
    return std::any_of(c_stages.begin(), c_stages.end(), [](const auto& s) { return s->Holds(); });
}

void FX_FlushDenormals() {
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#endif
}
