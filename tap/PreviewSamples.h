#pragma once

#include <memory>
#include <string>
#include <vector>

class PreviewClip;
struct SF_INFO;
typedef struct sf_private_tag SNDFILE;

inline constexpr const char* PREVIEW_DIR = "sound-preview";
inline constexpr double PREVIEW_MAX_S = 20.0;
// The largest sample file read.
inline constexpr long long PREVIEW_MAX_BYTES = 16'000'000;

// Why a sample could not be read: the file's name and what was wrong ("voice.wav too long").
struct ClipError {
    std::string description;
};

// A sample file, opened once without following a link and without blocking: what was checked (a
// regular file of at most 16,000,000 bytes) is what is read, whatever takes its path later.
class ClipFile {
public:
    // Throws ClipError: name + " missing" or " unreadable".
    static ClipFile open(const std::string& path);
    ~ClipFile();
    ClipFile(ClipFile&& other) noexcept;
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;
    ClipFile& operator=(ClipFile&&) = delete;

    // Its channels resampled to `rate`; see decodeClip.
    std::vector<std::vector<float>> read(double rate);

private:
    ClipFile(std::string name, int fd, SNDFILE* file, const SF_INFO& info);

    std::string m_name;
    int m_fd = -1;
    SNDFILE* m_file = nullptr;
    std::unique_ptr<SF_INFO> m_info;
};

// A sample file's channels, resampled to `rate`, every sample finite: ClipFile::open, then read.
// Throws ClipError: name + " missing", " unreadable", " format", " too long", " conversion" or
// " read " + status.
std::vector<std::vector<float>> readClip(const std::string& path, double rate);

// The decoding half of readClip, over a sample file already opened: one or two channels, at
// least 8000 Hz, at most 20 s, read in 4096-frame chunks and resampled.
std::vector<std::vector<float>> decodeClip(SNDFILE* file, const SF_INFO& info, const std::string& name, double rate);

// The preview of the folder `dir`: its background music and, from 2 s on, the voice as mono.
std::unique_ptr<PreviewClip> loadPreviewClip(const std::string& dir, const std::string& id, double rate);
