#pragma once

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class PreviewClip;
class PreviewSlot;

inline constexpr const char* PREVIEW_REQUEST = "tap-preview.json";
inline constexpr double PREVIEW_FRESH_S = 5.0;

// A request for a preview, written by the application.
struct PreviewRequest {
    std::string id;
    double created = 0;

    bool operator==(const PreviewRequest&) const = default;
};

// The request in `dir`: version 1, an id of 1 to 64 letters, digits or "-", a finite creation
// time; anything else is no request.
std::optional<PreviewRequest> readPreviewRequest(const std::string& dir);

// Plays the application's previews through the live engine, one request at a time, and keeps the
// outcome it publishes in the heartbeat's "preview". Stepped by the loop; hands clips to the audio
// thread only through the slot, and drops them on the loop's thread.
class PreviewController {
public:
    using Load = std::function<std::unique_ptr<PreviewClip>(const std::string& id, double rate)>;

    PreviewController(PreviewSlot& slot, Load load);

    bool playing() const { return m_active != nullptr; }
    bool isNew(const PreviewRequest& request) const { return m_seen != request.id; }
    // One step with the current request (or none), the wall-clock time, the engine's generation
    // (0 when it is not live) and rate, whether she speaks, and whether the voice plays on another
    // output; gives the line to log, if any.
    std::optional<std::string> step(const std::optional<PreviewRequest>& request, double now, int generation,
                                    double rate, bool speech, bool voiceElsewhere);
    const QJsonObject& state() const { return m_state; }

private:
    std::optional<std::string> followActive(const std::optional<PreviewRequest>& request, int generation, bool speech);
    void finish(const char* state, const char* detail = nullptr);
    void fail(const PreviewRequest& request, const char* detail);

    PreviewSlot& m_slot;
    const Load m_load;
    QJsonObject m_state;
    std::optional<std::string> m_seen;
    const PreviewClip* m_active = nullptr;
    int m_activeEngine = 0;
};
