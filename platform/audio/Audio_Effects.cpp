#include "platform/audio/Audio_Effects.h"

namespace {

bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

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
