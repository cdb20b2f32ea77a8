#pragma once

#include <array>
#include <vector>

// A small room: four feedback combs and two allpasses per channel, the right channel's lines 23
// samples longer. Single precision; all lines are allocated once, at construction.
class Diffuser {
public:
    static constexpr std::array<int, 4> COMBS{1557, 1617, 1491, 1422};
    static constexpr std::array<int, 2> ALLPASSES{556, 641};
    static constexpr int SPREAD = 23;

    Diffuser(double sr, double feedback);

    float process(float x, int channel);
    static std::vector<float> zeros(int count) { return std::vector<float>(std::size_t(count), 0.0f); }

    // A line's length at `sr` for a base length at 48 kHz.
    static int lineLength(double sr, int base);
    int combLength(int channel, int comb) const { return int(m_channels[channel].combs[comb].size()); }
    int allpassLength(int channel, int allpass) const { return int(m_channels[channel].apX[allpass].size()); }

private:
    struct Channel {
        std::array<std::vector<float>, 4> combs;
        std::array<int, 4> combIdx{};
        std::array<std::vector<float>, 2> apX;
        std::array<std::vector<float>, 2> apY;
        std::array<int, 2> apIdx{};
    };

    float m_fb;
    float m_g = 0.5f;
    std::array<Channel, 2> m_channels;
};
