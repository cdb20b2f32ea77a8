/*
 * Mirrors the PulseAudio server's sinks, sink inputs and default sink in local tables. connect
 * opens a context; once that is ready, contextState calls startTables, which subscribes to changes
 * and requests the first listings that connect waits for. After that, events refresh single
 * entries and the hooks report them. The tables are written on the main loop's thread with its
 * lock held, so other threads must hold a Lock to use them. Waiting threads sleep in waitFor and
 * test their condition again whenever signal wakes them.
 */
#include "PulseConnection.h"

#include "ControlProgress.h"

#include <pulse/pulseaudio.h>

#include <sys/time.h>

#include <charconv>
#include <cstdio>

namespace {

// The server's information, its sinks and its sink inputs.
constexpr int ListCount = 3;

// The whole value must be one positive number: "412" gives 412, while "412 " and "-5" give none,
// as does a missing property.
std::optional<pid_t> pidProperty(const pa_proplist* properties, const char* key)
{
    const char* text = properties ? pa_proplist_gets(properties, key) : nullptr;
    if (!text)
        return std::nullopt;
    const char* end = text + std::char_traits<char>::length(text);
    pid_t pid = 0;
    const auto [last, error] = std::from_chars(text, end, pid);
    if (error != std::errc() || last != end || pid <= 0)
        return std::nullopt;
    return pid;
}

// Constructing a std::string from a null pointer is undefined, so null becomes an empty text.
std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

bool isKept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == ':' || c == '-';
}

// Gives -1 for anything but a hex digit, which decodedSinkName uses to recognise a malformed
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

// The C callbacks of the main loop's thread; each runs with the lock held.
struct PulseConnection::Callbacks {
    static PulseConnection& of(void* userdata) { return *static_cast<PulseConnection*>(userdata); }

    static void contextState(pa_context* context, void* userdata)
    {
        PulseConnection& pulse = of(userdata);
        // A late call from a context that has since been replaced must not touch the current
        // tables.
        if (context != pulse.m_context)
            return;
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            pulse.startTables();
        else if (!PA_CONTEXT_IS_GOOD(state) && pulse.m_hooks.lost)
            pulse.m_hooks.lost();
        // Signalled on each state change, so connect notices a failure at once instead of sleeping
        // until its deadline.
        pulse.signal();
    }

    static void event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* userdata)
    {
        PulseConnection& pulse = of(userdata);
        // The event packs what it concerns and what happened into one value; the two masks take
        // them apart.
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        pa_operation* operation = nullptr;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
            // The server can no longer describe a removed sink, so the entry goes by its index
            // alone. New and changed sinks are both simply fetched again.
            if (removed) {
                pulse.m_sinks.erase(index);
                if (pulse.m_hooks.sinkRemoved)
                    pulse.m_hooks.sinkRemoved(index);
            } else {
                operation = pa_context_get_sink_info_by_index(context, index, sink, userdata);
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            if (removed)
                pulse.m_inputs.erase(index);
            else
                operation = pa_context_get_sink_input_info(context, index, sinkInput, userdata);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            operation = pa_context_get_server_info(context, server, userdata);
        }
        // This gives up only our reference; the request still runs and its callback delivers the
        // answer.
        if (operation)
            pa_operation_unref(operation);
    }

    static void listed(PulseConnection& pulse)
    {
        --pulse.m_pendingLists;
        pulse.signal();
    }

    static void sink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        // PulseAudio calls once per entry with eol 0, then once more without an entry: positive at
        // the end, negative on error. A sink that vanished before the answer came thus changes
        // nothing.
        if (eol != 0 || !info)
            return;
        PulseConnection& pulse = of(userdata);
        // Adds the entry or overwrites the old one, so an entry fetched twice ends up with the
        // newer data.
        Sink& entry = pulse.m_sinks[info->index];
        entry = Sink{info->index,
                     textOf(info->name),
                     textOf(info->description),
                     info->sample_spec.rate,
                     info->owner_module,
                     pidProperty(info->proplist, TapPidProperty),
                     decodedSinkName(textOf(pa_proplist_gets(info->proplist, TapRestoreProperty)))};
        if (pulse.m_hooks.sinkChanged)
            pulse.m_hooks.sinkChanged(entry);
    }

    static void sinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
    {
        if (eol != 0 || !info)
            return;
        PulseConnection& pulse = of(userdata);
        SinkInput& entry = pulse.m_inputs[info->index];
        entry = SinkInput{info->index, info->sink, pidProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)};
        if (pulse.m_hooks.sinkInputChanged)
            pulse.m_hooks.sinkInputChanged(entry);
    }

    static void server(pa_context*, const pa_server_info* info, void* userdata)
    {
        PulseConnection& pulse = of(userdata);
        const std::string name = info ? textOf(info->default_sink_name) : std::string();
        // The hook runs only on a real change, but the signal below is sent either way because
        // refreshDefault may be waiting for the answer.
        if (name != pulse.m_defaultSink) {
            pulse.m_defaultSink = name;
            if (pulse.m_hooks.defaultChanged)
                pulse.m_hooks.defaultChanged();
        }
        pulse.signal();
    }

    // The first listings, which connect waits for.
    static void sinkListed(pa_context* context, const pa_sink_info* info, int eol, void* userdata)
    {
        sink(context, info, eol, userdata);
        // An error counts as the end of the list too; otherwise connect would wait for it until
        // the deadline.
        if (eol != 0)
            listed(of(userdata));
    }

    static void sinkInputListed(pa_context* context, const pa_sink_input_info* info, int eol, void* userdata)
    {
        sinkInput(context, info, eol, userdata);
        if (eol != 0)
            listed(of(userdata));
    }

    // The first answer fills in the default without calling defaultChanged. It comes as a single
    // call with no end marker, so it counts as its whole listing.
    static void serverListed(pa_context*, const pa_server_info* info, void* userdata)
    {
        PulseConnection& pulse = of(userdata);
        pulse.m_defaultSink = info ? textOf(info->default_sink_name) : std::string();
        listed(pulse);
    }

    // Does nothing but wake waitFor, which then sees for itself that the deadline has passed.
    static void wake(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata)
    {
        of(userdata).signal();
    }
};

PulseConnection::Lock::Lock(const PulseConnection& pulse)
    : m_mainloop(pulse.m_mainloop)
{
    // Not for use inside the callbacks: they already run with this lock held, and PulseAudio
    // forbids taking it from the main loop's own thread.
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

PulseConnection::PulseConnection(std::string clientName)
    : m_clientName(std::move(clientName))
    , m_mainloop(pa_threaded_mainloop_new())
{
    pa_threaded_mainloop_set_name(m_mainloop, "tap.sound");
    pa_threaded_mainloop_start(m_mainloop);
}

PulseConnection::~PulseConnection()
{
    {
        // The inner scope releases the lock before the stop below, which waits for the main loop's
        // thread; that thread needs the lock to finish, so holding it would deadlock.
        const Lock lock(*this);
        dropContext();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseConnection::install(Hooks hooks)
{
    // The callbacks read m_hooks on the main loop's thread, so the hooks are replaced under the
    // lock.
    const Lock lock(*this);
    m_hooks = std::move(hooks);
}

void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    // The callbacks are detached first because disconnecting is itself a state change, and
    // contextState would report it as a lost connection. Callers hold the lock.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_sinks.clear();
    m_inputs.clear();
    m_defaultSink.clear();
    m_pendingLists = 0;
}

bool PulseConnection::ready() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY && tablesFilled();
}

int PulseConnection::error() const
{
    // Without a context there is no error to ask for, so it reports a refused connection.
    return m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONREFUSED;
}

bool PulseConnection::connect(std::chrono::nanoseconds limit)
{
    // A negative limit counts as zero: the deadline is then now, and nothing is waited for.
    const std::uint64_t deadline = monotonicNow() + std::uint64_t(std::max<std::int64_t>(limit.count(), 0));
    const Lock lock(*this);
    // A failed or closed context cannot be used again. One that is still connecting or ready is
    // kept, and this call just goes on waiting for it.
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        dropContext();
    if (!m_context) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Corvane Tap");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "corvane-tap");
        m_context = pa_context_new_with_proplist(api, m_clientName.c_str(), properties);
        pa_proplist_free(properties);
        pa_context_set_state_callback(m_context, Callbacks::contextState, this);
        pa_context_set_subscribe_callback(m_context, Callbacks::event, this);
        // Set before connecting, so the tables count as unfilled until the server information,
        // sinks and sink inputs have each reported their end. The subscription is not counted.
        m_pendingLists = ListCount;
        // A helper never starts a sound server of its own.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
    }
    // Failure settles the wait as well as success does, so the state is read again afterwards to
    // tell them apart.
    const auto settled = [this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!waitFor(settled, deadline) || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        // A server that does not answer in time is asked afresh next time.
        dropContext();
        return false;
    }
    // Running out of time here keeps the context, unlike above, so the next connect can pick up
    // the listings still under way.
    return waitFor([this] { return tablesFilled(); }, deadline);
}

void PulseConnection::startTables()
{
    // Subscribed first, then listed: an entry changed in between is fetched twice, never missed.
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT
                                             | PA_SUBSCRIPTION_MASK_SERVER);
    // The elements of a braced list are evaluated from left to right, which is what puts the
    // subscription ahead of the listings.
    pa_operation* operations[] = {
        pa_context_subscribe(m_context, mask, nullptr, nullptr),
        pa_context_get_server_info(m_context, Callbacks::serverListed, this),
        pa_context_get_sink_info_list(m_context, Callbacks::sinkListed, this),
        pa_context_get_sink_input_info_list(m_context, Callbacks::sinkInputListed, this),
    };
    for (pa_operation* operation : operations) {
        if (operation)
            pa_operation_unref(operation);
    }
}

// The pointer leads into m_sinks, so it holds only while the caller keeps the lock and the entry
// stays in the table.
const PulseConnection::Sink* PulseConnection::sinkNamed(const std::string& name) const
{
    for (const auto& [index, sink] : m_sinks) {
        if (sink.name == name)
            return &sink;
    }
    return nullptr;
}

const PulseConnection::Sink* PulseConnection::defaultSink() const
{
    const Sink* sink = sinkNamed(m_defaultSink);
    // A sink carrying a tap pid does not count as a default, so callers get null for it just as
    // for an unknown name.
    return sink && !sink->tapPid ? sink : nullptr;
}

// The current default wins over the sink the sound came from, and neither may carry a tap pid;
// when both fail, the result is null.
const PulseConnection::Sink* PulseConnection::restoreTarget(const std::string& cameFrom) const
{
    if (const Sink* fallback = defaultSink())
        return fallback;
    const Sink* origin = sinkNamed(cameFrom);
    return origin && !origin->tapPid ? origin : nullptr;
}

void PulseConnection::refreshDefault(std::uint64_t deadline)
{
    // Uses server and not serverListed: the first listings are already counted, and a changed
    // default should reach the hook.
    if (m_context)
        await(pa_context_get_server_info(m_context, Callbacks::server, this), deadline);
}

// Takes over the caller's reference to the operation and releases it on both outcomes. Null,
// meaning the request could not be sent, counts as not done.
bool PulseConnection::await(pa_operation* operation, std::uint64_t deadline)
{
    if (!operation)
        return false;
    const bool done = waitFor([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                              deadline);
    // Cancelled so that its callback does not arrive after the caller has given up.
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

// The caller must hold the lock: the wait releases it while sleeping, which lets the callbacks
// run, and holds it again whenever the condition is tested. A condition already true succeeds even
// past the deadline.
bool PulseConnection::waitFor(const std::function<bool()>& condition, std::uint64_t deadline)
{
    if (condition())
        return true;
    const std::uint64_t start = monotonicNow();
    if (start >= deadline)
        return false;
    // A timer wakes the wait at the deadline; the main loop's own events wake it before.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    timeval when{};
    gettimeofday(&when, nullptr);
    // The timer runs on wall-clock time but the deadline is monotonic, so only the time left is
    // carried over: 2,500,000 ns become 2500 µs from now.
    pa_timeval_add(&when, (deadline - start) / 1000);
    pa_time_event* timer = api->time_new(api, &when, Callbacks::wake, this);
    // Any signal ends a wait, including one meant for something else, so the condition is tested
    // after each.
    while (!condition() && monotonicNow() < deadline)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(timer);
    // Tested once more, so an answer that arrives right at the deadline still counts.
    return condition();
}

void PulseConnection::signal() const
{
    // The 0 means the signalling side does not wait for the woken thread to accept.
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

void PulseConnection::answered(pa_context*, int, void* pulse)
{
    // The result code is ignored; this only wakes the waiting thread.
    static_cast<PulseConnection*>(pulse)->signal();
}

// The percent sign is not a kept character, so it is escaped too and decoding stays unambiguous:
// "a b%" becomes "a%20b%25".
std::string encodedSinkName(const std::string& name)
{
    std::string text;
    for (const char c : name) {
        if (isKept(c)) {
            text += c;
        } else {
            char escaped[4];
            // Without the unsigned cast a byte above 127 could be negative and print as eight
            // digits. Four characters hold the sign, two digits and the terminator.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            text += escaped;
        }
    }
    return text;
}

std::string decodedSinkName(const std::string& text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands: "50%" stays "50%",
        // while "a%20b" becomes "a b".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            name += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            name += text[i];
        }
    }
    return name;
}
