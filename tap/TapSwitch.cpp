/*
 * Switches the tap off and on, with a marker file as the saved choice. `off` creates the marker
 * and waits for the heartbeat to fall quiet. `on` checks the configuration, removes the marker,
 * writes the user unit and has systemctl start it, stopping at the first step that fails. The
 * texts that explain an off state are built here too, and `readStatus` uses them, so both commands
 * word it alike.
 */
#include "TapSwitch.h"

#include "Config.h"
#include "ControlProgress.h"
#include "NumberText.h"
#include "ReadObject.h"
#include "TapLog.h"
#include "TapPaths.h"
#include "TapStatus.h"
#include "TapUnit.h"

#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The marker's own time counts when it lies in 1970...9999.
constexpr double YearTenThousand = 253402300800.0;

// Reads the time from the marker's first 64 bytes. Empty, unreadable or malformed content gives
// nothing, and the caller falls back to the file's modification time.
std::optional<double> markerTime(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging if a FIFO lies at the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char bytes[64];
    ssize_t n;
    do
        n = ::read(fd, bytes, sizeof bytes);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const std::string text = QString::fromUtf8(bytes, n).trimmed().toStdString();
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The number must fill the whole text, so "12x" is refused. The range test is negated so that
    // NaN, which fails every comparison, is refused as well.
    if (end != text.c_str() + text.size() || !(value >= 0 && value < YearTenThousand))
        return std::nullopt;
    return value;
}

std::string utcText(double seconds)
{
    // Flooring rounds towards the past on both sides of 1970, where a plain cast would move -0.5
    // up to 0.
    const std::time_t whole = std::time_t(std::floor(seconds));
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// Saves the off choice: the marker is made anew, exclusively and without following a link; any
// entry already there, a link included, is the choice saved before and stays as it is.
bool saveOffChoice(const std::string& stop)
{
    if (exists(stop))
        return true;
    const int fd = ::open(stop.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // EEXIST means another process made the marker after the check above, so the choice is saved
    // all the same.
    if (fd < 0)
        return errno == EEXIST;
    const std::string text = shortestText(wallNow());
    // The marker's presence is the choice; its time is only shown.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    return true;
}

// Runs the program with its arguments, never through a shell; the exit status, or -1 when it could
// not be started.
int runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // The array borrows the strings' storage, so they must stay unchanged until the spawn returns.
    // It has to end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Death by a signal gives the signal's number, which is never 0, so the caller sees a failure.
    // SIGTERM, for instance, gives 15.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 1;
}

// Lets two spellings of a folder compare equal: "/a/b//" becomes "/a/b", while "/" stays as it is.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<std::string> ownProgram()
{
    char target[4096];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    // readlink cuts a long target without saying so and adds no terminator. A completely filled
    // buffer may therefore hold a cut path and is refused.
    if (length <= 0 || std::size_t(length) >= sizeof target)
        return std::nullopt;
    return std::string(target, std::size_t(length));
}

// Writes the user unit when it is missing or says something else.
bool installUnit(const TapPaths& paths, std::string& err)
{
    const std::optional<std::string> program = ownProgram();
    if (!program) {
        err += "corvane-tap: could not find its own program.\n";
        return false;
    }
    const std::optional<std::string> text = tapUnitText(*program, paths.here);
    if (!text) {
        err += "corvane-tap: the helper's folder or program path holds a line break, which no user unit can name.\n";
        return false;
    }
    const std::string folder = paths.home + "/.config/systemd/user";
    const std::string path = folder + "/" + LABEL + ".service";
    const BoundedRead current = readBounded(path, 65'536);
    // A unit that already holds this text is left untouched, so repeating `on` does not rewrite
    // it.
    if (current.outcome == FileRead::ok && current.bytes == *text)
        return true;
    std::error_code ignored;
    // The error can be ignored, because without the folder the write below fails and reports it.
    std::filesystem::create_directories(folder, ignored);
    if (!replaceFile(path, *text, 0644)) {
        err += "corvane-tap: could not write the user unit " + path + ".\n";
        return false;
    }
    return true;
}

// The tap finds the speaker only in its own folder.
void warnAboutSpeaker(const TapPaths& paths, std::string& err)
{
    const std::optional<std::string> root = speakerUnitRoot(paths.home);
    if (root && withoutTrailingSlashes(*root) != withoutTrailingSlashes(paths.here)) {
        err += "corvane-tap: corvane-speaker.service runs the speaker in " + *root + ", not in " + paths.here
            + "; run `CORVANE_DIR=" + *root + " corvane-tap on` to follow it.\n";
    }
}

}  // namespace

std::string savedOffDetail(const std::string& stopPath)
{
    struct stat info {};
    std::string text = "off (saved stop)";
    if (::lstat(stopPath.c_str(), &info) == 0) {
        double date = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
        // Only a regular file is opened for its time. A link or other entry is dated by its own
        // modification time, and if lstat fails the text carries no date.
        if (S_ISREG(info.st_mode))
            date = markerTime(stopPath).value_or(date);
        text = "off since " + utcText(date);
    }
    return text + ". Run `corvane-tap on` to turn it back on.";
}

std::optional<std::string> offDetail(const std::string& dir, const Config& config)
{
    // A saved stop is reported ahead of bgfx being off, with a hint added when both hold, since
    // `on` would refuse until bgfx is enabled.
    if (config.stoppedByOwner) {
        std::string detail = savedOffDetail(dir + "/tap-stop");
        if (!config.configuredBgfx)
            detail += " Enable bgfx in config.local.json first.";
        return detail;
    }
    if (config.configuredBgfx)
        return std::nullopt;
    return std::string(CONFIG_OFF);
}

int off(const TapPaths& paths, std::string& out, std::string& err)
{
    if (!saveOffChoice(paths.stop())) {
        err += "corvane-tap: could not save the off choice.\n";
        return 1;
    }
    // A running loop sees the marker and stops by itself; wait a little for its heartbeat to age.
    const std::uint64_t start = monotonicNow();
    // Ends after six seconds, or once the heartbeat has gone 1.5 seconds without a write. Either
    // way the result is success, because the choice is already saved.
    while (monotonicNow() - start < 6'000'000'000u && age(paths.heart()) < 1.5)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out += savedOffDetail(paths.stop()) + "\n";
    return 0;
}

int on(const TapPaths& paths, const std::string& systemctl, std::string& out, std::string& err)
{
    // Checked before the marker is removed, so a refused `on` leaves the saved off choice in
    // place.
    if (!loadConfig(paths.here, wallNow()).configuredBgfx) {
        err += std::string("corvane-tap: ") + CONFIG_OFF + "\n";
        return 1;
    }
    // A marker that was not there is fine. It must be gone before the restart below, or the new
    // loop would see it and stop.
    if (::unlink(paths.stop().c_str()) != 0 && errno != ENOENT) {
        err += "corvane-tap: could not clear the saved off choice.\n";
        return 1;
    }
    if (!installUnit(paths, err))
        return 1;
    warnAboutSpeaker(paths, err);
    const std::string unit = std::string(LABEL) + ".service";
    // The reload comes first so that the service manager knows the unit just written. Restart,
    // unlike start, also replaces an instance that is already running.
    const std::vector<std::vector<std::string>> steps{{"daemon-reload"}, {"enable", unit}, {"restart", unit}};
    for (const std::vector<std::string>& step : steps) {
        std::vector<std::string> arguments{"--user"};
        arguments.insert(arguments.end(), step.begin(), step.end());
        const int status = runProgram(systemctl, arguments);
        if (status < 0) {
            err += "corvane-tap: could not run systemctl.\n";
            return 1;
        }
        if (status != 0) {
            out += "on: systemctl --user " + step.front() + " failed ("
                + (step.front() == "restart" ? "is the user unit installed?" : "is the user service manager running?")
                + ")\n";
            // The exit status of systemctl becomes this command's own, and the remaining steps are
            // skipped.
            return status;
        }
    }
    out += std::string("on: started ") + LABEL + "\n";
    return 0;
}
