/*
 * Validates the application's preview request and runs at most one preview at a time. Each step
 * first lets followActive end the running clip, then considers a request whose id differs from the
 * last one seen. Each refusal, start or end rewrites m_state, which keeps the latest outcome. The
 * slot owns the clip; m_active only points to it, so both are set and cleared together.
 */
#include "PreviewController.h"

#include "Config.h"
#include "NumberText.h"
#include "PreviewClip.h"
#include "PreviewSamples.h"
#include "ReadObject.h"

#include <QString>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t RequestLimit = 4096;

// The check runs on UTF-8 bytes, so 64 is a byte limit and an accented letter fails, its bytes
// lying outside the ranges.
bool validId(const QString& id)
{
    const QByteArray bytes = id.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 64)
        return false;
    for (const char c : bytes) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::string id8(const std::string& id)
{
    return "preview " + id.substr(0, 8);
}

}  // namespace

std::optional<PreviewRequest> readPreviewRequest(const std::string& dir)
{
    const std::optional<QJsonObject> object = readObject(dir + "/" + PREVIEW_REQUEST, RequestLimit);
    if (!object)
        return std::nullopt;
    const std::optional<double> version = number(object->value(u"version"_s));
    const QJsonValue id = object->value(u"id"_s);
    const std::optional<double> created = number(object->value(u"created"_s));
    // The version is truncated before the comparison: 1.5 passes as 1, while 0.9 and 2 give no
    // request.
    if (!version || std::trunc(*version) != 1 || !id.isString() || !validId(id.toString()) || !created)
        return std::nullopt;
    return PreviewRequest{id.toString().toStdString(), *created};
}

PreviewController::PreviewController(PreviewSlot& slot, Load load)
    : m_slot(slot)
    , m_load(std::move(load))
{
}

void PreviewController::finish(const char* state, const char* detail)
{
    if (m_active) {
        // m_active points into the clip, so its id must be copied out before the slot is emptied
        // below.
        m_state = QJsonObject{{u"id"_s, QString::fromStdString(m_active->id)}, {u"state"_s, QString::fromUtf8(state)}};
        if (detail)
            m_state.insert(u"detail"_s, QString::fromUtf8(detail));
    }
    // The slot gives the clip back here, so it dies on the loop's thread.
    m_slot.set(nullptr);
    m_active = nullptr;
}

// Only records the outcome; it touches neither the slot nor m_active, so it suits requests that
// never started playing.
void PreviewController::fail(const PreviewRequest& request, const char* detail)
{
    m_state = QJsonObject{{u"id"_s, QString::fromStdString(request.id)},
                          {u"state"_s, u"failed"_s},
                          {u"detail"_s, QString::fromUtf8(detail)}};
}

std::optional<std::string> PreviewController::followActive(const std::optional<PreviewRequest>& request,
                                                            int generation, bool speech)
{
    if (!m_active)
        return std::nullopt;
    // Copied now because finish destroys the clip that holds the id.
    const std::string prefix = id8(m_active->id);
    if (speech) {
        finish("stopped", "speech");
        return prefix + ": yielded to speech";
    }
    // Only the audio thread writes it; a late read costs one step.
    if (m_active->finished.load(std::memory_order_relaxed)) {
        finish("done");
        return prefix + ": done";
    }
    // A generation other than the one the clip started on means its engine is gone: 0 says none is
    // live, another number that it was rebuilt.
    if (generation != m_activeEngine) {
        const bool rebuilt = generation != 0;
        finish("interrupted", rebuilt ? "output_changed" : "tap_not_live");
        return prefix + ": interrupted (" + (rebuilt ? "output changed" : "tap down") + ")";
    }
    // The clip plays on only while its own request stands; a withdrawn request or another id stops
    // it.
    if (request && request->id == m_active->id)
        return std::nullopt;
    finish("stopped");
    return prefix + ": stopped";
}

std::optional<std::string> PreviewController::step(const std::optional<PreviewRequest>& request, double now,
                                                   int generation, double rate, bool speech, bool voiceElsewhere)
{
    std::optional<std::string> line = followActive(request, generation, speech);
    if (!request || m_seen == request->id)
        return line;
    // Marked as seen before the checks, so a refused request is not tried again at every step;
    // another attempt needs a new id.
    m_seen = request->id;
    if (m_active)
        finish("stopped");
    const std::string prefix = id8(request->id);
    // With now at 100, creation times from 95 to 101 are accepted; the second ahead allows for
    // small clock differences.
    if (now - request->created > PREVIEW_FRESH_S || request->created - now > 1) {
        fail(*request, "stale");
        return prefix + ": ignored (stale request)";
    }
    if (generation == 0 || rate <= 0) {
        fail(*request, "tap_not_live");
        return prefix + ": tap not live";
    }
    if (speech) {
        fail(*request, "speech");
        return prefix + ": refused, she is speaking";
    }
    if (voiceElsewhere) {
        fail(*request, "voice_device");
        return prefix + ": refused, output_device is not the tap's output";
    }
    std::unique_ptr<PreviewClip> clip;
    try {
        clip = m_load(request->id, rate);
    } catch (const ClipError& error) {
        fail(*request, "sample_unreadable");
        return prefix + ": " + error.description;
    }
    // The raw pointer and the length are taken before the move below leaves `clip` null; the
    // object itself stays at the same address.
    m_active = clip.get();
    m_activeEngine = generation;
    const double seconds = double(clip->total) / rate;
    m_slot.set(std::move(clip));
    m_state = QJsonObject{{u"id"_s, QString::fromStdString(request->id)}, {u"state"_s, u"playing"_s}};
    return prefix + ": playing (" + formatted("%.1f", seconds) + " s)";
}
