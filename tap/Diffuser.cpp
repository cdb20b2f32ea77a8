/*
 * Adds a small reverberation by averaging four parallel combs and passing the result through two
 * allpasses in series, with each channel's lines and positions kept between calls.
 */
#include "Diffuser.h"

#include <algorithm>
#include <cmath>

int Diffuser::lineLength(double sr, int base)
{
    // 1557 at 44100 Hz gives 1430.49, rounded to 1430. The minimum of 1 is there because process()
    // reads a slot of each line.
    return std::max(1, int(std::lround(sr * base / 48000.0)));
}

Diffuser::Diffuser(double sr, double feedback)
    : m_fb(float(feedback))
{
    for (int c = 0; c < 2; ++c) {
        const int spread = c == 0 ? 0 : SPREAD;
        Channel& channel = m_channels[c];
        for (std::size_t i = 0; i < COMBS.size(); ++i)
            channel.combs[i] = zeros(lineLength(sr, COMBS[i] + spread));
        for (std::size_t i = 0; i < ALLPASSES.size(); ++i) {
            channel.apX[i] = zeros(lineLength(sr, ALLPASSES[i] + spread));
            channel.apY[i] = zeros(lineLength(sr, ALLPASSES[i] + spread));
        }
    }
}

float Diffuser::process(float x, int channel)
{
    Channel& ch = m_channels[channel];
    float sum = 0;
    for (std::size_t i = 0; i < ch.combs.size(); ++i) {
        std::vector<float>& line = ch.combs[i];
        int& idx = ch.combIdx[i];
        // The slot at idx holds the value written one full line ago, so it must be read before y
        // replaces it. A feedback of 1 or more would keep the echoes from decaying.
        const float y = x + m_fb * line[std::size_t(idx)];
        line[std::size_t(idx)] = y;
        idx = idx + 1 == int(line.size()) ? 0 : idx + 1;
        sum += y;
    }
    float s = sum * 0.25f;
    for (std::size_t i = 0; i < ch.apX.size(); ++i) {
        int& idx = ch.apIdx[i];
        const float xo = ch.apX[i][std::size_t(idx)];
        const float yo = ch.apY[i][std::size_t(idx)];
        ch.apX[i][std::size_t(idx)] = s;
        s = xo - m_g * s + m_g * yo;
        ch.apY[i][std::size_t(idx)] = s;
        idx = idx + 1 == int(ch.apX[i].size()) ? 0 : idx + 1;
    }
    return s;
}
